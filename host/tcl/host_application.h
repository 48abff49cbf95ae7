// Whether the running program is the host application (the fitter flow), as opposed to a Tcl
// shell or a test program that loaded a plug-in. Plug-ins ask it before acting on the host's
// behalf while they are unloaded. Kept with the Tcl layer, whose exit steps are its users.
#pragma once

bool gen_is_host_application();
// Set by the flow before it loads plug-ins; false in every other program.
void gen_set_host_application(bool is_host);

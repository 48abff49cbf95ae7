// Every file-scope object of the plug-in, in one translation unit so that they are constructed in
// this order at load and destroyed in the reverse order at unload.
#include <dlfcn.h>
#include <tcl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/base/big_time.h"
#include "host/base/cfg.h"
#include "host/msg/msg.h"
#include "host/base/gen.h"
#include "host/tcl/vtcl.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_static_init.h"
#include "periph/hssi/hssi_tcl_args_auto.h"

namespace {

#include "periph/hssi/hssi_msgs_table.inc"

// 1. The memory-tracking domain: constructed first, destroyed last.
MEM_INITIALIZER s_hssi_mem_domain(HSSI_DOMAIN);

}  // namespace

// 2. The channel placement planner's name tables, sized but empty.
std::vector<const char*> s_hssi_cpp_str_type(3);
std::vector<const char*> s_hssi_cpp_str_data_flow(3);
std::vector<const char*> s_hssi_cpp_str_pll_type(4);

// 3. The RJ-channel capacity option, read once.
const bool s_rj_can_use_all_channel = cfg_is_on("rw_hssi_rj_can_use_all_channel", false);

namespace {

// 4. The RW bonding feature's five placement symbols, constructed null, come here with that
//    feature.

// 5. Boost.System's error categories belong to its headers; nothing here uses them.


// 7. The message-id registrar with every catalogue id and its post type.
MSG_ID_REGISTRAR s_hssi_msg_registrar(s_hssi_msg_ids, s_hssi_msg_types, HSSI_MSG_REGISTERED_COUNT);

}  // namespace

// 6. The KV module's PMA-direct triplet rate (comes after 7 in the file, made at load all the same).
extern const BIG_TIME s_hssi_kv_pma_direct_triplet_rate;
const BIG_TIME s_hssi_kv_pma_direct_triplet_rate("6.5536 Gbps");

// 8. The reconfiguration operation's fixed names.
const std::string s_hssi_reconfig_map_file_prefix = "db/reconfig_map_";
const std::string s_hssi_reconfig_regtest_key = "REGTEST_MODE";
const std::string s_hssi_reconfig_location_map_name = "LOCATION_MAP";
const std::string s_hssi_reconfig_cgb_map_name = "CGB_MAP";
const std::string s_hssi_reconfig_cdr_refclk_map_name = "CDR_REFCLK_MAP";
const std::string s_hssi_reconfig_lc_refclk_map_name = "LC_REFCLK_MAP";

namespace {

// 9. The static Tcl package "Hssi" and the exit step. The package is registered only when the
// program links the library: while Tcl's load command loads it, registering would wait for ever
// on the lock that Tcl holds. Constructed last, so the exit step runs first at unload.
class HSSI_TCL_STATIC_PACKAGE {
 public:
  HSSI_TCL_STATIC_PACKAGE() {
    if (vtcl_is_dynamically_loading()) return;
    Tcl_StaticPackage(nullptr, "Hssi", Hssi_Init, nullptr);
    keep_mapped();
  }
  HSSI_TCL_STATIC_PACKAGE(const HSSI_TCL_STATIC_PACKAGE&) = delete;
  HSSI_TCL_STATIC_PACKAGE& operator=(const HSSI_TCL_STATIC_PACKAGE&) = delete;

  // Inside the host application the commands go with the library. Without a live interpreter
  // there are none left to remove (at exit the interpreter is usually gone).
  ~HSSI_TCL_STATIC_PACKAGE() {
    if (gen_is_host_application() && vtcl_get_interpreter() != nullptr) hssi_hssi_unregister_tcl();
  }

 private:
  // Tcl keeps the static package's initialiser for the life of the process, so the library must
  // stay mapped: take a reference that no dlclose gives back. (A program that links the plug-in
  // statically is its own file and needs none.)
  static void keep_mapped() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Hssi_Init), &info) == 0 || info.dli_fname == nullptr) return;
    if (dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) == nullptr) dlerror();
  }
};

HSSI_TCL_STATIC_PACKAGE s_hssi_tcl_static_package;

}  // namespace

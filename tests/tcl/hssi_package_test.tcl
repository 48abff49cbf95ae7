# The package ::ambrel::hssi in a plain Tcl shell: loading through the package index, argument
# checking of the nine commands, help output, unload and a second load.
# Usage: tclsh8.6 hssi_package_test.tcl <directory holding pkgIndex.tcl>

set failures 0
proc fail {what} {
    incr ::failures
    puts stderr "FAIL: $what"
}
proc expect_equal {what actual expected} {
    if {$actual ne $expected} { fail "$what: got \"$actual\", expected \"$expected\"" }
}
# The call succeeds with an empty result.
proc expect_ok {call} {
    if {[catch {uplevel #0 $call} result]} {
        fail "$call: error \"$result\""
    } elseif {$result ne ""} {
        fail "$call: result \"$result\""
    }
}
# The call fails with a message matching the glob pattern.
proc expect_error {call pattern} {
    if {![catch {uplevel #0 $call} result]} {
        fail "$call: no error"
    } elseif {![string match $pattern $result]} {
        fail "$call: message \"$result\" does not match \"$pattern\""
    }
}
# What the call writes to stdout.
namespace eval capture { variable text "" }
proc capture::transform {op handle args} {
    switch -- $op {
        initialize { return {initialize finalize write} }
        write { append capture::text [lindex $args 0]; return "" }
    }
}
proc printed {call} {
    set capture::text ""
    chan push stdout capture::transform
    set status [catch {uplevel #0 $call} result]
    chan pop stdout
    if {$status != 0 || $result ne ""} { fail "$call: status $status, result \"$result\"" }
    return $capture::text
}

lappend auto_path [lindex $argv 0]
set commands [list hpp_create_device hpp_create_pll hpp_create_protocol hpp_lock_pll hpp_lock_protocol \
                  hpp_report_pll hpp_report_protocol hpp_unlock_pll hpp_unlock_protocol]
proc hssi_commands {} { lsort [lmap c [info commands ::hssi::*] {namespace tail $c}] }

# Loading
expect_equal "package require" [package require ::ambrel::hssi] 1.0
expect_equal "package present" [package present ::ambrel::hssi] 1.0
expect_equal "commands" [hssi_commands] $commands

# Valid calls, with options in any order, abbreviations and "--" before a name that starts with "-"
expect_ok {hssi::hpp_create_device -part_name TV-S2}
expect_ok {hssi::hpp_create_protocol -attributes {pma_only {rx 1}} -bonding_type xnnonbonded -channel_type duplex \
               -channels 4 -data_rate 10312.5Mbps -jitter low pcie0}
expect_ok {hssi::hpp_create_protocol eth0 -channels 0x10}
expect_ok {hssi::hpp_create_protocol -channel_t tx -channels 1 x}
expect_ok {hssi::hpp_create_protocol -a {} -b x6_xnbonding -channel_ rx -channels 2 -d 6G -j 0.1 eth1}
expect_ok {hssi::hpp_lock_protocol -start_ch_num 3 -strip_num 1 pcie0}
expect_ok {hssi::hpp_lock_protocol -sta 0 -str 0 -- -odd_name}
expect_ok {hssi::hpp_unlock_protocol pcie0}
expect_ok {hssi::hpp_report_protocol -all pcie0}
expect_ok {hssi::hpp_report_protocol pcie0}
expect_ok {hssi::hpp_create_pll -pll_type cdr -to_protocols {pcie0 eth0} -use_MCGB y pll0}
expect_ok {hssi::hpp_create_pll -to pcie0 -pll_t f -u n pll1}
expect_ok {hssi::hpp_lock_pll -pll_num -1 -strip_num 0 pll0}
expect_ok {hssi::hpp_unlock_pll pll0}
expect_ok {hssi::hpp_report_pll -a pll0}

# User mistakes: each names the command and the offending word
foreach {call pattern} {
    {hssi::hpp_create_protocol -c 4 p}
        {hssi::hpp_create_protocol: ambiguous option "-c": could be -channel_type or -channels}
    {hssi::hpp_create_protocol -chan 4 p}
        {hssi::hpp_create_protocol: ambiguous option "-chan": could be -channel_type or -channels}
    {hssi::hpp_create_protocol -channels 4 -speed 1G p}
        {hssi::hpp_create_protocol: unknown option "-speed"; options are -attributes -bonding_type *}
    {hssi::hpp_create_device -channels 4}
        {hssi::hpp_create_device: unknown option "-channels"*}
    {hssi::hpp_report_pll -pll_name pll0}
        {hssi::hpp_report_pll: "-pll_name" is not an option*}
    {hssi::hpp_create_protocol -channel_type duplex p}
        {hssi::hpp_create_protocol: missing required option -channels}
    {hssi::hpp_lock_pll -pll_num 1 pll0}
        {hssi::hpp_lock_pll: missing required option -strip_num}
    {hssi::hpp_lock_pll -pll_num 1 -strip_num 2 pll0}
        {hssi::hpp_lock_pll: bad value "2" for -strip_num: must be one of 0, 1}
    {hssi::hpp_create_protocol -channels 4 -bonding_type x4 p}
        {hssi::hpp_create_protocol: bad value "x4" for -bonding_type: must be one of x1nonbonded, xnnonbonded, x6_xnbonding, fbck_compensation_bonding}
    {hssi::hpp_create_protocol -channels four p}
        {hssi::hpp_create_protocol: -channels expects an integer, got "four"}
    {hssi::hpp_lock_protocol -start_ch_num 1.5 -strip_num 0 p}
        {hssi::hpp_lock_protocol: -start_ch_num expects an integer, got "1.5"}
    {hssi::hpp_lock_pll -strip_num 0 pll0 -pll_num}
        {hssi::hpp_lock_pll: option -pll_num needs a value}
    {hssi::hpp_unlock_pll}
        {hssi::hpp_unlock_pll: missing required argument <pll_name>}
    {hssi::hpp_unlock_pll pll0 pll1}
        {hssi::hpp_unlock_pll: extra argument "pll1": <pll_name> is already given as "pll0"}
    {hssi::hpp_create_device -part_name A -part_name B}
        {hssi::hpp_create_device: option -part_name is given more than once}
    {hssi::hpp_create_device TV-S2}
        {hssi::hpp_create_device: unexpected argument "TV-S2"*}
    {hssi::hpp_report_protocol - p}
        {hssi::hpp_report_protocol: option name missing after "-"}
    {hssi::hpp_create_protocol -channels 4294967295 p}
        {hssi::hpp_create_protocol: -channels expects an integer from -2147483648 to 2147483647, got "4294967295"}
    {hssi::hpp_lock_pll -pll_num -2147483649 -strip_num 0 p}
        {hssi::hpp_lock_pll: -pll_num expects an integer from -2147483648 to 2147483647, got "-2147483649"}
} {
    expect_error $call $pattern
}
expect_error [list hssi::hpp_create_pll -to_protocols "{pcie0" pll0] \
    "hssi::hpp_create_pll: -to_protocols expects a Tcl list, got \"{pcie0\""

# Help: -h, -help and unique abbreviations print the usage; -long_help adds the argument list.
# Help ends the check, so missing arguments do not matter.
set usage "Usage: hssi::hpp_create_pll \[-pll_type <lc|cdr|f>\] -to_protocols <list> \[-use_MCGB <n|y>\] <pll_name>\n"
expect_equal "-h" [printed {hssi::hpp_create_pll -h}] $usage
expect_equal "-help" [printed {hssi::hpp_create_pll -help}] $usage
expect_equal "-hel" [printed {hssi::hpp_create_pll -to x -hel}] $usage
set long [printed {hssi::hpp_create_pll -long}]
if {[string first $usage $long] != 0 ||
    ![string match "*-to_protocols <list>*required*-use_MCGB <n|y>*optional*<pll_name>*required*" $long]} {
    fail "-long_help printed \"$long\""
}

# Unload removes the commands and the package; a second load brings them back.
proc hssi_library {} {
    foreach entry [info loaded] {
        if {[lindex $entry 1] eq "Hssi"} { return [lindex $entry 0] }
    }
    return ""
}
set library [hssi_library]
unload $library
expect_equal "commands after unload" [hssi_commands] {}
expect_error {package present ::ambrel::hssi} {package ::ambrel::hssi is not present}
expect_equal "library after unload" [hssi_library] {}

expect_equal "second package require" [package require ::ambrel::hssi] 1.0
expect_equal "commands after second load" [hssi_commands] $commands
expect_ok {hssi::hpp_lock_pll -pll_num 2 -strip_num 1 pll0}
unload [hssi_library]
expect_equal "commands after second unload" [hssi_commands] {}

# Unloaded with -keeplibrary, the library stays: the next "package require" sets the package up
# again with all its commands.
expect_equal "require after unload" [package require ::ambrel::hssi] 1.0
unload -keeplibrary [hssi_library]
expect_equal "commands after unload -keeplibrary" [hssi_commands] {}
expect_equal "require after unload -keeplibrary" [package require ::ambrel::hssi] 1.0
expect_equal "commands after require" [hssi_commands] $commands
expect_ok {hssi::hpp_lock_pll -pll_num 2 -strip_num 1 pll0}
unload [hssi_library]

# "package forget" keeps the commands, and the next "package require" provides the package again.
expect_equal "require after unload" [package require ::ambrel::hssi] 1.0
package forget ::ambrel::hssi
expect_equal "require after forget" [package require ::ambrel::hssi] 1.0
expect_equal "commands after forget" [hssi_commands] $commands

# Each interpreter gets its own commands; unloading in one leaves the other's working, and the
# last unload removes the rest.
set dir [lindex $argv 0]
interp create second
second eval [list lappend auto_path $dir]
expect_equal "second interpreter's require" [second eval {package require ::ambrel::hssi}] 1.0
expect_equal "second interpreter's commands" [second eval {lsort [lmap c [info commands ::hssi::*] {namespace tail $c}]}] $commands
set library [hssi_library]
unload $library
expect_equal "commands after unload in the first" [hssi_commands] {}
expect_ok {second eval {hssi::hpp_lock_pll -pll_num 1 -strip_num 0 pll0}}
second eval [list unload $library]
expect_equal "second's commands after its unload" [second eval {info commands ::hssi::*}] {}
interp delete second

# Without the host's command layer in the interpreter, loading is a plain Tcl error.
expect_equal "require for the next check" [package require ::ambrel::hssi] 1.0
interp create bare
if {![catch {bare eval [list load [hssi_library] Hssi]} result]} {
    fail "load without the command layer: no error"
} elseif {![string match "::ambrel::hssi needs the host's Tcl command layer in this interpreter*" $result]} {
    fail "load without the command layer: \"$result\""
}
expect_equal "bare interpreter's commands" [bare eval {info commands ::hssi::*}] {}
interp delete bare
expect_equal "commands beside the bare interpreter" [hssi_commands] $commands

# A command is the package's whatever it is called now: unload deletes a renamed one and a
# hidden one, so that no name is left that calls into the unloaded library.
rename ::hssi::hpp_report_pll ::renamed_report_pll
rename ::hssi::hpp_lock_pll ::lock_pll
interp hide {} lock_pll
unload [hssi_library]
expect_equal "library after unloading renamed commands" [hssi_library] {}
expect_equal "renamed command after unload" [info commands ::renamed_report_pll] {}
expect_equal "hidden command after unload" [lsearch -inline [interp hidden {}] lock_pll] {}
expect_error {::renamed_report_pll pll0} {invalid command name*}
expect_error {interp invokehidden {} lock_pll -pll_num 1 -strip_num 0 pll0} {invalid hidden command name*}

# Deleting the namespace, or one command, takes the package out of the interpreter, and the next
# "package require" sets it up again.
expect_equal "require after unloading renamed commands" [package require ::ambrel::hssi] 1.0
namespace delete ::hssi
expect_error {package present ::ambrel::hssi} {package ::ambrel::hssi is not present}
expect_equal "require after namespace delete" [package require ::ambrel::hssi] 1.0
expect_equal "commands after namespace delete" [hssi_commands] $commands
rename ::hssi::hpp_unlock_pll {}
expect_equal "require after a command was deleted" [package require ::ambrel::hssi] 1.0
expect_equal "commands after a command was deleted" [hssi_commands] $commands
expect_ok {hssi::hpp_unlock_pll pll0}

# Unloading in one interpreter while another holds the library: both can require the package
# again.
interp create third
third eval [list lappend auto_path $dir]
expect_equal "third interpreter's require" [third eval {package require ::ambrel::hssi}] 1.0
set library [hssi_library]
unload $library
expect_equal "require after unload beside another interpreter" [package require ::ambrel::hssi] 1.0
expect_equal "commands after unload beside another interpreter" [hssi_commands] $commands
# Tcl counts the first interpreter's share as unloaded, so the third's unload takes the library
# out of the process, and its commands out of every interpreter; both require it again.
third eval [list unload $library]
expect_equal "commands after the library left" [hssi_commands] {}
expect_equal "require after the library left" [package require ::ambrel::hssi] 1.0
expect_equal "third interpreter's require after its unload" [third eval {package require ::ambrel::hssi}] 1.0
expect_ok {third eval {hssi::hpp_unlock_pll pll0}}
expect_ok {hssi::hpp_unlock_pll pll0}
interp delete third

if {$failures > 0} {
    puts stderr "$failures failure(s)"
    exit 1
}
puts "all checks passed"

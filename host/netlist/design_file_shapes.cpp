// The design language's procs: the shapes of each family, the checks of their arguments and the
// line bookkeeping, defined in every design script's interpreter before the script runs.
#include "host/netlist/design_file_internal.h"

// Tcl source that turns one-line calls such as `duplex` into atoms, connections and parameters,
// through commands like `atom`, `connect` and `expected` that it uses but does not define, so the
// interpreter needs those too. A generic call goes through `shape`, which picks the proc by the
// part's family. Channel procs build a reference clock or PLL only when its path is absent, so
// channels naming the same paths share them. Groups build each channel first, then overwrite its
// unbonded role. Replacing `proc` must stay last: the new one deletes whatever lands in
// `::hssi_design`, which would include these helpers.
const char* const design_file_detail::k_prelude = R"TCL(
namespace eval ::hssi_design {}

# The line of the file where the running design command stands: the innermost frame of the file
# itself (a frame whose command stands at its line of the file) or of a procedure defined in it.
proc ::hssi_design::where {} {
  for {set level [expr {[info frame] - 1}]} {$level > 0} {incr level -1} {
    set f [info frame $level]
    if {[dict get $f type] ne "proc" && [::hssi_design::of_file $f]} { return [dict get $f line] }
    if {[dict get $f type] eq "proc" && [dict exists $f proc]} {
      set name [string trimleft [dict get $f proc] :]
      if {[info exists ::hssi_design::proc_line($name)]} {
        return [expr {$::hssi_design::proc_line($name) + [dict get $f line] - 1}]
      }
    }
  }
  return 0
}

# The shapes of a design: `refclk`, `txpll`, `duplex` and `bonded_group` build the shape of the
# family of the design's part by calling the family's proc of that name (PREFIX_refclk, ...). A
# family gets its shapes with one entry here: TERMOLAV builds the tv_ shapes, KOLVANEV the kv_
# shapes, RW and RK (which carries the RW device) the rw_ shapes through the ::hssi_design::rw_
# procs, which map the generic kinds and options onto them. The family-neutral shapes
# (::hssi_design::neutral_refclk, ...) are built only where a design names them.
set ::hssi_design::shape_prefix {
  TERMOLAV tv
  KOLVANEV kv
  RW ::hssi_design::rw
  RK ::hssi_design::rw
}

proc ::hssi_design::shape {name args} {
  set family [family]
  if {![dict exists $::hssi_design::shape_prefix $family]} {
    set families [join [dict keys $::hssi_design::shape_prefix] ", "]
    expected "a part of a family with design shapes ($families) for \"$name\", the part's family $family has none yet"
  }
  tailcall [dict get $::hssi_design::shape_prefix $family]_$name {*}$args
}

# The family-named shapes build on their own family's ports; on a part of another family they
# stop at the calling line instead of building a netlist that no module of that family takes.
proc ::hssi_design::for_families {name families} {
  if {[family] ni $families} {
    expected "a part of the family [join $families { or }] for \"$name\", the part's family is [family]"
  }
}

proc refclk {path} { ::hssi_design::shape refclk $path }
# A transmit PLL of the kind given, or of the family's first kind (TERMOLAV and RW an LC PLL,
# KOLVANEV a CDR PLL used as transmit PLL).
proc txpll {path refclk args} {
  if {[llength $args] > 1} { expected "at most one PLL kind after the reference clock, got \"$args\"" }
  ::hssi_design::shape txpll $path $refclk {*}$args
}
proc duplex {path refclk txpll args} { ::hssi_design::shape duplex $path $refclk $txpll {*}$args }
proc bonded_group {path refclk txpll count args} { ::hssi_design::shape bonded_group $path $refclk $txpll $count {*}$args }

# The family-neutral shapes. A reference clock input: pad, input buffer and divider.
proc ::hssi_design::neutral_refclk {path} {
  atom $path|pad io_pad
  atom $path|ibuf io_ibuf
  atom $path|div hssi_refclk_divider
  connect $path|pad:116 $path|ibuf:10
  connect $path|ibuf:114 $path|div:2102
}

# A transmit PLL behind its reference-clock mux, fed by a reference clock (made when missing):
# kind "lc" for an LC PLL, "cdr" for a CDR PLL used as transmit PLL.
proc ::hssi_design::neutral_txpll {path refclk {kind lc}} {
  if {![exists $refclk|div]} { ::hssi_design::neutral_refclk $refclk }
  switch -- $kind {
    lc {
      atom $path|mux hssi_pma_lc_refclk_select_mux
      atom $path|pll hssi_lc_pll
      connect $refclk|div:7790 $path|mux:2105/0
      connect $path|mux:5103 $path|pll:2106
    }
    cdr {
      atom $path|mux hssi_pma_cdr_refclk_select_mux
      atom $path|pll hssi_pma_cdr_pll
      connect $refclk|div:7790 $path|mux:2103/0
      connect $path|mux:5102 $path|pll:3156
    }
    default { expected "a PLL kind (lc or cdr), got \"$kind\"" }
  }
}

# The options of a channel proc: the kind of a new PLL (-pll, the family's first kind when not
# given), the master CGB (-master, "" when not given), the TX PCS kind (-pcs, "8g" when not
# given) and, where `rx_pcs` allows it, the RX PCS kind (-rx_pcs, "8g" when not given), as a list
# {kind master pcs rx_pcs}.
proc ::hssi_design::channel_options {cmd options {kind lc} {rx_pcs 0}} {
  if {[llength $options] % 2} { expected "a value after \"[lindex $options end]\"" }
  set master ""
  set pcs 8g
  set rx 8g
  foreach {opt value} $options {
    switch -- $opt {
      -pll { set kind $value }
      -master { set master $value }
      -pcs { set pcs $value }
      -rx_pcs {
        if {!$rx_pcs} { expected "an option of $cmd (-pll, -master or -pcs), got \"$opt\"" }
        set rx $value
      }
      default {
        expected "an option of $cmd ([expr {$rx_pcs ? "-pll, -master, -pcs or -rx_pcs" : "-pll, -master or -pcs"}]), got \"$opt\""
      }
    }
  }
  return [list $kind $master $pcs $rx]
}

# Clocks the channel's CGB: from the master CGB through the slave input, or from the transmit
# PLL with the channel's serializer as the PLL's feedback when it has none yet (the third PLL
# kind takes no feedback).
proc ::hssi_design::clock_channel {path txpll master slave_input} {
  if {$master ne ""} {
    connect $master:7776 $path|cgb:$slave_input
    return
  }
  set pll $txpll|pll
  switch -- [atom_type $pll] {
    hssi_lc_pll { set clock 10644; set feedback 5432 }
    hssi_pma_cdr_pll { set clock 6890; set feedback 3169 }
    hssi_tx_pll_3 { set clock 7916; set feedback "" }
    default { expected "a transmit PLL at \"$pll\"" }
  }
  connect $pll:$clock $path|cgb:6801/0
  if {$feedback ne "" && ![driven $pll:$feedback]} { connect $path|tx_ser:7787 $pll:$feedback }
}

# COUNT channels PATH|ch0 ... made by the channel proc on one transmit PLL: ch0's CGB is the
# master that clocks the others, and the TX PCSs form one control-plane bonding chain (parameter
# 4889 of an 8G TX PCS, 7913 of a 10G TX PCS: 1 master, 2 slave) from ch0 down (7569 to 6553) and
# back up (7568 to 6554).
proc ::hssi_design::bond {channel path refclk txpll count options} {
  if {![string is integer -strict $count] || $count < 2} {
    expected "a channel count of at least 2, got \"$count\""
  }
  $channel $path|ch0 $refclk $txpll {*}$options
  set role [expr {[atom_type $path|ch0|tx_pcs] eq "hssi_10g_tx_pcs" ? 7913 : 4889}]
  param $path|ch0|tx_pcs enum $role 1
  for {set i 1} {$i < $count} {incr i} {
    $channel $path|ch$i $refclk $txpll -master $path|ch0|cgb {*}$options
    param $path|ch$i|tx_pcs enum $role 2
    connect $path|ch[expr {$i - 1}]|tx_pcs:7569 $path|ch$i|tx_pcs:6553
    connect $path|ch$i|tx_pcs:7568 $path|ch[expr {$i - 1}]|tx_pcs:6554
  }
}

# A duplex channel: receive pad to receive PLD interface, transmit PLD interface to transmit pad,
# its receive CDR fed by the reference clock and its CGB fed by the transmit PLL (both made when
# missing; -pll lc|cdr chooses the kind of a new PLL). With -master CGB the channel's CGB takes
# its clock from that master CGB instead.
proc ::hssi_design::neutral_duplex {path refclk txpll args} {
  lassign [::hssi_design::channel_options duplex $args] kind master
  if {![exists $refclk|div]} { ::hssi_design::neutral_refclk $refclk }
  if {$master eq "" && ![exists $txpll|pll]} { ::hssi_design::neutral_txpll $txpll $refclk $kind }
  foreach {name type} {
    rx_pad io_pad  rx_ibuf io_ibuf  rx_buf hssi_pma_rx_buf  rx_deser hssi_pma_rx_deser
    cdrmux hssi_pma_cdr_refclk_select_mux  cdr hssi_pma_cdr_pll  rx_pcspma hssi_rx_pcs_pma_interface
    rx_pcs hssi_8g_rx_pcs  rx_pldif hssi_rx_pld_pcs_interface  tx_pldif hssi_tx_pld_pcs_interface
    tx_pcs hssi_8g_tx_pcs  tx_pcspma hssi_tx_pcs_pma_interface  cgb hssi_pma_tx_cgb  tx_ser hssi_pma_tx_ser
    tx_buf hssi_pma_tx_buf  tx_obuf io_obuf  tx_pad io_pad
  } {
    atom $path|$name $type
  }
  foreach {src dst} {
    rx_pad:116 rx_ibuf:10  rx_ibuf:114 rx_buf:2897  rx_buf:5104 rx_deser:2107  cdr:6890 rx_deser:2104
    cdrmux:5102 cdr:3156  rx_deser:7765 rx_pcspma:2108  rx_pcspma:7795/0 rx_pcs:2109
    rx_pcs:5105 rx_pldif:2110  tx_pldif:5106 tx_pcs:2111  tx_pcs:5107 tx_pcspma:2112
    tx_pcspma:5108 tx_ser:2113  cgb:4194 tx_ser:3077  tx_ser:5109 tx_buf:2114  tx_buf:9546 tx_obuf:9
    tx_obuf:114 tx_pad:2101
    tx_pcspma:7791 rx_pcs:6473  tx_pcs:7576 rx_pcs:6509  rx_pcs:7522 tx_pcs:6575  tx_ser:7788 rx_buf:6781
  } {
    connect $path|$src $path|$dst
  }
  connect $refclk|div:7790 $path|cdrmux:2103/0
  ::hssi_design::clock_channel $path $txpll $master 6813
}

# COUNT duplex channels PATH|ch0 ... bonded on one transmit PLL (x6 or x24 bonding, for
# instance): ch0's CGB clocks the others and the 8G TX PCSs form one control-plane bonding chain.
proc ::hssi_design::neutral_bonded_group {path refclk txpll count args} {
  ::hssi_design::bond ::hssi_design::neutral_duplex $path $refclk $txpll $count $args
}

# TERMOLAV shapes on the device's own ports, so that the transceiver design builder makes the
# family's clusters from them. A reference clock: its pad drives the divider through its I/O
# input buffer.
proc tv_refclk {path} {
  ::hssi_design::for_families tv_refclk TERMOLAV
  ::hssi_design::tv_kv_refclk $path
}
proc ::hssi_design::tv_kv_refclk {path} {
  atom $path|pad io_pad
  atom $path|ibuf io_ibuf
  atom $path|div hssi_refclk_divider
  connect $path|pad:116 $path|ibuf:10
  connect $path|ibuf:114 $path|div:9622
}

# The atom types and ports in which the KOLVANEV shapes differ from the TERMOLAV shapes (the KV
# device grows the TERMOLAV device, so every other block and port is the same): the CDR PLL's
# reference-clock mux, the TX CGB, the CGB input that takes a master CGB's clock, the connection
# from the CGB into the serializer, and the inputs by which the receive path enters the
# deserializer, the PCS-PMA and the PLD-PCS interfaces (TERMOLAV's are those that the core-clock
# rules follow upstream).
set ::hssi_design::tv_kv_types {
  tv {cdrmux hssi_pma_cdr_refclk_select_mux cgb hssi_pma_tx_cgb slave_input 6815 cgb_to_ser {4194 3077} rx_in {6784 6833 6842}
      pll_kinds {lc cdr pll3} first_pll lc}
  kv {cdrmux hssi_kv_pma_cdr_refclk_select_mux cgb hssi_kv_pma_tx_cgb slave_input 6814 cgb_to_ser {7775 3076} rx_in {3079 6834 6843}
      pll_kinds {cdr pll3} first_pll cdr}
}
proc ::hssi_design::tv_kv_type {prefix what} { dict get $::hssi_design::tv_kv_types $prefix $what }

# A TERMOLAV transmit PLL behind its reference-clock mux: "lc" an LC PLL, "cdr" a CDR PLL used as
# transmit PLL, "pll3" the third PLL kind. The KOLVANEV third PLL kind takes its reference clock
# through the PLL reference-clock select PATH|sel (the reference clock on its 3300) and the stage
# PATH|ref on the PLL's reference input.
proc tv_txpll {path refclk {kind lc}} {
  ::hssi_design::for_families tv_txpll TERMOLAV
  ::hssi_design::tv_kv_txpll tv $path $refclk $kind
}
proc ::hssi_design::tv_kv_txpll {prefix path refclk kind} {
  set kinds [::hssi_design::tv_kv_type $prefix pll_kinds]
  if {$kind ni $kinds} { expected "a PLL kind ([join $kinds {, }]), got \"$kind\"" }
  if {![exists $refclk|div]} { ::hssi_design::tv_kv_refclk $refclk }
  switch -- $kind {
    lc {
      atom $path|mux hssi_pma_lc_refclk_select_mux
      atom $path|pll hssi_lc_pll
      connect $path|mux:4513 $path|pll:9625
    }
    cdr {
      atom $path|mux [::hssi_design::tv_kv_type $prefix cdrmux]
      atom $path|pll hssi_pma_cdr_pll
      connect $path|mux:4513 $path|pll:3156
    }
    pll3 {
      atom $path|pll hssi_tx_pll_3
      if {$prefix eq "kv"} {
        atom $path|sel hssi_kv_pll_refclk_select
        atom $path|ref core_pll_refclk_stage
        connect $path|sel:4513 $path|ref:3261
        connect $path|ref:5121 $path|pll:6988
        connect $refclk|div:7790 $path|sel:3300
        return
      }
      atom $path|mux hssi_pma_lc_refclk_select_mux
      connect $path|mux:4513 $path|pll:6988
    }
  }
  connect $refclk|div:7790 $path|mux:6726
}

# A TERMOLAV duplex channel: the receive path from its pad through I/O buffer, buffer, CDR,
# deserializer and PCS to the PLD interface, the transmit path back through buffer and I/O buffer
# to its pad, the duplex connections between them, the CDR on the reference clock and the CGB on
# the transmit PLL (-pll lc|cdr for a new one) or, with -master CGB, on that master CGB. With
# -pcs 10g the transmit path runs through a 10G TX PCS (on the same data ports) instead of the 8G
# TX PCS, and with -rx_pcs 10g the receive path through a 10G RX PCS; either leaves out the 8G PCS
# duplex connections.
proc tv_duplex {path refclk txpll args} {
  ::hssi_design::for_families tv_duplex TERMOLAV
  ::hssi_design::tv_kv_duplex tv $path $refclk $txpll $args
}
proc ::hssi_design::tv_kv_duplex {prefix path refclk txpll options {rx 1}} {
  set cmd [expr {$rx ? "${prefix}_duplex" : "${prefix}_tx_channel"}]
  lassign [::hssi_design::channel_options $cmd $options [::hssi_design::tv_kv_type $prefix first_pll] [expr {$prefix eq "tv" && $rx}]] \
      kind master pcs rx_pcs
  set cgb_type [::hssi_design::tv_kv_type $prefix cgb]
  switch -- $pcs {
    8g { set tx_pcs_type hssi_8g_tx_pcs; set role 4889 }
    10g { set tx_pcs_type hssi_10g_tx_pcs; set role 7913 }
    default { expected "a TX PCS kind (8g or 10g), got \"$pcs\"" }
  }
  if {$rx_pcs ni {8g 10g}} { expected "an RX PCS kind (8g or 10g), got \"$rx_pcs\"" }
  if {![exists $refclk|div]} { ::hssi_design::tv_kv_refclk $refclk }
  if {$master eq "" && ![exists $txpll|pll]} { ::hssi_design::tv_kv_txpll $prefix $txpll $refclk $kind }
  if {$rx} { ::hssi_design::tv_kv_receiver $prefix $path $rx_pcs }
  foreach {name type} {
    tx_pldif hssi_tx_pld_pcs_interface  tx_pcs $tx_pcs_type
    tx_pcspma hssi_tx_pcs_pma_interface  cgb $cgb_type  tx_ser hssi_pma_tx_ser  tx_buf hssi_pma_tx_buf
    tx_obuf io_obuf  tx_pad io_pad
  } {
    atom $path|$name [subst $type]
  }
  lassign [::hssi_design::tv_kv_type $prefix cgb_to_ser] cgb_out ser_in
  foreach {src dst} [string map [list @CGB_OUT@ $cgb_out @SER_IN@ $ser_in] {
    tx_pldif:7792 tx_pcs:6353  tx_pcs:4778 tx_pcspma:6843  tx_pcspma:7835 tx_ser:6353
    tx_ser:4778 tx_buf:6353  tx_buf:4778 tx_obuf:9  tx_obuf:114 tx_pad:2101  cgb:@CGB_OUT@ tx_ser:@SER_IN@
    tx_pcspma:7791 rx_pcs:6473  tx_ser:7788 rx_buf:6781  tx_ser:7789 tx_pcspma:6844
  }] {
    if {$rx || ![string match rx_* $dst]} { connect $path|$src $path|$dst }
  }
  if {$rx && $pcs eq "8g" && $rx_pcs eq "8g"} {
    connect $path|tx_pcs:7576 $path|rx_pcs:6509
    connect $path|rx_pcs:7522 $path|tx_pcs:6575
  }
  # TERMOLAV's transmit clock path as the 0PPM core-clock walk follows it from the TX PLD-PCS
  # interface: the TX PCS back into the interface, into the PCS-PMA interface, the serializer's
  # clock into the PCS-PMA interface, and the TX pad's output that the walk ends on.
  if {$prefix eq "tv"} {
    if {$pcs eq "8g"} {
      connect $path|tx_pcs:4778 $path|tx_pldif:6842
    } else {
      connect $path|tx_pcs:10239 $path|tx_pldif:9615
      connect $path|tx_pcs:10239 $path|tx_pcspma:9616
    }
    connect $path|tx_ser:7787 $path|tx_pcspma:6833
    unconnected $path|tx_pad:116
  }
  # Not bonded until a group says otherwise.
  param $path|tx_pcs enum $role 0
  if {$rx && $rx_pcs eq "8g"} { param $path|rx_pcs enum 4832 0 }
  # The PLD-PCS interfaces' clock options off: the core-clock rules judge their core clocks.
  foreach pld [expr {$rx ? {rx_pldif tx_pldif} : {tx_pldif}}] { foreach option {676 941} { param $path|$pld bool $option 0 } }
  if {$rx} { connect $refclk|div:7790 $path|cdrmux:6726 }
  ::hssi_design::clock_channel $path $txpll $master [::hssi_design::tv_kv_type $prefix slave_input]
}

# The receive path of a channel: its pad through I/O buffer, buffer, CDR (behind its
# reference-clock mux), deserializer and PCS (RX_PCS 8g or, on TERMOLAV, 10g: its data enters on
# 9295 and leaves into the PLD interface's 9615) to the PLD interface.
proc ::hssi_design::tv_kv_receiver {prefix path {rx_pcs 8g}} {
  set cdrmux_type [::hssi_design::tv_kv_type $prefix cdrmux]
  set rx_pcs_type hssi_${rx_pcs}_rx_pcs
  foreach {name type} {
    rx_pad io_pad  rx_ibuf io_ibuf  rx_buf hssi_pma_rx_buf  cdrmux $cdrmux_type  cdr hssi_pma_cdr_pll
    rx_deser hssi_pma_rx_deser  rx_pcspma hssi_rx_pcs_pma_interface  rx_pcs $rx_pcs_type
    rx_pldif hssi_rx_pld_pcs_interface
  } {
    atom $path|$name [subst $type]
  }
  lassign [::hssi_design::tv_kv_type $prefix rx_in] deser_in pcspma_in pldif_in
  if {$rx_pcs eq "10g"} {
    lassign {9295 9615} pcs_in pldif_in
  } else {
    set pcs_in 6353
  }
  foreach {src dst} [string map [list @DESER_IN@ $deser_in @PCSPMA_IN@ $pcspma_in @PCS_IN@ $pcs_in @PLDIF_IN@ $pldif_in] {
    rx_pad:116 rx_ibuf:10  rx_ibuf:114 rx_buf:6353  rx_buf:4778 cdr:2897  cdrmux:4513 cdr:3156  cdr:4270 rx_deser:@DESER_IN@
    rx_deser:4198 rx_pcspma:@PCSPMA_IN@  rx_pcspma:7792 rx_pcs:@PCS_IN@  rx_pcs:4778 rx_pldif:@PLDIF_IN@
  }] {
    connect $path|$src $path|$dst
  }
}

# A TERMOLAV transmit-only channel: the transmit path of tv_duplex (its options too, but -rx_pcs)
# from the TX PLD interface to the TX pad, its CGB on the transmit PLL or on a master CGB, and no
# receiver. REFCLK feeds a transmit PLL that it makes.
proc tv_tx_channel {path refclk txpll args} {
  ::hssi_design::for_families tv_tx_channel TERMOLAV
  ::hssi_design::tv_kv_duplex tv $path $refclk $txpll $args 0
}

# A TERMOLAV receive-only channel: the receive path of tv_duplex, its CDR on the reference clock
# (made when missing), and no transmitter.
proc tv_rx_channel {path refclk} {
  ::hssi_design::for_families tv_rx_channel TERMOLAV
  if {![exists $refclk|div]} { ::hssi_design::tv_kv_refclk $refclk }
  ::hssi_design::tv_kv_receiver tv $path
  param $path|rx_pcs enum 4832 0
  foreach option {676 941} { param $path|rx_pldif bool $option 0 }
  connect $refclk|div:7790 $path|cdrmux:6726
}

# A TERMOLAV ATT channel pair: the receive pad through its I/O input buffer into the ATT receive
# buffer, whose reference-clock select takes REFCLK on its own-strip input 6726 (the select does
# not exchange its inputs); the receive buffer drives the ATT transmit buffer, which the ATT
# transmitter clocks from the LC PLL TXPLL (made on REFCLK when missing) and which drives the
# transmit pad through its I/O output buffer.
proc tv_att_channel {path refclk txpll} {
  ::hssi_design::for_families tv_att_channel TERMOLAV
  if {![exists $refclk|div]} { ::hssi_design::tv_kv_refclk $refclk }
  if {![exists $txpll|pll]} { ::hssi_design::tv_kv_txpll tv $txpll $refclk lc }
  if {[atom_type $txpll|pll] ne "hssi_lc_pll"} { expected "an LC PLL at \"$txpll|pll\" for the ATT transmitter" }
  foreach {name type} {
    rx_pad io_pad  rx_ibuf io_ibuf  refmux hssi_pma_cdr_att_refclk_select_mux  rx_att hssi_pma_rx_att
    tx_element hssi_pma_att_tx_element  tx_att hssi_pma_tx_att  tx_obuf io_obuf  tx_pad io_pad
  } {
    atom $path|$name $type
  }
  foreach {src dst} {
    rx_pad:116 rx_ibuf:10  rx_ibuf:114 rx_att:6353  refmux:4513 rx_att:3156  rx_att:7764 tx_att:9600
    tx_element:4194 tx_att:3077  tx_att:4778 tx_obuf:9  tx_obuf:114 tx_pad:2101
  } {
    connect $path|$src $path|$dst
  }
  connect $refclk|div:7790 $path|refmux:6726
  connect $txpll|pll:10644 $path|tx_element:6801
}

# COUNT TERMOLAV duplex channels PATH|ch0 ... bonded as ::hssi_design::bond bonds them.
proc tv_bonded_group {path refclk txpll count args} {
  ::hssi_design::for_families tv_bonded_group TERMOLAV
  ::hssi_design::bond tv_duplex $path $refclk $txpll $count $args
}

# KOLVANEV shapes: the TERMOLAV shapes with the KOLVANEV CDR reference-clock mux and TX CGB, whose
# master clock arrives on the CGB's input 6814. The reference clock is the TERMOLAV one.
proc kv_refclk {path} {
  ::hssi_design::for_families kv_refclk {KOLVANEV {KOLVANEV F17}}
  ::hssi_design::tv_kv_refclk $path
}
proc kv_txpll {path refclk {kind cdr}} {
  ::hssi_design::for_families kv_txpll {KOLVANEV {KOLVANEV F17}}
  ::hssi_design::tv_kv_txpll kv $path $refclk $kind
}
proc kv_duplex {path refclk txpll args} {
  ::hssi_design::for_families kv_duplex {KOLVANEV {KOLVANEV F17}}
  ::hssi_design::tv_kv_duplex kv $path $refclk $txpll $args
}
proc kv_bonded_group {path refclk txpll count args} {
  ::hssi_design::for_families kv_bonded_group {KOLVANEV {KOLVANEV F17}}
  ::hssi_design::bond kv_duplex $path $refclk $txpll $count $args
}

# A KOLVANEV PIPE interface in the receive channel CHANNEL (a kv_duplex path): PATH|clk (1884) on
# the channel's CDR PLL, PATH|stage (1885) into its 8G RX PCS, and PATH|if (1886) behind the RX
# PCS, whose control-plane bonding consumption (parameter 4952) is CONSUMPTION (0: not bonded).
proc kv_pipe {path channel {consumption 0}} {
  ::hssi_design::for_families kv_pipe {KOLVANEV {KOLVANEV F17}}
  if {![exists $channel|cdr] || ![exists $channel|rx_pcs]} { expected "a receive channel with a CDR PLL and an RX PCS at \"$channel\"" }
  if {![string is integer -strict $consumption] || $consumption < 0 || $consumption > 3} {
    expected "a control-plane bonding consumption from 0 to 3, got \"$consumption\""
  }
  atom $path|clk hssi_kv_pipe_rx_clock
  atom $path|stage hssi_kv_pipe_rx_stage
  atom $path|if hssi_kv_pipe_interface
  connect $channel|cdr:4259 $path|clk:3225
  connect $path|clk:7673 $path|stage:6697
  connect $path|stage:7686 $channel|rx_pcs:6515
  connect $channel|rx_pcs:7526 $path|if:6325
  param $path|if enum 4952 $consumption
}

# RW shapes on the RW devices' own ports, with the instance names of the TERMOLAV shapes. A
# reference clock: its pad drives the divider through its I/O input buffer.
proc rw_refclk {path} {
  ::hssi_design::for_families rw_refclk {RW RK}
  atom $path|pad io_pad
  atom $path|ibuf io_ibuf
  atom $path|div hssi_refclk_divider
  connect $path|pad:116 $path|ibuf:10
  connect $path|ibuf:114 $path|div:9632
}

# An RW RX pin used as a reference clock on its own (a clock-only receive channel): the pin's pad,
# input buffer and RX buffer, without the channel's data path.
proc rw_rx_pin_refclk {path} {
  ::hssi_design::for_families rw_rx_pin_refclk {RW RK}
  atom $path|pad io_pad
  atom $path|ibuf io_ibuf
  atom $path|rx_buf hssi_pma_rx_buf
  connect $path|pad:116 $path|ibuf:10
  connect $path|ibuf:114 $path|rx_buf:2897
}

# An RW LC PLL on the reference clock (made when missing); the RW PLL has no mux of its own.
proc rw_txpll {path refclk} {
  ::hssi_design::for_families rw_txpll {RW RK}
  if {![exists $refclk|div]} { rw_refclk $refclk }
  atom $path|pll hssi_pma_lc_pll_rw
  connect $refclk|div:7790 $path|pll:3156
}

# An RW CMU fractional PLL PATH|pll on the reference clock; its four clock outputs (4541/0 to
# 4541/3) are interchangeable, each reaching input 6799 of one channel's CGB.
proc rw_fpll {path refclk} {
  ::hssi_design::for_families rw_fpll {RW RK}
  if {![exists $refclk|div]} { rw_refclk $refclk }
  atom $path|pll hssi_pma_cmu_fpll_rw
  connect $refclk|div:7790 $path|pll:3156
}

# An RW duplex channel: the receive path from its pad through I/O buffer, buffer, CDR PLL (which
# holds its reference-clock mux), deserializer and PCS to the PLD interface, the transmit path
# back through serializer, buffer and I/O buffer to its pad, the serializer's feedback into the
# CDR PLL, the CDR PLL on the reference clock and the CGB on the LC PLL (made when missing, with
# the serializer as its feedback) or, with -master CGB, on that master CGB's xN line. The LC PLL's
# clock enters the CGB at input 9605, or at the input that -clock_input PORT names (one that the
# LC PLL's line does not reach makes the router rotate it). The CGB's clock select (8951) names
# its clock input (6801, 6799, 9605, 6813 by 0 to 3). With -fpll_output K the transmit PLL is a
# CMU fractional PLL (made when missing) whose output 4541/K clocks the CGB at input 6799.
proc rw_duplex {path refclk txpll args} {
  ::hssi_design::for_families rw_duplex {RW RK}
  set clock_input 9605
  set at [lsearch -exact $args -clock_input]
  if {$at >= 0} {
    set clock_input [lindex $args $at+1]
    set args [lreplace $args $at $at+1]
  }
  set fpll_output ""
  set at [lsearch -exact $args -fpll_output]
  if {$at >= 0} {
    set fpll_output [lindex $args $at+1]
    set args [lreplace $args $at $at+1]
    set clock_input 6799
    set ::hssi_design::fpll_output_used($txpll,$fpll_output) 1
  }
  lassign [::hssi_design::channel_options rw_duplex $args] kind master pcs
  if {$kind ne "lc"} { expected "an RW transmit PLL kind (lc), got \"$kind\"" }
  if {$pcs ne "8g"} { expected "an RW TX PCS kind (8g), got \"$pcs\"" }
  if {![exists $refclk|div]} { rw_refclk $refclk }
  if {$fpll_output ne ""} {
    if {![exists $txpll|pll]} { rw_fpll $txpll $refclk }
  } elseif {$master eq "" && ![exists $txpll|pll]} { rw_txpll $txpll $refclk }
  foreach {name type} {
    rx_pad io_pad  rx_ibuf io_ibuf  rx_buf hssi_pma_rx_buf  cdr hssi_pma_cdr_pll_rw  rx_deser hssi_pma_rx_deser
    rx_pcspma hssi_rx_pcs_pma_interface  rx_pcs hssi_8g_rx_pcs  rx_pldif hssi_rx_pld_pcs_interface
    tx_pldif hssi_tx_pld_pcs_interface  tx_pcs hssi_8g_tx_pcs  tx_pcspma hssi_tx_pcs_pma_interface
    cgb hssi_pma_tx_cgb  tx_ser hssi_pma_tx_ser  tx_buf hssi_pma_tx_buf  tx_obuf io_obuf  tx_pad io_pad
  } {
    atom $path|$name $type
  }
  foreach {src dst} {
    rx_pad:116 rx_ibuf:10  rx_ibuf:114 rx_buf:2897  rx_buf:4778 cdr:2897  cdr:4270 rx_deser:3079
    rx_deser:4198 rx_pcspma:6834  rx_pcspma:7792 rx_pcs:6353  rx_pcs:4778 rx_pldif:6843
    tx_pldif:7792 tx_pcs:6353  tx_pcs:4778 tx_pcspma:6843  tx_pcspma:7835 tx_ser:6353  cgb:9471 tx_ser:3077
    tx_ser:4778 tx_buf:6353  tx_buf:9546 tx_obuf:9  tx_obuf:114 tx_pad:2101  tx_ser:7787 cdr:3169
  } {
    connect $path|$src $path|$dst
  }
  param $path|tx_pcs enum 4889 0
  connect $refclk|div:7790 $path|cdr:3156
  if {$master ne ""} {
    connect $master:7776 $path|cgb:6813
    connect $master:9471 $path|cgb:8600
    param $path|cgb enum 8951 3
  } elseif {$fpll_output ne ""} {
    connect $txpll|pll:4541/$fpll_output $path|cgb:6799
    param $path|cgb enum 8951 1
  } else {
    connect $txpll|pll:10644 $path|cgb:$clock_input
    if {![driven $txpll|pll:5432]} { connect $path|tx_ser:7787 $txpll|pll:5432 }
    set select [lsearch -exact {6801 6799 9605 6813} $clock_input]
    if {$select >= 0} { param $path|cgb enum 8951 $select }
  }
}

# COUNT RW duplex channels PATH|ch0 ... bonded on one LC PLL: the group's master CGB PATH|mcgb,
# on the LC PLL, clocks every channel's CGB over the xN line (clock 7776 at 6813, clock pulse 9471
# at 8600), and the 8G TX PCSs form one control-plane bonding chain (parameter 4889: 1 master, 2
# slave) from ch0 up (7569 to 6553) and back down (7568 to 6554); the master CGB's clock select
# (8679) names its input from the LC PLL (0) and its data rate (90) is 10000 Mbps. With -feedback the master CGB
# is its LC PLL's feedback (9472 at 5432): a feedback-compensation PLL.
proc rw_bonded_group {path refclk txpll count args} {
  ::hssi_design::for_families rw_bonded_group {RW RK}
  if {![string is integer -strict $count] || $count < 2} {
    expected "a channel count of at least 2, got \"$count\""
  }
  set feedback [expr {[lsearch -exact $args -feedback] >= 0}]
  set args [lsearch -all -inline -not -exact $args -feedback]
  if {![exists $refclk|div]} { rw_refclk $refclk }
  if {![exists $txpll|pll]} { rw_txpll $txpll $refclk }
  atom $path|mcgb hssi_pma_master_cgb_rw
  connect $txpll|pll:10644 $path|mcgb:9633
  param $path|mcgb enum 8679 0
  param $path|mcgb time 90 {10000 Mbps}
  if {$feedback && ![driven $txpll|pll:5432]} { connect $path|mcgb:9472 $txpll|pll:5432 }
  for {set i 0} {$i < $count} {incr i} {
    rw_duplex $path|ch$i $refclk $txpll -master $path|mcgb {*}$args
    param $path|ch$i|tx_pcs enum 4889 [expr {$i == 0 ? 1 : 2}]
    if {$i > 0} {
      connect $path|ch[expr {$i - 1}]|tx_pcs:7569 $path|ch$i|tx_pcs:6553
      connect $path|ch$i|tx_pcs:7568 $path|ch[expr {$i - 1}]|tx_pcs:6554
    }
  }
  if {![driven $txpll|pll:5432]} { connect $path|ch0|tx_ser:7787 $txpll|pll:5432 }
}

# The generic shapes on RW and RK parts. The transmit PLL kinds that the RW shapes build: "lc" the
# LC PLL (rw_txpll), "fpll" the CMU fractional PLL (rw_fpll).
set ::hssi_design::rw_txpll_kinds {lc ::rw_txpll fpll ::rw_fpll}

proc ::hssi_design::rw_refclk {path} { ::rw_refclk $path }

proc ::hssi_design::rw_txpll {path refclk {kind lc}} {
  if {![dict exists $::hssi_design::rw_txpll_kinds $kind]} {
    expected "a transmit PLL kind of the RW family ([join [dict keys $::hssi_design::rw_txpll_kinds] { or }]), got \"$kind\""
  }
  [dict get $::hssi_design::rw_txpll_kinds $kind] $path $refclk
}

# The options of a generic channel or group on RW: pairs OPTION VALUE among ALLOWED (plus the
# flags among FLAGS), as a dict; any other option stops at the calling line, naming those the
# command takes on RW. A -pll kind must be one of KINDS.
proc ::hssi_design::rw_options {cmd options allowed flags kinds} {
  set taken [concat $allowed $flags]
  set result {}
  for {set i 0} {$i < [llength $options]} {incr i} {
    set opt [lindex $options $i]
    if {$opt in $flags} {
      dict set result $opt 1
      continue
    }
    if {$opt ni $allowed} {
      expected "an option of $cmd on the RW family ([join $taken {, }]), got \"$opt\""
    }
    if {$i + 1 >= [llength $options]} { expected "a value after \"$opt\"" }
    dict set result $opt [lindex $options [incr i]]
  }
  if {[dict exists $result -pll] && [dict get $result -pll] ni $kinds} {
    expected "a transmit PLL kind of the RW family for $cmd ([join $kinds { or }]), got \"[dict get $result -pll]\""
  }
  return $result
}

# A duplex channel on RW: rw_duplex, whose LC PLL is made when missing. On a CMU fractional PLL
# (an existing one, or a new one with -pll fpll) the channel takes the PLL's next free clock
# output unless -fpll_output names one; the PLL has four, one per channel.
proc ::hssi_design::rw_duplex {path refclk txpll args} {
  set o [::hssi_design::rw_options duplex $args {-pll -master -pcs -clock_input -fpll_output} {} {lc fpll}]
  set fpll [expr {[exists $txpll|pll] ? [atom_type $txpll|pll] eq "hssi_pma_cmu_fpll_rw"
                                       : [dict exists $o -pll] && [dict get $o -pll] eq "fpll"}]
  dict unset o -pll
  if {$fpll && ![dict exists $o -master] && ![dict exists $o -fpll_output]} {
    set output 0
    while {[info exists ::hssi_design::fpll_output_used($txpll,$output)]} { incr output }
    if {$output > 3} {
      expected "a free clock output of the CMU fractional PLL \"$txpll|pll\" (it clocks four channels, one per output)"
    }
    dict set o -fpll_output $output
  }
  ::rw_duplex $path $refclk $txpll {*}$o
}

# A bonded group on RW: rw_bonded_group, whose own master CGB clocks the channels from an LC PLL.
proc ::hssi_design::rw_bonded_group {path refclk txpll count args} {
  set o [::hssi_design::rw_options bonded_group $args {-pll -pcs} {-feedback} {lc}]
  if {[exists $txpll|pll] && [atom_type $txpll|pll] ne "hssi_pma_lc_pll_rw"} {
    expected "an LC PLL at \"$txpll|pll\" for an RW bonded group, got [atom_type $txpll|pll]"
  }
  set flags [expr {[dict exists $o -feedback] ? {-feedback} : {}}]
  dict unset o -feedback
  ::rw_bonded_group $path $refclk $txpll $count {*}$o {*}$flags
}

# A PMA auxiliary block that drives the auxiliary input of each given atom.
proc pma_aux {path args} {
  atom $path hssi_pma_aux
  foreach target $args { connect $path:7731 $target:6782 }
}

# A PCI Express hard IP on the given TERMOLAV channels, 1, 2, 4 or 8 of them (lane i: the
# channel's RX PLD interface into RX lane i, TX lane i into its TX PLD interface). Its parameters
# start as a hard IP's defaults (no LbT mode 12398, protocol mode 12070 0, no hard reset
# controller 12457), which later param lines may change. Only TERMOLAV parts have its sites, so on
# another family it stops at the calling line (naming the KOLVANEV proc there).
proc pcie_hip {path args} {
  if {[string match KOLVANEV* [family]]} {
    expected "kv_pcie_hip for a PCI Express hard IP on a part of the family [family] (\"pcie_hip\" builds the TERMOLAV hard IP)"
  }
  ::hssi_design::for_families pcie_hip TERMOLAV
  ::hssi_design::pcie_hip $path hssi_gen3_pcie_hip {12398 12070 12457} $args
}
# The KOLVANEV hard IP (element 1854) the same way; its parameters: LbT mode 3553, protocol mode
# 3550, hard reset controller 3552.
proc kv_pcie_hip {path args} {
  ::hssi_design::for_families kv_pcie_hip {KOLVANEV {KOLVANEV F17}}
  ::hssi_design::pcie_hip $path hssi_kv_pcie_hip {3553 3550 3552} $args
}
proc ::hssi_design::pcie_hip {path type params channels} {
  if {[llength $channels] ni {1 2 4 8}} {
    expected "1, 2, 4 or 8 channels for the PCI Express hard IP \"$path\", got [llength $channels]"
  }
  atom $path $type
  foreach id $params { param $path enum $id 0 }
  set lane 0
  foreach ch $channels {
    connect $ch|rx_pldif:7801 $path:[expr {6009 + $lane}]
    connect $path:[expr {7047 + $lane}] $ch|tx_pldif:6883
    incr lane
  }
}

# The master channel of an eight-lane KOLVANEV hard IP, as a generated eight-lane IP writes it:
# the transmit half of a channel whose CGB the CDR PLL TXPLL|pll clocks, and, as the channel's
# receive part, a PCS, PCS-PMA interface and deserializer behind that PLL without a receive data
# path. The lanes take PATH|cgb as their master (`kv_duplex ... -master PATH|cgb`).
proc kv_x8_master {path txpll} {
  ::hssi_design::for_families kv_x8_master {KOLVANEV {KOLVANEV F17}}
  if {![exists $txpll|pll] || [atom_type $txpll|pll] ne "hssi_pma_cdr_pll"} {
    expected "a CDR PLL at \"$txpll|pll\" for the master channel \"$path\""
  }
  foreach {name type} {
    rx_deser hssi_pma_rx_deser  rx_pcspma hssi_rx_pcs_pma_interface  rx_pcs hssi_8g_rx_pcs
    tx_pcs hssi_8g_tx_pcs  tx_pcspma hssi_tx_pcs_pma_interface  cgb hssi_kv_pma_tx_cgb  tx_ser hssi_pma_tx_ser
    tx_buf hssi_pma_tx_buf  tx_obuf io_obuf  tx_pad io_pad
  } { atom $path|$name $type }
  foreach {src dst} {
    rx_deser:4198 rx_pcspma:6834  rx_pcspma:7792 rx_pcs:6353
    tx_pcs:4778 tx_pcspma:6843  tx_pcspma:7835 tx_ser:6353  tx_ser:4778 tx_buf:6353  tx_buf:4778 tx_obuf:9
    tx_obuf:114 tx_pad:2101  cgb:7775 tx_ser:3076  tx_pcspma:7791 rx_pcs:6473  tx_ser:7789 tx_pcspma:6844
    tx_pcs:7576 rx_pcs:6509  rx_pcs:7522 tx_pcs:6575
  } { connect $path|$src $path|$dst }
  connect $txpll|pll:4270 $path|rx_deser:3079
  connect $txpll|pll:6890 $path|cgb:6801
  connect $path|tx_ser:7787 $txpll|pll:3169
}

# The hard IP's hard reset controller, reset from the hard IP's first reset output.
proc hip_reset_controller {path hip} {
  atom $path hssi_hip_reset_controller
  connect $hip:6994 $path:5925
}

# A general-purpose PLL in the core whose reference is SOURCE (an output term, such as a PLD
# interface's clock output PATH|rx_pldif:7829): reference-clock select PATH|sel, the stage on the
# PLL's reference input PATH|ref and the PLL PATH|pll, whose clock output is PATH|pll:5120.
proc core_pll {path source} {
  atom $path|sel core_pll_refclk_select
  atom $path|ref core_pll_refclk_stage
  atom $path|pll core_pll
  connect $source $path|sel:3300
  connect $path|sel:4513 $path|ref:3261
  connect $path|ref:5121 $path|pll:7001
}

# The hard IP's PINPERSTN from a pin: a pad and its input buffer.
proc hip_perst_pin {path hip} {
  atom $path|pad io_pad
  atom $path|ibuf io_ibuf
  connect $path|pad:116 $path|ibuf:10
  connect $path|ibuf:114 $hip:5996
}

# The voltages (comma-separated voltage values) that an atom accepts for a power supply.
proc supply_voltages {path supply voltages} {
  param $path string [expr {7000 + $supply}] $voltages
}

# An FXMM reconfiguration interface that drives the reconfiguration input of each target atom.
proc fxmm {path args} {
  if {[llength $args] == 0} { expected "at least one atom for the FXMM interface \"$path\" to reconfigure" }
  atom $path hssi_fxmm_interface
  foreach target $args { connect $path:4620 $target:3361 }
}

# A TERMOLAV reconfiguration controller at PATH over FXMM interfaces, given as a list
# {FXMM_PATH LOGICAL_ID ...}: an arbiter register per logical interface (PATH|t5|pif[ID]|grant),
# the address logic of each interface on its FXMMADDRESS bit 0 and its interface input 3360, and
# the channel-map memory: 32 RAM slices PATH|t5|lif|ram|bitK holding bit K of every word of
# MIF_FILE (a path relative to the design file), read by the write-data logic on FXMMWRITEDATA.
# Interfaces given the same number share that number's arbiter register. The hierarchy levels
# carry the controller's units.
proc tv_reconfig_controller {path mif interfaces} {
  if {[llength $interfaces] == 0 || [llength $interfaces] % 2} {
    expected "a list of FXMM interfaces with their logical interface numbers, got \"$interfaces\""
  }
  unit $path vel_xcvr_reconfig
  unit $path|t5 tv_xcvr_reconfig_basic
  unit $path|t5|lif tv_xrbasic_lif
  for {set b 0} {$b < 32} {incr b} {
    set slice $path|t5|lif|ram|bit$b
    atom $slice ram_slice
    param $slice string 1 $mif
    param $slice int 9100 $b
  }
  # The write-data logic: bit J of the write data reads slices J and J + 16.
  for {set j 0} {$j < 16} {incr j} {
    atom $path|t5|wdata$j lcell
    connect $path|t5|lif|ram|bit$j:41 $path|t5|wdata$j:1
    connect $path|t5|lif|ram|bit[expr {$j + 16}]:41 $path|t5|wdata$j:2
  }
  set n 0
  foreach {fxmm id} $interfaces {
    if {![string is digit -strict $id] || [string length $id] > 6} {
      expected "a logical interface number for \"$fxmm\", got \"$id\""
    }
    if {[atom_type $fxmm] ne "hssi_fxmm_interface"} { expected "an FXMM interface at \"$fxmm\"" }
    set grant "$path|t5|pif\[$id\]|grant"
    if {![exists $grant]} {
      unit "$path|t5|pif\[$id\]" vel_xcvr_arbiter
      atom $grant reg
    }
    atom $path|t5|addr$n lcell
    connect $grant:17 $path|t5|addr$n:1
    connect $path|t5|addr$n:12 $fxmm:3354/0
    connect $path|t5|addr$n:12 $fxmm:3360/0
    for {set j 0} {$j < 16} {incr j} { connect $path|t5|wdata$j:12 $fxmm:3362/$j }
    incr n
  }
}

# Procedures of the file record where their bodies start, so that lines inside them can be told.
rename proc ::hssi_design::builtin_proc
::hssi_design::builtin_proc proc {name arglist body} {
  set f [info frame -1]
  if {[dict get $f type] ne "proc" && [::hssi_design::of_file $f]} {
    set ::hssi_design::proc_line([string trimleft $name :]) \
        [expr {[dict get $f line] + [regexp -all {\n} [dict get $f cmd]] - [regexp -all {\n} $body]}]
  }
  uplevel 1 [list ::hssi_design::builtin_proc $name $arglist $body]
  set made [uplevel 1 [list namespace which -command $name]]
  if {[string match ::hssi_design::* $made]} {
    rename $made {}
    expected "a procedure outside ::hssi_design, the design reader's own namespace, got \"$name\""
  }
}
)TCL";

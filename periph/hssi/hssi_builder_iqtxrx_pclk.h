// IQTXRX clock routing. Transceiver channels drive parallel clocks onto dedicated IQTXRX clock
// lines ("IQTXRXCLK_RE") through driver routing elements ("CH%d_IQTXRXCLK_A_RE" on the receive
// side, "CH%d_IQTXRXCLK_B_RE" on the transmit side), each of which drives exactly one line.
// HSSI_BUILDER_IQTXRX_PCLK models this for the placer. Its device side gives every receive and
// transmit channel location, per clock-driver port, an ENABLE node fed from the line and a DISABLE
// node fed from the driver, and marks the line's routing nodes so that other links stay off them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_device.h"
#include "host/pcc/pcc_translator.h"

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class FPP_CELL;
class FPP_DESIGN;
class FPP_LINK;
class HSSI_MODULE;
class HSSI_MODULE_BASE;
class HSSI_MODULE_KV;
class HSSI_MODULE_SYMBOL_TABLE;

// The builder's view of the module that owns it (the TERMOLAV or the KOLVANEV module), made on
// the stack by each entry point.
class HSSI_BUILDER_IQTXRX_PCLK_HELPER {
 public:
  explicit HSSI_BUILDER_IQTXRX_PCLK_HELPER(HSSI_MODULE_BASE* module);
  virtual ~HSSI_BUILDER_IQTXRX_PCLK_HELPER();

  // Port symbol pairs (location type, port) of an element's port.
  virtual FPP_SYMBOL_PAIR iport_enum_to_symbol(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index);
  virtual FPP_SYMBOL_PAIR oport_enum_to_symbol(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index);
  virtual FPP_CELL* get_paired_channel_cell(FPP_CELL* cell);
  // The clock-driver output ports and the IQTXRX clock inputs.
  virtual const HINF_ELEMENT_OPORT_INFO* get_driver_oports() const;
  virtual int get_driver_oport_count() const;
  virtual const HINF_ELEMENT_IPORT_INFO* get_receiver_iports() const;
  virtual int get_receiver_iport_count() const;
  // The shared clock-output core routing node of the module's placer device.
  virtual FPP_RR_NODE* get_clkout_core_routing_node();

 private:
  HSSI_MODULE* m_tv_module;
  HSSI_MODULE_KV* m_kv_module;
};

class HSSI_BUILDER_IQTXRX_PCLK {
 public:
  // The rotation records are the device data's first output-rotation groups of the RX (7) and TX
  // (8) channel cluster types; both must be given.
  HSSI_BUILDER_IQTXRX_PCLK(HSSI_MODULE_SYMBOL_TABLE* symbol_table, HINF_DEVICE_DATA* device_data,
                           const FPP_SYMBOL* rx_channel_cluster_symbol, const FPP_SYMBOL* tx_channel_cluster_symbol,
                           const HINF_OPORT_ROTATION_INFO* rx_pcs_clock_oport_rotation_info,
                           const HINF_OPORT_ROTATION_INFO* tx_pcs_clock_oport_rotation_info);
  virtual ~HSSI_BUILDER_IQTXRX_PCLK();
  HSSI_BUILDER_IQTXRX_PCLK(const HSSI_BUILDER_IQTXRX_PCLK&) = delete;
  HSSI_BUILDER_IQTXRX_PCLK& operator=(const HSSI_BUILDER_IQTXRX_PCLK&) = delete;

  // The device side: ENABLE and DISABLE nodes on every channel location, no-route marks on the
  // IQTXRX lines.
  void create_device(FPP_DEVICE* fpp_device, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper);

  // The node of the channel's IQTXRX driver (line names formatted with 0, 1, 2 in turn), or null.
  FPP_RR_NODE* find_iqtxrx_drv_rr_node_for_channel(FPP_DEVICE* fpp_device, FPP_LOCATION* channel_location, const char* format);

  // Whether the routing element is named `name`: its block-connection identifier cut before the
  // first '[', compared ignoring case. False for -1.
  static bool is_routing_element_named(int re_gid, const std::string& name);
  // Whether the routing element is one of the six IQTXRX drivers.
  static bool is_iqtxrx_driver_element(int re_gid);
  // The routing element of a port bit of a block (`port_kind`: DYGR_PORT_OUTPUT or _INPUT), -1
  // when the block's implementation gives none.
  static int port_global_id(int block_gid, int port_kind, int port_type, int bit);

  // The driver rows expanded by the device data's output-rotation groups.
  std::vector<HINF_ELEMENT_OPORT_INFO> expand_driver_oports(HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper) const;

  FPP_SYMBOL get_no_route_symbol() const { return m_no_iqtxrx_route; }

  // ---- Design side, before placement

  // Restricts the links of the channels' clock-driver cells: every link from a driver port to an
  // IQTXRX clock input gets a link to the cell's own ENABLE or DISABLE pseudo port (unless the
  // channel pair drives both lines from their unrotated ports), and every other link of those
  // cells is made again with its destination port kept off the IQTXRX lines.
  bool create_design(FPP_DEVICE* fpp_device, FPP_DESIGN* fpp_design, HSSI_MODULE_BASE* module);
  bool create_design(FPP_DEVICE* fpp_device, FPP_DESIGN* fpp_design, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper);

  // Link classes: 0 none, 1 receive side from an unrotated port, 2 receive side from a port of
  // the RX clock rotation group, 4 and 8 the same on the transmit side.
  enum : int { LINK_NONE = 0, LINK_A = 1, LINK_A_ROTATED = 2, LINK_B = 4, LINK_B_ROTATED = 8 };
  int classify_link(const FPP_LINK* link, FPP_DEVICE* fpp_device, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper);
  // The OR of the classes of the channel's driver cells' links (and, with `with_paired`, of its
  // paired channel's).
  int channel_usage(FPP_CELL* channel, FPP_DEVICE* fpp_device, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper, bool with_paired);
  // The pseudo port symbol a link of class `link_class` is tied to under the channel usage, or
  // null when the channel pair uses both unrotated drivers.
  FPP_SYMBOL restriction_symbol(int link_class, int usage) const;
  bool is_driver_port(FPP_SYMBOL cell_type, FPP_SYMBOL port, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper);
  // The receiver row of an IQTXRX clock input, or null.
  const HINF_ELEMENT_IPORT_INFO* find_receiver_iport(FPP_SYMBOL cell_type, FPP_SYMBOL port, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper);
  // Whether some device location of the cell type lies in (or is) a location of the cluster type.
  bool cell_type_in_cluster(FPP_DEVICE* fpp_device, FPP_SYMBOL cell_type, FPP_SYMBOL cluster);
  bool port_in_rotation_info(const FPP_LINK* link, const HINF_OPORT_ROTATION_INFO* rotation_info, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper);

  // ---- After placement

  // Writes the routing constraints of the placed IQTXRX links: one block per driven signal, one
  // destination per receiving atom; to "ftv_hssi_iqtxrx_pclk.rcf" and to the host router as the
  // options ask. False when the router rejects the text (a user error is posted).
  bool write_routing_constraints(FPP_DEVICE* fpp_device, FPP_DESIGN* fpp_design, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper);
  // The text of the last write_routing_constraints.
  const std::string& get_routing_constraints() const { return m_rcf_text; }

 private:
  void add_driver_enable_nodes(FPP_DEVICE* fpp_device, HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper, FPP_SYMBOL cluster_type,
                               FPP_SYMBOL enable_symbol, FPP_SYMBOL disable_symbol, const char* format);
  // The node of the location named "<location type>.<symbol>", made when missing.
  FPP_RR_NODE* get_or_create_pseudo_node(FPP_LOCATION* location, FPP_SYMBOL symbol);
  // The symbol "<type>.<symbol>".
  FPP_SYMBOL pseudo_port(FPP_SYMBOL type, FPP_SYMBOL symbol);
  // The symbols of the expanded driver ports and receiver rows, looked up once per run.
  struct DRIVER_PORT {
    HINF_ELEMENT_OPORT_INFO port;
    FPP_SYMBOL_PAIR symbols;  // (element's location type, port)
  };
  void prepare_run(HSSI_BUILDER_IQTXRX_PCLK_HELPER* helper);
  // The output term that drives the link's signal (the term at the route's start for a rotated
  // port).
  CDB_ATOM_OTERM* source_oterm(FPP_DEVICE* fpp_device, const DRIVER_PORT& port, CDB_ATOM_NODE* src_atom, const FPP_LINK* link);
  bool hand_to_router(const std::string& text);
  // The name of the node's routing element before its first '[' (looked up once per element
  // type and index), or null for a node without one.
  const std::string* node_base_name(const FPP_RR_NODE* node);
  // Marks the node visited by the driver search in progress; false when it was already.
  bool visit(const FPP_RR_NODE* node);
  bool visited(const FPP_RR_NODE* node) const;

  FPP_SYMBOL m_iport_a_driver_enable;
  FPP_SYMBOL m_iport_a_driver_disable;
  FPP_SYMBOL m_iport_b_driver_enable;
  FPP_SYMBOL m_iport_b_driver_disable;
  FPP_SYMBOL m_no_iqtxrx_route;
  FPP_SYMBOL m_clkena;
  FPP_SYMBOL m_pll_refclk_select;
  HSSI_MODULE_SYMBOL_TABLE* m_symbol_table;  // kept, not owned
  HINF_DEVICE_DATA* m_data;                   // not owned
  const FPP_SYMBOL* m_rx_channel_cluster_symbol;
  const FPP_SYMBOL* m_tx_channel_cluster_symbol;
  const HINF_OPORT_ROTATION_INFO* m_rx_pcs_clock_oport_rotation_info;
  const HINF_OPORT_ROTATION_INFO* m_tx_pcs_clock_oport_rotation_info;
  FPP_RR_NODE* m_stop_node = nullptr;  // set while create_device runs
  // Working state of the searches, kept from one to the next.
  std::unordered_map<uint64_t, std::string> m_re_names;  // (element, index) -> name before '['
  std::map<std::pair<FPP_SYMBOL, FPP_SYMBOL>, FPP_SYMBOL> m_pseudo_ports;
  // The nodes a driver search visited: a short list, or a set once the search grows.
  std::vector<const FPP_RR_NODE*> m_visited_list;
  std::unordered_set<const FPP_RR_NODE*> m_visited_set;
  std::vector<FPP_RR_NODE*> m_stack;
  std::vector<FPP_LOCATION*> m_descendants;
  HSSI_BUILDER_IQTXRX_PCLK_HELPER* m_prepared_for = nullptr;
  std::vector<DRIVER_PORT> m_driver_ports;
  std::vector<FPP_SYMBOL> m_driver_cell_types;  // the driver ports' location types, each once
  std::vector<FPP_SYMBOL_PAIR> m_receiver_symbols;
  FPP_SYMBOL_PAIR m_receiver_1907_alternative;
  std::map<std::pair<FPP_SYMBOL, FPP_SYMBOL>, bool> m_in_cluster;
  std::string m_rcf_text;
};

// Makes the helper for the module and writes the routing constraints after placement.
bool hssi_builder_iqtxrx_pclk_write_constraints(HSSI_BUILDER_IQTXRX_PCLK* builder, FPP_DEVICE* fpp_device, FPP_DESIGN* fpp_design,
                                                HSSI_MODULE_BASE* module);

// Makes the helper for the module and runs the builder's device side.
void hssi_builder_iqtxrx_pclk_create_device(HSSI_BUILDER_IQTXRX_PCLK* builder, FPP_DEVICE* fpp_device, HSSI_MODULE_BASE* module);

// The element's placement symbol (the translator's); the table is not used.
void hssi_element_to_symbol(HSSI_MODULE_SYMBOL_TABLE* symbol_table, FPP_SYMBOL& symbol, DEV_ELEMENT_ENUM element);

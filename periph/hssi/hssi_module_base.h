// The two abstract layers of every transceiver placement module. HSSI_MODULE_BASE adds to the
// host's PCC_MODULE the seven transceiver services every family provides; HSSI_MODULE_BASE_TV_RW,
// the shared layer of the TERMOLAV and RW families, holds the placement symbols, the device data
// and a symbol-table reference, and gives default bodies for the services.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/device/dev_device.h"
#include "host/pcc/pcc_module.h"
#include "periph/hssi/hssi_fpp_common_symbols.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class HINF_DEVICE_DATA;
class PCC_MERGE_ATOM_GROUPS;
class HSSI_FPP_FEATURE;
class HSSI_MODULE_SYMBOL_TABLE;

// The trivial bodies shared by many slots.
inline bool hssi_return_true() { return true; }
inline bool hssi_return_false() { return false; }
inline std::nullptr_t hssi_return_null() { return nullptr; }
inline void hssi_do_nothing() {}

// The device element of a placement symbol; DEV_ELEMENT_INVALID when it names none.
DEV_ELEMENT_ENUM hssi_symbol_to_dev_element(FPP_SYMBOL symbol);

using HSSI_DESIGN_ELEMENT_GROUP = std::vector<FPP_DESIGN_ELEMENT*>;

// Bodies that the module families share.
// Writes the current atom netlist to "<context>_<tag>_<id>.nld" in the database directory.
void hssi_dump_atom_netlist(PCC_MODULE* module, const std::string& tag, int id);
// Depth first over fan-outs from `start`: a node with a location ends its branch and is appended
// when its location's type and port match; location-less nodes (and the start) are passed
// through while depth remains. No visited set: a location reached twice is appended twice.
void hssi_collect_rr_destinations(FPP_RR_NODE* start, FPP_SYMBOL dst_loc_type, FPP_SYMBOL dst_port_type, std::vector<FPP_LOCATION*>& out,
                                  int max_rr_depth);
// Whether more than one of the compilation's partitions keeps its transceiver atoms apart.
bool hssi_partitions_prevent_merging(PCC_MODULE* module);
// A placement failure's port text for an FXMM interface cell whose merge the partitions prevent
// (EHSSI_ZIC_CANNOT_MERGE_ACROSS_PARTITIONS), else null.
MSG_POST* hssi_user_error_port_signal(PCC_MODULE* module, FPP_CELL* cell);
// The user's text of a cell type (internal error when the module has none), and of a cell: a
// cell made from an atom by the atom's name, a cluster the design step made (no atom, a name of
// the clustering's) by the module's user name with its kind, which names the user's pad or block.
std::string hssi_user_type_text(PCC_MODULE* module, FPP_SYMBOL type);
std::string hssi_user_description(PCC_MODULE* module, FPP_CELL* cell);
// The requirements whose failures both module families explain alike: merge groups, FXMM
// interface groups and the power supplies (each requirement's name with its supply).
using HSSI_SUPPLY_REQUIREMENTS = std::vector<std::pair<FPP_SYMBOL, DEV_POWER_SUPPLY_ENUM>>;
// A supply requirement's name as the user knows the supply (the PMA utility's user string);
// false when the name is none of the supplies.
bool hssi_user_supply_text(const HSSI_SUPPLY_REQUIREMENTS& supplies, FPP_SYMBOL name, std::string* text);
struct HSSI_RESOURCE_FAILURE_RULES {
  const PCC_MERGE_ATOM_GROUPS* merge_groups;
  FPP_SYMBOL merge_group;
  FPP_SYMBOL fxmm_interface_group;
  HSSI_SUPPLY_REQUIREMENTS supplies;
};
// Explains a failed requirement: a merge group by the merge groups' own message (the override
// marks the merge failure), an FXMM interface group by the cell type, a power supply by the cell,
// the supply and the value asked; a merge that the partitions keep apart gets the partition
// message instead. `family_message` answers the family's other requirements (null: none). A
// message made replaces the override's.
void hssi_explain_resource_failure(PCC_MODULE* module, const HSSI_RESOURCE_FAILURE_RULES& rules, const FPP_FAILED_CONSTRAINT& failure,
                                   FPP_MSG_OVERRIDE& msg_override, const std::function<MSG_POST*()>& family_message);
// With merging off, EHSSI_NO_SHARED_LOCATION_WITH_MERGING_OFF when merging is why the cell of a
// failure found no location: a block of a mergeable kind that found none free, or a cluster that
// fits nowhere because one of its blocks of a mergeable kind has every location of its kind in
// its regions held (a dummy channel's copies of the blocks of the PLL channel it fills); else null.
MSG_POST* hssi_merging_off_failure_msg(PCC_MODULE* module, const std::vector<DEV_ELEMENT_ENUM>& mergeable, const FPP_FAILED_CONSTRAINT& failure);
// Lets the floorplanner post its queued failure analysis; true.
bool hssi_failed_placement_postop();
// A failed link's end as a cluster: the cell itself when it is of one of the cluster types, the
// cluster of those types above it when it is a block of `member_type`, else null.
FPP_CELL* hssi_link_end_cluster(FPP_CELL* cell, std::initializer_list<FPP_SYMBOL> cluster_types, FPP_SYMBOL member_type);
// The explanation of a hard IP's reset pin that no tried pad location reaches
// (EHSSI_PCIE_HIP_UNABLE_TO_ROUTE_PIN_PERSTN_MSG): a line per tried location, the cells already
// there, and the reset pads' locations (`pad_names`, by hard IP); debug lines name the locations.
MSG_POST* hssi_make_perstn_failure_report(const FPP_FAILED_CONSTRAINT& failure, const FPP_CELL* pad_cell,
                                          const std::map<int, std::string>& pad_names);

class HSSI_MODULE_BASE : public PCC_MODULE {
 public:
  // Registered as live (hssi_module_lifetime) with the compilation's families from construction
  // to destruction.
  HSSI_MODULE_BASE();
  ~HSSI_MODULE_BASE() override;

  // The family's element for one of three generic elements.
  virtual int map_dev_element(DEV_ELEMENT_ENUM element) = 0;
  // The transmit or receive partner of a channel cell, or null.
  virtual FPP_CELL* get_paired_channel_cell(FPP_CELL* cell) = 0;
  // The pad cell of a channel cell, or null.
  virtual FPP_CELL* get_channel_io_pad_cell(FPP_CELL* cell) = 0;
  virtual FPP_LOCATION* get_paired_channel_location(FPP_LOCATION* location) = 0;
  // The registered group of the element, or null.
  virtual HSSI_DESIGN_ELEMENT_GROUP* get_design_element_group(FPP_DESIGN_ELEMENT* element) = 0;
  // Writes a debug dump of the current atom netlist.
  virtual void dump_atom_netlist(const std::string& tag, int id) = 0;
  // Appends the locations reachable from the source port through routing nodes.
  virtual void find_rr_destinations(FPP_LOCATION* src_loc, FPP_SYMBOL src_port_type, FPP_SYMBOL dst_loc_type,
                                    FPP_SYMBOL dst_port_type, std::vector<FPP_LOCATION*>& out, int max_rr_depth) = 0;

  // The element's symbol passed through the module's own port mapping.
  FPP_SYMBOL_PAIR element_iport_to_symbol(DEV_ELEMENT_ENUM element, DB_INPUT_PORT_TYPE type, uint16_t index);
  FPP_SYMBOL_PAIR element_oport_to_symbol(DEV_ELEMENT_ENUM element, DB_OUTPUT_PORT_TYPE type, uint16_t index);

 private:
  DEV_FAMILY_ENUM m_made_for_base_family;
  DEV_FAMILY_ENUM m_made_for_user_family;
};

class HSSI_MODULE_BASE_TV_RW : public HSSI_MODULE_BASE {
 public:
  HSSI_MODULE_BASE_TV_RW();
  ~HSSI_MODULE_BASE_TV_RW() override;

  FPP_SYMBOL_PAIR iport_enum_to_symbol(FPP_SYMBOL cell_type, DB_INPUT_PORT_TYPE type, uint16_t index) override;
  FPP_SYMBOL_PAIR oport_enum_to_symbol(FPP_SYMBOL cell_type, DB_OUTPUT_PORT_TYPE type, uint16_t index) override;

  int map_dev_element(DEV_ELEMENT_ENUM element) override;
  FPP_CELL* get_paired_channel_cell(FPP_CELL* cell) override;
  FPP_CELL* get_channel_io_pad_cell(FPP_CELL* cell) override;
  FPP_LOCATION* get_paired_channel_location(FPP_LOCATION* location) override;
  HSSI_DESIGN_ELEMENT_GROUP* get_design_element_group(FPP_DESIGN_ELEMENT* element) override;
  void dump_atom_netlist(const std::string& tag, int id) override;
  void find_rr_destinations(FPP_LOCATION* src_loc, FPP_SYMBOL src_port_type, FPP_SYMBOL dst_loc_type,
                            FPP_SYMBOL dst_port_type, std::vector<FPP_LOCATION*>& out, int max_rr_depth) override;

  // Lets a placement feature answer can_likely_place for a cell; default: records nothing.
  virtual bool register_can_likely_place_feature(FPP_CELL* cell, HSSI_FPP_FEATURE* feature);
  // Records a group of design elements that belong together; default: nothing.
  virtual void register_design_element_group(const HSSI_DESIGN_ELEMENT_GROUP& group);

  // Whether every cell that must be placed has a location: in the hierarchical-design mode every
  // cell, otherwise every transceiver cell.
  bool are_all_cells_placed();
  // Clusters the cell of the output term's atom with the cell of each input term's atom.
  void cluster_oterm_with_iterms(CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>& iterms);
  // Whether the type is a transceiver block element (device section 2).
  bool is_hssi_element_type(FPP_SYMBOL type);
  // The fan-in twin of find_rr_destinations.
  void find_rr_sources(FPP_LOCATION* dst_loc, FPP_SYMBOL dst_port_type, FPP_SYMBOL src_loc_type, FPP_SYMBOL src_port_type,
                       std::vector<FPP_LOCATION*>& out, int max_rr_depth);
  // The first pad location under the location that is not a negative pad, or null.
  FPP_LOCATION* get_channel_io_pad_location(FPP_LOCATION* location);

  const HSSI_FPP_COMMON_SYMBOLS* get_common_symbols() const { return &m_common_symbols; }
  HINF_DEVICE_DATA* get_device_data() const { return m_data; }
  HSSI_MODULE_SYMBOL_TABLE* get_symbol_table() const { return m_symbol_table; }

 protected:
  FPP_SYMBOL MERGE_GROUP;
  FPP_SYMBOL HSSI_FXMM_INTERFACE_GROUP;
  FPP_SYMBOL IO_CLUSTER;
  FPP_SYMBOL IO_PAD;
  FPP_SYMBOL IO_OUTPUT_BUFFER;
  FPP_SYMBOL IO_INPUT_BUFFER;
  FPP_SYMBOL IO_FUNCTION;
  FPP_SYMBOL GPIO;
  HSSI_FPP_COMMON_SYMBOLS m_common_symbols;
  HINF_DEVICE_DATA* m_data = nullptr;                 // not owned
  HSSI_MODULE_SYMBOL_TABLE* m_symbol_table = nullptr;  // one counted reference

 private:
  void visit_rr_sources(FPP_RR_NODE* rr, FPP_SYMBOL src_loc_type, FPP_SYMBOL src_port_type, std::vector<FPP_LOCATION*>& out,
                        int max_rr_depth, bool is_start);
};

// Atom merging after placement: runs `merges` with one log that feeds both the logging database's
// merge log and the reconfiguration operation's; with "ftv_module_hssi_merge_dump_netlist" on the
// module dumps the netlist before and after (the dumps numbered process-wide).
void hssi_run_logged_merges(HSSI_MODULE_BASE* module, const std::function<void(PCC_MERGE_LOG* log)>& merges);

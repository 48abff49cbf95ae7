// Physical mapping of the logical interfaces after placement: the physical interface id shared by
// merged interfaces, the physical channel of each interface from its placed pad, the selector
// inputs of the reference-clock muxes and CGBs; the cells and cell groups themselves and their
// debug dumps.
#include "host/device/dev_die_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/cdb_ram.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_clk_sel_mapper.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pcc_translator.h"
#include "host/pcc/pflow_netlist_utils.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_utils.h"

// Turns logical interfaces, PLLs and clock selectors into numbers that describe the placed
// hardware, and prints the result. The location pass first copies the physical interface id of
// each kept interface onto the groups merged into it. It then derives a channel index for each
// group from the design's placement and writes that index onto the related netlist atoms. Selector
// cells work separately: each finds its mux or CGB atom, reads five select values and converts
// them to physical input indices. The steps share the single reconfiguration object, which
// supplies the design, the pads and the atom lookup. The symbols used to recognise placed cells
// and locations must be initialised before the location pass runs.
#define HSSI_SOURCE "periph/hssi/hssi_reconfig_op_mapping"

namespace {

constexpr CGA_INT_DATA_ENUM k_fxmm_group_channel_index = static_cast<CGA_INT_DATA_ENUM>(452);
// Array position is the logical index: entry k is read into slot k of the cell's physical index
// vector, so reordering the entries would change the mapping.
constexpr int k_refclk_selector_params[] = {4959, 4960, 4961, 4962, 4963};
constexpr int k_cgb_selector_params[] = {5027, 5028, 5029, 5030, 5031};
constexpr DB_INPUT_PORT_TYPE k_rx_buf_data_in = static_cast<DB_INPUT_PORT_TYPE>(6353);
constexpr DB_OUTPUT_PORT_TYPE k_tx_buf_data_out = static_cast<DB_OUTPUT_PORT_TYPE>(4778);

// Shared access to the one reconfiguration object. It has to exist before any mapping or dump here
// is called, because all of them look up atoms or placement through it.
HSSI_RECONFIG_OP* op() {
  HSSI_RECONFIG_OP* reconfig_op = HSSI_RECONFIG_OP::get_op();
  HSSI_ASSERT(reconfig_op != 0);
  return reconfig_op;
}

}  // namespace

// Only used as display text. There is no return after the default case, so the function depends on
// hssi_internal_error not coming back.
const char* hssi_reconfig_fxmm_cell_group_type_text(HSSI_RECONFIG_FXMM_CELL_GROUP_TYPE type) {
  switch (type) {
    case HSSI_RECONFIG_FXMM_CELL_GROUP_REGULAR:
      return "REGULAR RX/TX Channel";
    case HSSI_RECONFIG_FXMM_CELL_GROUP_CDR_TX_PLL:
      return "CDR TX PLL";
    case HSSI_RECONFIG_FXMM_CELL_GROUP_LC_PLL:
      return "LC PLL";
    case HSSI_RECONFIG_FXMM_CELL_GROUP_ATT_TX:
      return "ATT TX";
    case HSSI_RECONFIG_FXMM_CELL_GROUP_ATT_RX:
      return "ATT RX";
    default:
      hssi_internal_error("Invalid location cell type!", HSSI_SOURCE, __LINE__);
  }
}

// Fixed indices for groups whose location is not derived from a pad channel. They start at 3
// because pad-derived indices are a channel id modulo 3, that is 0 to 2, so the two ranges cannot
// collide. Regular and CDR TX PLL groups must not be passed in; they end in the internal error.
int hssi_reconfig_physical_location_index_of_type(HSSI_RECONFIG_FXMM_CELL_GROUP_TYPE type) {
  switch (type) {
    case HSSI_RECONFIG_FXMM_CELL_GROUP_LC_PLL:
      return 3;
    case HSSI_RECONFIG_FXMM_CELL_GROUP_ATT_TX:
      return 4;
    case HSSI_RECONFIG_FXMM_CELL_GROUP_ATT_RX:
      return 5;
    default:
      hssi_internal_error("Invalid location cell type!", HSSI_SOURCE, __LINE__);
  }
}

// Converts a CDR refclk select value to its physical input number. Values 5 to 28 are shifted down
// to 0 to 23, so 7 gives 2, while 3 and 4 follow after that range as 24 and 25. Value 29 gives 31,
// and everything else is an internal error.
uint64_t get_physical_index_num_for_cdr_refclk_sel_enum(int value) {
  if (value == 3) return 24;
  if (value == 4) return 25;
  if (value >= 5 && value <= 28) return static_cast<uint64_t>(value - 5);
  if (value == 29) return 31;
  hssi_internal_error("Unexpected enum in get_physical_index_num_for_cdr_refclk_sel_enum()", HSSI_SOURCE, __LINE__);
}

// Same scheme as the CDR conversion but with a shorter run: 5 to 26 become 0 to 21, so 26 gives
// 21, and 3 and 4 become 22 and 23. Values 27 and 28, which the CDR version accepts, are rejected
// here, while 29 still gives 31.
uint64_t get_physical_index_num_for_lc_refclk_sel_enum(int value) {
  if (value == 3) return 22;
  if (value == 4) return 23;
  if (value >= 5 && value <= 26) return static_cast<uint64_t>(value - 5);
  if (value == 29) return 31;
  hssi_internal_error("Unexpected enum in get_physical_index_num_for_lc_refclk_sel_enum()", HSSI_SOURCE, __LINE__);
}

// The same select value can mean different inputs on different CGB atom types, so the atom picks
// the table. Value 2, for example, gives 3 with the first table and 5 with the second.
uint64_t get_physical_index_num_for_x1_clock_sel_enum(const CDB_ATOM_NODE* atom, int value) {
  HSSI_ASSERT(atom->is_hssi_pma_tx_cgb());
  // -1: no physical input for that value.
  static constexpr int k_565[] = {4, 5, 3, 1, 2, 0, 8, 7, 9, 6, 15, -1, -1};
  // Here 0 and 1 have no input, while 11 and 12 give 3 and 4. In the other table it is 11 and 12
  // that have none.
  static constexpr int k_792[] = {-1, -1, 5, 1, 2, 0, 8, 7, 9, 6, 15, 3, 4};
  const int* table = nullptr;
  // The stand-in's TERMOLAV TX CGB (type 154) takes the table of type 565: its clock-select
  // values 0 to 10 are those of the stand-in's clock-select mapper.
  const int type = static_cast<int>(atom->get_atom_type());
  if (type == 565 || type == static_cast<int>(CDB_ATOM_TERMOLAV_HSSI_PMA_TX_CGB_ENUM)) {
    table = k_565;
  } else if (type == 792) {
    table = k_792;
  } else {
    hssi_internal_error("Unsupported atom type", HSSI_SOURCE, __LINE__);
  }
  // The range test has to come first, since it keeps the table lookup within its 13 entries. A -1
  // entry must be caught here too, because the cast to unsigned below would turn it into a huge
  // index.
  if (value < 0 || value > 12 || table[value] < 0) {
    hssi_internal_error("Unexpected enum in get_physical_index_num_for_x1_clock_sel_enum()", HSSI_SOURCE, __LINE__);
  }
  return static_cast<uint64_t>(table[value]);
}

// Cells

uint64_t HSSI_RECONFIG_LOCATION_CELL::s_next_id = 0;
// Each cell class has its own counter starting at 0, so cells of different classes can carry the
// same number. An id identifies a cell only together with its class.
uint64_t HSSI_RECONFIG_CDR_REFCLK_CELL::s_next_id = 0;
uint64_t HSSI_RECONFIG_LC_REFCLK_CELL::s_next_id = 0;
uint64_t HSSI_RECONFIG_CGB_CELL::s_next_id = 0;
uint64_t HSSI_RECONFIG_FXMM_CELL_GROUP::s_next_id = 0;

// Cells do not store the logical interface id but ask their group for it, so a cell must be
// attached to a group before this is called or before it is dumped.
int HSSI_RECONFIG_BASE_CELL::get_logical_interface_id() const {
  HSSI_ASSERT(m_parent_fxmm_cell_group != 0);
  return m_parent_fxmm_cell_group->get_logical_interface_id();
}

// Cluster and pad types are looked up by name, while buffer and PLL types come from the module
// symbol table. The location code compares placed locations against these symbols, so this has to
// run before any physical mapping.
void HSSI_RECONFIG_BASE_CELL::init_symbols(const HSSI_MODULE_SYMBOL_TABLE* symbol_table) {
  HSSI_ASSERT(symbol_table != 0);
  m_rx_channel_cluster = FPP_SYMBOL::use("HSSI_RX_CHANNEL_CLUSTER");
  m_tx_channel_cluster = FPP_SYMBOL::use("HSSI_TX_CHANNEL_CLUSTER");
  m_six_pack_cluster = FPP_SYMBOL::use("HSSI_SIX_PACK_CLUSTER");
  m_io_pad = FPP_SYMBOL::use("IO_PAD");
  m_rx_buf = symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_RX_BUF);
  m_tx_buf = symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_BUF);
  m_cdr_pll = symbol_table->lookup(DEV_ELEMENT_CDR_PLL);
}

void HSSI_RECONFIG_LOCATION_CELL::init_symbols(const HSSI_MODULE_SYMBOL_TABLE* symbol_table) {
  // The base symbols are needed as well: the mapping below uses the buffer, channel cluster and
  // pad symbols set there.
  HSSI_RECONFIG_BASE_CELL::init_symbols(symbol_table);
  m_cdr_pll_mux_cluster = FPP_SYMBOL::use("CDR_PLL_MUX_CLUSTER");
  m_cdr_pll_channel_cluster = FPP_SYMBOL::use("CDR_PLL_CHANNEL_CLUSTER");
  m_tx_cgb = symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
}

// Failures are reported through the asserts and not through the return value, which is true
// whenever the end is reached. A valid cell has at least one atom, belongs to a group, and has a
// relative index below the step size of the memory vector.
bool HSSI_RECONFIG_BASE_CELL::validate() const {
  HSSI_ASSERT(this->m_atom_id_vec.size() != 0);
  HSSI_ASSERT(this->m_parent_fxmm_cell_group != 0);
  HSSI_ASSERT(this->get_relative_index_in_mem_word_vec() < HSSI_RECONFIG_OP::get_op()->get_step_size_in_mem_vec());
  return true;
}

bool HSSI_RECONFIG_LOCATION_CELL::validate() const { return HSSI_RECONFIG_BASE_CELL::validate(); }

// Ids are handed out in order of construction and the counter is never decreased here, so the id
// of a destroyed group is not given out again.
HSSI_RECONFIG_FXMM_CELL_GROUP::HSSI_RECONFIG_FXMM_CELL_GROUP() : m_id(s_next_id++) {}

// The group owns its cells. Each of the four is optional, and a cell must not be deleted elsewhere
// while the group still points to it.
HSSI_RECONFIG_FXMM_CELL_GROUP::~HSSI_RECONFIG_FXMM_CELL_GROUP() {
  if (m_location_cell != nullptr) hssi_delete(m_location_cell);
  if (m_cdr_refclk_cell != nullptr) hssi_delete(m_cdr_refclk_cell);
  if (m_lc_refclk_cell != nullptr) hssi_delete(m_lc_refclk_cell);
  if (m_cgb_cell != nullptr) hssi_delete(m_cgb_cell);
}

// The group keeps its own CGB symbol because set_group_channel_index needs it to recognise CGB
// cells whose atom has been merged away.
void HSSI_RECONFIG_FXMM_CELL_GROUP::init_symbols(const HSSI_MODULE_SYMBOL_TABLE* symbol_table) {
  HSSI_ASSERT(symbol_table != 0);
  m_tx_cgb = symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB);
}

std::size_t HSSI_RECONFIG_FXMM_CELL_GROUP::get_location_atom_count() const {
  return m_location_cell != nullptr ? m_location_cell->get_atom_ids().size() : 0;
}

// A group without a location cell has a count of 0, so the assert rejects every index before the
// cell pointer is used.
uint64_t HSSI_RECONFIG_FXMM_CELL_GROUP::get_location_atom_id(std::size_t index) const {
  HSSI_ASSERT(index < get_location_atom_count());
  return m_location_cell->get_atom_ids()[index];
}

// Physical locations

void HSSI_RECONFIG_CONTROLLER_GROUP::map_physical_locations(const std::vector<std::pair<uint64_t, const std::vector<uint64_t>*>>& fxmm_decisions) {
  // Runs in two passes: first the merge decisions are applied to the interface ids, then channel
  // indices are computed for all groups. For example, if atom 10 is kept and 11 removed, the group
  // of 11 takes the physical interface id of the group of 10, and its fxmm atom id becomes 10.
  HSSI_RECONFIG_OP* reconfig_op = op();
  HSSI_ASSERT(reconfig_op->fxmm_merge_decisions() != 0);
  std::unordered_map<uint64_t, HSSI_RECONFIG_FXMM_CELL_GROUP*> fxmm_atom_id_to_fxmm_cell_group_hash;
  for (auto& [id, fxmm_cell_group] : m_fxmm_cell_groups) {
    HSSI_ASSERT(fxmm_cell_group != 0);
    // Keyed by the fxmm atom ids as they stand before any merge is applied. The ids on the groups
    // are rewritten below, but these keys stay, so later decisions can still find groups by their
    // former ids.
    fxmm_atom_id_to_fxmm_cell_group_hash[fxmm_cell_group->get_fxmm_atom_id()] = fxmm_cell_group;
  }
  for (const auto& [kept, removed_fxmm_id_vec] : fxmm_decisions) {
    const auto fxmm_to_fxmm_cell_group_hash_iter = fxmm_atom_id_to_fxmm_cell_group_hash.find(kept);
    HSSI_ASSERT(fxmm_to_fxmm_cell_group_hash_iter != fxmm_atom_id_to_fxmm_cell_group_hash.end());
    const HSSI_RECONFIG_FXMM_CELL_GROUP* master_fxmm_cell_group = fxmm_to_fxmm_cell_group_hash_iter->second;
    HSSI_ASSERT(master_fxmm_cell_group != 0);
    // Read from the kept group at the moment its decision is handled. If an earlier decision
    // already changed that group's id, the changed value is passed on.
    const uint64_t physical_interface_id = master_fxmm_cell_group->m_location_cell->m_physical_interface_id;
    HSSI_ASSERT(removed_fxmm_id_vec != 0);
    for (uint64_t removed : *removed_fxmm_id_vec) {
      const auto removed_iter = fxmm_atom_id_to_fxmm_cell_group_hash.find(removed);
      // A removed interface without a group in this controller is an internal error and is not
      // skipped, so the decisions passed in must concern this controller's own groups.
      if (removed_iter == fxmm_atom_id_to_fxmm_cell_group_hash.end()) {
        hssi_internal_error("fxmm_to_fxmm_cell_group_hash_iter != fxmm_atom_id_to_fxmm_cell_group_hash.end()", HSSI_SOURCE, __LINE__);
      }
      HSSI_RECONFIG_FXMM_CELL_GROUP* fxmm_cell_group = removed_iter->second;
      HSSI_ASSERT(fxmm_cell_group != 0);
      hssi_debug_printf(
          "HSSI_RECONFIG_OP: Controller id: %d: Setting physical interface id: %d on fxmm_cell_group id: %d (previous physical interface id "
          "was: %d)\n",
          static_cast<int>(m_id), static_cast<int>(physical_interface_id), static_cast<int>(fxmm_cell_group->get_id()),
          static_cast<int>(fxmm_cell_group->m_location_cell->m_physical_interface_id));
      fxmm_cell_group->m_location_cell->m_physical_interface_id = physical_interface_id;
      hssi_debug_printf("HSSI_RECONFIG_OP: Controller id: %d: Setting fxmm atom id: %d on fxmm_cell_group id: %d (previous fxmm atom id was: %d)\n",
                        static_cast<int>(m_id), static_cast<int>(kept), static_cast<int>(fxmm_cell_group->get_id()),
                        static_cast<int>(fxmm_cell_group->get_fxmm_atom_id()));
      // From here on the group refers to the surviving atom. This comes after the log call above,
      // which prints the previous id.
      fxmm_cell_group->set_fxmm_atom_id(kept);
    }
  }
  hssi_debug_printf("HSSI_RECONFIG_OP: Controller id: %d: Finished setting physical interface ids\n", static_cast<int>(m_id));
  for (auto& [id, fxmm_cell_group] : m_fxmm_cell_groups) {
    HSSI_ASSERT(fxmm_cell_group != 0);
    // The order of these two calls matters: the first stores the physical channel id in the
    // location cell, and the second reads it and writes it to the atoms.
    fxmm_cell_group->m_location_cell->find_physical_mapping();
    fxmm_cell_group->set_group_channel_index();
  }
  hssi_debug_printf("HSSI_RECONFIG_OP: Controller id: %d: Finished setting physical channel ids\n", static_cast<int>(m_id));
}

// Finds the IO pads placed below the cluster and takes the channel number of the first one,
// reduced to its position within a group of three. A pad with channel id 7 gives 1. Further pads
// in the same cluster are not looked at.
uint64_t HSSI_RECONFIG_LOCATION_CELL::channel_index_of_pad_below(const FPP_LOCATION* cluster) const {
  std::vector<FPP_LOCATION*> pad_location_list;
  cluster->get_descendants(m_io_pad, pad_location_list);
  HSSI_ASSERT(!pad_location_list.empty());
  const int pad_gid = pad_location_list.front()->payload();
  // The location's payload serves as the pad's global id, so a location without a legal id cannot
  // be resolved to a pad.
  HSSI_ASSERT(pad_gid != DEV_ILLEGAL_GLOBAL_ID);
  const DEV_PAD_INFO* pad_info = op()->get_pad_info();
  const DEV_PAD* pad = pad_info != nullptr ? pad_info->get_pad_by_global_id(pad_gid) : nullptr;
  HSSI_ASSERT(pad != 0);
  HSSI_ASSERT(pad->is_valid_int_enum(DEV_PAD_INT_HSSI_CHANNEL_ID));
  return static_cast<uint64_t>(pad->get_int_data(DEV_PAD_INT_HSSI_CHANNEL_ID) % 3);
}

// Computes one index per atom and requires them all to agree before storing it. Regular groups go
// from the buffer up to its channel cluster and down to a pad; CDR TX PLLs go through a CGB to
// reach such a cluster; the other types use a fixed index. The design must already be placed,
// since each atom's cell needs a location.
void HSSI_RECONFIG_LOCATION_CELL::find_physical_mapping() {
  const FPP_DESIGN* fpp_design = op()->get_fpp_design();
  HSSI_ASSERT(fpp_design != 0);
  const HSSI_RECONFIG_FXMM_CELL_GROUP_TYPE type = m_parent_fxmm_cell_group->get_type();
  int64_t physical_location_index = 0;
  bool first = true;
  for (uint64_t atom_id : m_atom_id_vec) {
    const FPP_CELL* fpp_cell = fpp_design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(atom_id));
    HSSI_ASSERT(fpp_cell != 0);
    const FPP_LOCATION* fpp_location = fpp_cell->location();
    HSSI_ASSERT(fpp_location != 0);
    int64_t current_physical_location_index = 0;
    if (type == HSSI_RECONFIG_FXMM_CELL_GROUP_REGULAR) {
      FPP_SYMBOL cluster_type;
      // The direction decides which kind of cluster to climb to. A regular group may hold only RX
      // and TX buffers here; a location of another type is an internal error.
      if (fpp_location->type() == m_rx_buf) {
        cluster_type = m_rx_channel_cluster;
      } else if (fpp_location->type() == m_tx_buf) {
        cluster_type = m_tx_channel_cluster;
      } else {
        hssi_internal_error("Unexpected location type!", HSSI_SOURCE, __LINE__);
      }
      const FPP_LOCATION* fpp_channel_cluster_location = fpp_location->parent(cluster_type);
      HSSI_ASSERT(fpp_channel_cluster_location != 0);
      current_physical_location_index = static_cast<int64_t>(channel_index_of_pad_below(fpp_channel_cluster_location));
    } else if (type == HSSI_RECONFIG_FXMM_CELL_GROUP_CDR_TX_PLL) {
      std::vector<FPP_LOCATION*> clusters;
      fpp_location->get_ancestors_with_type(m_cdr_pll_channel_cluster, clusters);
      // A PLL that does not sit under exactly one CDR PLL channel cluster gets index 1 without
      // looking at any pad.
      if (clusters.size() != 1) {
        current_physical_location_index = 1;
      } else {
        std::vector<FPP_LOCATION*> channel_cluster_locations;
        // The PLL's cluster is not itself the TX channel cluster, so the way to the pad is
        // indirect: down to its single CGB location, up to that CGB's TX channel cluster, then
        // down to the pad.
        clusters.front()->get_descendants(m_tx_cgb, channel_cluster_locations);
        HSSI_ASSERT(channel_cluster_locations.size() == 1);
        const FPP_LOCATION* temp_location = channel_cluster_locations.front();
        HSSI_ASSERT(temp_location != 0);
        // The vector is reused for the ancestor search, so it is emptied first; otherwise the CGB
        // location could still be counted in the size check below.
        channel_cluster_locations.clear();
        temp_location->get_ancestors_with_type(m_tx_channel_cluster, channel_cluster_locations);
        HSSI_ASSERT(channel_cluster_locations.size() == 1);
        current_physical_location_index = static_cast<int64_t>(channel_index_of_pad_below(channel_cluster_locations.front()));
      }
    } else {
      current_physical_location_index = hssi_reconfig_physical_location_index_of_type(type);
    }
    hssi_debug_printf("HSSI_RECONFIG_OP: fxmm cell group atom %d was assigned physical location index %d\n", static_cast<int>(atom_id),
                      static_cast<int>(current_physical_location_index));
    // Atoms of one group must share a physical channel, for instance an RX and a TX buffer both at
    // index 2. The first atom is exempt because the initial 0 is only a placeholder.
    if (!first) HSSI_ASSERT(current_physical_location_index == physical_location_index);
    physical_location_index = current_physical_location_index;
    first = false;
  }
  // The index must stay below the tag limit. It is checked while still signed, so that a negative
  // value cannot slip through as a large unsigned one.
  HSSI_ASSERT((physical_location_index >= 0) && (physical_location_index < static_cast<int64_t>(HSSI_RECONFIG_PHYSICAL_LOCATION_TAG_MAX)));
  m_physical_channel_id = static_cast<uint64_t>(physical_location_index);
}

// Writes the group's channel index onto netlist atoms and logs each write that set_int_data
// reports as done. It reads the physical channel id, so find_physical_mapping must have run on the
// location cell first.
void HSSI_RECONFIG_FXMM_CELL_GROUP::set_group_channel_index() {
  HSSI_RECONFIG_OP* reconfig_op = op();
  const CGA_INTERFACE* cga = cga_current_interface();
  const int c = static_cast<int>(m_location_cell->m_physical_channel_id);
  const FPP_DESIGN* fpp_design = reconfig_op->get_fpp_design();
  for (uint64_t a : m_location_cell->get_atom_ids()) {
    // An LC PLL is handled directly through its own atom, without visiting neighbouring cells in
    // the placed design.
    if (m_type == HSSI_RECONFIG_FXMM_CELL_GROUP_LC_PLL) {
      CDB_ATOM_NODE* atom = reconfig_op->atom_of(a);
      HSSI_ASSERT(atom != 0);
      if (cga->set_int_data(atom, k_fxmm_group_channel_index, c)) {
        hssi_debug_printf("HSSI_RECONFIG_OP: Set FXMM_GROUP_CHANNEL_INDEX on LC PLL atom (id: %d) to index: %d\n", static_cast<int>(a), c);
      }
      if (m_lc_refclk_cell != nullptr) {
        const std::size_t lc_refclk_cell_atom_size = m_lc_refclk_cell->get_atom_ids().size();
        HSSI_ASSERT(lc_refclk_cell_atom_size == 1);
        CDB_ATOM_NODE* mux = reconfig_op->atom_of(m_lc_refclk_cell->get_atom_ids().front());
        // The mux receives the constant 1 and not the PLL's own index, which is 3. A mux without
        // an atom is passed over silently.
        if (mux != nullptr && cga->set_int_data(mux, k_fxmm_group_channel_index, 1)) {
          hssi_debug_printf("HSSI_RECONFIG_OP: Set FXMM_GROUP_CHANNEL_INDEX on LC_REFCLK_SELECT_MUX_ atom (id: %d) to index: %d\n",
                            static_cast<int>(mux->get_id()), 1);
        }
      }
      continue;
    }
    const FPP_CELL* fpp_fxmm_cell_group = fpp_design != nullptr ? fpp_design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(a)) : nullptr;
    HSSI_ASSERT(fpp_fxmm_cell_group != 0);
    // Going up to the parent and visiting everything below it gives the same index to all atoms
    // placed in that parent cell, not just to the location atom.
    const FPP_CELL* fpp_parent_cell = fpp_fxmm_cell_group->parent();
    HSSI_ASSERT(fpp_parent_cell != 0);
    std::vector<FPP_CELL*> descendants;
    fpp_parent_cell->get_descendants(FPP_NULL, descendants);
    for (const FPP_CELL* fpp_cell : descendants) {
      HSSI_ASSERT(fpp_cell != 0);
      // Cells without a payload have no netlist atom behind them, so there is nothing to write to.
      if (fpp_cell->payload() == FPP_NO_PAYLOAD) continue;
      CDB_ATOM_NODE* atom = reconfig_op->atom_of(static_cast<uint64_t>(fpp_cell->payload()));
      if (atom == nullptr) {
        // Merged away: only a CGB's survivor is known; it takes the index.
        if (fpp_cell->type() != m_tx_cgb) continue;
        HSSI_ASSERT(reconfig_op->cgb_merge_decisions() != 0);
        // The payload still holds the id of the removed CGB, so the merge decisions are used to
        // find the atom that replaced it. The index is then written to that atom.
        atom = reconfig_op->kept_cgb_atom_of(static_cast<uint64_t>(fpp_cell->payload()));
        HSSI_ASSERT(atom != 0);
      }
      if (cga->set_int_data(atom, k_fxmm_group_channel_index, c)) {
        hssi_debug_printf("HSSI_RECONFIG_OP: Set FXMM_GROUP_CHANNEL_INDEX on atom (id: %d) to index: %d\n", static_cast<int>(atom->get_id()), c);
      }
    }
  }
}

// Selector cells

namespace {

// The last atom of the cell that passes `is_selector`; an internal error naming `none_text` when none.
template <class IS>
CDB_ATOM_NODE* selector_atom(const std::vector<uint64_t>& atoms, IS is_selector, const char* none_text) {
  CDB_ATOM_NODE* found = nullptr;
  for (uint64_t id : atoms) {
    CDB_ATOM_NODE* atom = op()->atom_of(id);
    HSSI_ASSERT(atom != 0);
    if (is_selector(atom)) found = atom;
  }
  if (found == nullptr) hssi_internal_error(none_text, HSSI_SOURCE, __LINE__);
  return found;
}

// Reads the five selector parameters of `atom` into physical indices. A parameter the atom does
// not hold reads as "no input" (`none_value`).
template <class CONVERT>
void read_selectors(const CDB_ATOM_NODE* atom, const int (&params)[5], int none_value, CONVERT convert, std::vector<uint64_t>* indices) {
  // Slots are assigned by position and not appended, so the vector must already hold at least five
  // entries.
  for (std::size_t k = 0; k < 5; ++k) {
    // Set afresh for each parameter, so one the atom does not hold cannot inherit the value read
    // before it. This default also goes through the conversion, which therefore has to accept it.
    int value = none_value;
    cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(params[k]), &value);
    (*indices)[k] = convert(value);
  }
}

// The caller's atom_line must end with an open "(id: ", because the id and the closing bracket are
// added here.
void dump_atoms(std::ostream& out, const char* cell_name, uint64_t id, const std::vector<uint64_t>& atoms, const char* atom_line) {
  out << "\n ------> " << cell_name << " cell (id: " << id << ")" << "\n       " << atoms.size() << " Atoms .. ";
  for (uint64_t a : atoms) out << atom_line << a << ")" << " Name: " << op()->atom_name(a);
}

// Prints one line per logical index, taken from the vector filled by find_physical_mapping, so a
// dump made earlier shows whatever the vector held then. In regtest mode each mapping is repeated
// in a tagged line that also names the selector atom.
template <class IS>
void dump_selector(std::ostream& out, bool regtest, const std::vector<uint64_t>& atoms, const std::vector<uint64_t>& indices, IS is_selector,
                   const char* second_text, const char* none_text, const char* map_name, const char* atom_text) {
  const CDB_ATOM_NODE* selector = nullptr;
  for (uint64_t a : atoms) {
    const CDB_ATOM_NODE* atom = op()->atom_of(a);
    // Unlike the mapping step, which asserts on a missing atom, the dump steps over it.
    if (atom == nullptr || !is_selector(atom)) continue;
    // A second matching atom is an error here, whereas selector_atom quietly takes the last one.
    if (selector != nullptr) hssi_internal_error(second_text, HSSI_SOURCE, __LINE__);
    selector = atom;
  }
  if (selector == nullptr) hssi_internal_error(none_text, HSSI_SOURCE, __LINE__);
  for (std::size_t k = 0; k < indices.size(); ++k) {
    out << "\n                   Logical index:" << k << " maps to Physical index:" << indices[k];
    if (regtest) {
      out << "\n\n" << "REGTEST_MODE" << " " << map_name << atom_text << op()->atom_name(selector->get_id()) << " Logical index:" << k
          << " maps to Physical index:" << indices[k] << "\n";
    }
  }
}

bool is_cdr_mux(const CDB_ATOM_NODE* atom) { return atom->is_hssi_pma_cdr_refclk_select_mux(); }
bool is_lc_mux(const CDB_ATOM_NODE* atom) { return atom->is_hssi_pma_lc_refclk_select_mux(); }
bool is_cgb(const CDB_ATOM_NODE* atom) { return atom->is_hssi_pma_tx_cgb(); }

}  // namespace

void HSSI_RECONFIG_CDR_REFCLK_CELL::find_physical_mapping() {
  const std::size_t num_mapping_enums = std::size(k_refclk_selector_params);
  // Ties the parameter list to the number of refclks supported, so changing one without the other
  // is noticed.
  HSSI_ASSERT(num_mapping_enums == NUM_CDR_REFCLKS_SUPPORTED);
  const CDB_ATOM_NODE* cdr_refclk_select_mux_atom = selector_atom(m_atom_id_vec, is_cdr_mux, "cdr_refclk_select_mux_atom != 0");
  read_selectors(cdr_refclk_select_mux_atom, k_refclk_selector_params, CDB_CDR_REFCLK_SELECT_NONE, get_physical_index_num_for_cdr_refclk_sel_enum,
                 &m_physical_index_vec);
}

// Reads the same parameter ids and uses the same default as the CDR version, but from the LC mux
// and with the LC conversion. The same raw value can therefore give a different index: 3 becomes
// 22 here and 24 there.
void HSSI_RECONFIG_LC_REFCLK_CELL::find_physical_mapping() {
  const std::size_t num_mapping_enums = std::size(k_refclk_selector_params);
  HSSI_ASSERT(num_mapping_enums == NUM_LC_REFCLKS_SUPPORTED);
  const CDB_ATOM_NODE* lc_refclk_select_mux_atom = selector_atom(m_atom_id_vec, is_lc_mux, "lc_refclk_select_mux_atom != 0");
  read_selectors(lc_refclk_select_mux_atom, k_refclk_selector_params, CDB_CDR_REFCLK_SELECT_NONE, get_physical_index_num_for_lc_refclk_sel_enum,
                 &m_physical_index_vec);
}

void HSSI_RECONFIG_CGB_CELL::find_physical_mapping() {
  const std::size_t num_mapping_enums = std::size(k_cgb_selector_params);
  HSSI_ASSERT(num_mapping_enums == NUM_CGB_INPUTS_SUPPORTED);
  const CDB_ATOM_NODE* cgb_atom = selector_atom(m_atom_id_vec, is_cgb, "cgb_atom != 0");
  read_selectors(cgb_atom, k_cgb_selector_params, CDB_TERMOLAV_CGB_X1_CLOCK_SOURCE_NONE,
                 [cgb_atom](int value) { return get_physical_index_num_for_x1_clock_sel_enum(cgb_atom, value); }, &m_physical_index_vec);
}

// Dumps

void HSSI_RECONFIG_LOCATION_CELL::dump(std::ostream& out, bool regtest) const {
  dump_atoms(out, "LOCATION", m_id, m_atom_id_vec, "\n              Location atom (id: ");
  if (regtest) {
    // For regtest, each buffer is traced through the netlist to its IO pad, so that the mapping
    // can be printed under the pad's name.
    for (uint64_t a : m_atom_id_vec) {
      const CDB_ATOM_NODE* atom = op()->atom_of(a);
      if (atom == nullptr) continue;
      const CDB_ATOM_NODE* io_pad_atom = nullptr;
      if (atom->get_default_dev_element() == DEV_ELEMENT_HSSI_PMA_RX_BUF) {
        const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(k_rx_buf_data_in);
        // The data input must be driven by a real signal: an unconnected or tied input leads to no
        // pad.
        if (iterm == nullptr || !(::cdb_is_connected(iterm) && !iterm->is_tied())) {
          hssi_internal_error("::cdb_is_connected(iterm) && !iterm->is_vcc_or_gnd()", HSSI_SOURCE, __LINE__);
        }
        // On the RX side the trace runs backwards, from the receiver's data input to the input
        // buffer that drives it, and from there to the pad.
        const CDB_ATOM_OTERM* oterm = iterm->get_source(CDB_TRAVERSE);
        HSSI_ASSERT(oterm != 0);
        HSSI_ASSERT(oterm->is_used_as(::DB_OPORT_BUFFER_OUT));
        const CDB_ATOM_NODE* io_buf_atom = oterm->get_atom();
        HSSI_ASSERT(io_buf_atom != 0);
        HSSI_ASSERT(io_buf_atom->is_io_ibuf());
        const CDB_ATOM_ITERM* pad_in = io_buf_atom->get_input_term_by_type(DB_IPORT_IO_IBUF_IN);
        oterm = pad_in != nullptr ? pad_in->get_source(CDB_TRAVERSE) : nullptr;
        HSSI_ASSERT(oterm != 0);
        HSSI_ASSERT(oterm->is_used_as(::DB_OPORT_PAD_OUT));
        io_pad_atom = oterm->get_atom();
      } else if (atom->get_default_dev_element() == DEV_ELEMENT_HSSI_PMA_TX_BUF) {
        // On the TX side the trace runs forwards, from the transmitter's output through the output
        // buffer to the pad.
        const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(k_tx_buf_data_out);
        HSSI_ASSERT(oterm != 0);
        // Following the first fanout is only meaningful if it is the only one, so both hops demand
        // exactly one load.
        HSSI_ASSERT(oterm->raw_iterm_fanout().size() == 1);
        const CDB_ATOM_ITERM* iterm = oterm->raw_iterm_fanout().front();
        HSSI_ASSERT(iterm->is_used_as(::DB_IPORT_BUFFER_IN));
        const CDB_ATOM_NODE* io_buf_atom = iterm->get_atom();
        HSSI_ASSERT(io_buf_atom->is_io_obuf());
        oterm = io_buf_atom->get_output_term_by_type(::DB_OPORT_BUFFER_OUT);
        HSSI_ASSERT(oterm != 0);
        HSSI_ASSERT(oterm->raw_iterm_fanout().size() == 1);
        iterm = oterm->raw_iterm_fanout().front();
        HSSI_ASSERT(iterm->is_used_as(::DB_IPORT_PAD_IN));
        io_pad_atom = iterm->get_atom();
      } else {
        // Atoms that are neither RX nor TX buffers, such as PLLs, get no regtest line; their group
        // still appears in the summary below.
        continue;
      }
      HSSI_ASSERT(io_pad_atom != 0);
      HSSI_ASSERT(io_pad_atom->is_io_pad());
      out << "\n\n" << "REGTEST_MODE" << " " << "LOCATION_MAP" << ": " << op()->atom_name(io_pad_atom->get_id()) << ", Logical interface (id: "
          << get_logical_interface_id() << ")" << ", Physical interface (id: " << m_physical_interface_id << ")" << ", Physical location (id: "
          << m_physical_channel_id << ")" << "\n";
    }
  }
  out << "\n       Logical interface (id: " << get_logical_interface_id() << ")" << "\n       Physical interface (id: " << m_physical_interface_id
      << ")" << "\n       Physical location (id: " << m_physical_channel_id << ")";
}

void HSSI_RECONFIG_CDR_REFCLK_CELL::dump(std::ostream& out, bool regtest) const {
  dump_atoms(out, "CDR_REFCLK", m_id, m_atom_id_vec, "\n             CDR_REFCLK SEL MUX atom (id: ");
  dump_selector(out, regtest, m_atom_id_vec, m_physical_index_vec, is_cdr_mux, "!found_cdr_refclk_select_mux_atom",
                "found_cdr_refclk_select_mux_atom", "CDR_REFCLK_MAP", ": CDR_REFCLK SEL MUX atom ");
}

void HSSI_RECONFIG_LC_REFCLK_CELL::dump(std::ostream& out, bool regtest) const {
  dump_atoms(out, "LC_REFCLK", m_id, m_atom_id_vec, "\n             LC_REFCLK SEL MUX atom (id: ");
  dump_selector(out, regtest, m_atom_id_vec, m_physical_index_vec, is_lc_mux, "!found_lc_refclk_select_mux_atom",
                "found_lc_refclk_select_mux_atom", "LC_REFCLK_MAP", ": LC_REFCLK SEL MUX atom ");
}

void HSSI_RECONFIG_CGB_CELL::dump(std::ostream& out, bool regtest) const {
  dump_atoms(out, "CGB", m_id, m_atom_id_vec, "\n             CGB atom (id: ");
  dump_selector(out, regtest, m_atom_id_vec, m_physical_index_vec, is_cgb, "!found_cgb_atom", "found_cgb_atom", "CGB_MAP", ": CGB atom ");
}

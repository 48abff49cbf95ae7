/*
 * Puts RX buffers and reference-clock dividers between I/O input buffers and the HSSI loads they
 * feed. Both steps of work() follow one pattern: list the input buffers, read the pad each is
 * assigned to, go through the buffer's loads, reuse the user's atom or create one, then move loads
 * to its output and tell the boundary port manager. Which loads call for an atom depends on the
 * ports its output can reach according to the device information. The free functions at the end
 * set up the loop-back from an RX buffer to a CDR PLL, using the flow's own atom utility.
 */
#include "periph/hssi/hssi_insert_atoms_op.h"

#include <algorithm>

#include "host/assign/dloc.h"
#include "host/assign/hdb.h"
#include "host/assign/zhd_root.h"
#include "host/base/cfg.h"
#include "host/base/fio.h"
#include "host/base/gen.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_dumper.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/cut_rw_hssi_pma_util.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_core_clock_op.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_insert_atoms_op"

namespace {

constexpr CDB_ATOM_TYPE ATOM_PMA_RX_BUF = static_cast<CDB_ATOM_TYPE>(161);
constexpr CDB_ATOM_TYPE ATOM_REFCLK_DIVIDER = static_cast<CDB_ATOM_TYPE>(172);
constexpr CDB_ATOM_TYPE ATOM_CDR_PLL = static_cast<CDB_ATOM_TYPE>(152);
constexpr DB_INPUT_PORT_TYPE IPORT_RX_BUF_TIED = static_cast<DB_INPUT_PORT_TYPE>(8491);
constexpr DB_INPUT_PORT_TYPE IPORT_CDR_RDLPBK = static_cast<DB_INPUT_PORT_TYPE>(8471);
constexpr DB_OUTPUT_PORT_TYPE OPORT_RX_BUF_RDLPBKP = static_cast<DB_OUTPUT_PORT_TYPE>(7764);
constexpr DB_OUTPUT_PORT_TYPE OPORT_CDR_PLL_INSERTED = static_cast<DB_OUTPUT_PORT_TYPE>(9463);
constexpr int PARAM_CDR_PLL_RDLPBK_MODE = 8612;
constexpr int PARAM_SILICON_REV = CUT_RW_HSSI_PARAM_SILICON_REV;
constexpr int PARAM_DIVIDER_CLK_DIVIDER = 8982;
constexpr int PARAM_DIVIDER_ENABLE_LVPECL = 8984;
constexpr int PARAM_DIVIDER_SEL_PLDCLK = 8987;
constexpr DEV_ELEMENT_ENUM ELEMENT_CORE_REGISTER = static_cast<DEV_ELEMENT_ENUM>(1338);

CGA_ENUM_DATA_ENUM enum_id(int id) { return static_cast<CGA_ENUM_DATA_ENUM>(id); }

bool option_rx_pin_as_refclk_supported() {
  static const bool on = cfg_is_on("hssi_rw_rx_pin_as_refclk_supported", true);
  return on;
}

// A null pad and a flag the pad does not define both read as false; validity is asked before the
// value.
bool pad_bool(const DEV_PAD* pad, int id) { return pad != nullptr && pad->is_valid_bool_enum(id) && pad->get_bool_data(id); }
bool is_dedicated_refclk_pad(const DEV_PAD* pad) {
  return pad_bool(pad, DEV_PAD_BOOL_REFCLK_CAPABLE) && pad_bool(pad, DEV_PAD_BOOL_DEDICATED_REFCLK);
}
bool is_xcvr_pin_not_dedicated_refclk(const DEV_PAD* pad) {
  // The first test also keeps null pads out: for a null pad the negated second test alone would be
  // true.
  return pad_bool(pad, DEV_PAD_BOOL_REFCLK_CAPABLE) && !pad_bool(pad, DEV_PAD_BOOL_DEDICATED_REFCLK);
}

// The silicon revision of the current part (0 without a specific part).
int silicon_rev() {
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device == nullptr || device->get_part_info() == nullptr || device->get_basic_info() == nullptr) return 0;
  const DEV_PART_ENUM part = device->get_part_info()->get_part();
  if (part <= DEV_PART_GENERIC) return 0;
  return CUT_RW_HSSI_PMA_UTIL::get_silicon_rev(DEV_PART_MANAGER::get_device_of(part));
}

AMM_ATOM_MOD_UTILITY* flow_amu() {
  AMM_ATOM_MOD_UTILITY* amu = PFLOW_ENV::get()->amu();
  HSSI_ASSERT(amu != NULL);
  return amu;
}

// Posts a message made by a factory and frees it.
void post(MSG_POST* msg) {
  msg->post();
  delete msg;
}

std::string atom_paths(const std::vector<CDB_ATOM_ITERM*>& iterms) {
  std::string s;
  for (const CDB_ATOM_ITERM* t : iterms) {
    const std::string& path = t->get_atom()->get_string_hpath();
    if (s.find(path) == std::string::npos) s += (s.empty() ? "" : ", ") + path;
  }
  return s;
}

}  // namespace

// bpm may be null, in which case source changes are not announced; the other pointers must be
// valid while work() runs.
HSSI_INSERT_ATOMS_OP::HSSI_INSERT_ATOMS_OP(HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, CDB_ATOM_NETLIST* netlist,
                                           AMM_ATOM_MOD_UTILITY* amu, BPM_BOUNDARY_PORT_MANAGER* bpm)
    : m_device_data(device_data), m_device_info(device_info), m_netlist(netlist), m_amu(amu), m_bpm(bpm) {}

bool HSSI_INSERT_ATOMS_OP::work() {
  GEN_PROFILER profiler("HSSI_INSERT_ATOMS_OP::work");
  bool result = true;
  // Each step stands left of &&, so it runs even after an earlier failure. RX buffers go first,
  // and the divider step then sees the loads that remain on the input buffers.
  if (option_rx_pin_as_refclk_supported()) result = insert_rx_pin_refclk_buffers() && result;
  result = insert_refclk_dividers() && result;
  return result;
}

bool HSSI_INSERT_ATOMS_OP::is_trivial_refclk_divider(const CDB_ATOM_NODE* atom) const {
  for (int id : {PARAM_DIVIDER_CLK_DIVIDER, PARAM_DIVIDER_ENABLE_LVPECL, PARAM_DIVIDER_SEL_PLDCLK}) {
    int value = 0;
    cga_current_interface()->get_enum_data(atom, enum_id(id), &value);
    if (value != 0) return false;
  }
  return true;
}

std::vector<CDB_ATOM_NODE*> HSSI_INSERT_ATOMS_OP::collect_input_buffers() const {
  std::vector<CDB_ATOM_NODE*> buffers;
  // The list is complete before the callers begin to insert atoms, so their edits do not change
  // the sequence they are walking through.
  hssi_for_each_atom(m_netlist, [&](CDB_ATOM_NODE* atom) {
    if (atom->is_io_ibuf()) buffers.push_back(atom);
  });
  return buffers;
}

// Follows the buffer to its pad atom, then that atom's location assignment to a gid and on to the
// device pad. A missing link gives null: no pad atom, no assignment, no part or pad data, or text
// that cannot be translated. The callers thus treat an unplaced pin like one without special pad
// flags.
const DEV_PAD* HSSI_INSERT_ATOMS_OP::find_assigned_pad(const CDB_ATOM_NODE* buffer, bool positive) const {
  const CDB_ATOM_NODE* pad_atom = CUT_ATOM_IO::get_pad_from_buffer(buffer, positive);
  if (pad_atom == nullptr) return nullptr;
  const HDB_OPTION* option = HDB_LOCATION_OPTION::get_option(pad_atom->get_instance_name());
  if (option == nullptr) return nullptr;
  const std::string location = HDB_LOCATION_OPTION::create_asgn_string(HDB_LOCATION_OPTION::get_value(option));
  const DEV_DEVICE* device = m_device_info->get_device();
  if (device == nullptr || device->get_part_info() == nullptr || device->get_pad_info() == nullptr) return nullptr;
  DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
  int gid = -1;
  if (!dloc_get_translator(device->get_part_info()->get_part())->parse(location, &element, &gid) || element == DEV_ELEMENT_INVALID) {
    return nullptr;
  }
  return device->get_pad_info()->get_pad_by_global_id(gid);
}

void HSSI_INSERT_ATOMS_OP::collect_destination_iports(PORT_SET* dst_iport_set, ZSYM_SCOPED_SYMBOL oport, uint16_t index,
                                                      DEV_ELEMENT_ENUM element) const {
  HSSI_ASSERT(dst_iport_set != NULL);
  // Cleared first, so a lookup without a result leaves an empty set, and needs_insertion then says
  // no for each load.
  dst_iport_set->clear();
  const HSSI_DEVICE_INFO::IPORT_SET* found =
      m_device_info->find_oport_dst_iport_set({element, DBS_TRANSLATOR::get_output_port_type_by_symbol(oport), index});
  if (found == nullptr) return;
  PORT_SET local;
  for (const HINF_ELEMENT_IPORT_INFO& port : *found) {
    // Test atoms are dropped before the rotated ports are added, so that their ports are not used
    // as a start for rotation.
    if (port.element != DEV_ELEMENT_TEST_ATOM) local.insert(port);
  }
  m_device_data->add_rotated_iports(dst_iport_set, local);
}

bool HSSI_INSERT_ATOMS_OP::needs_insertion(const CDB_ATOM_ITERM* iterm, const PORT_SET& destinations) const {
  // A load needs the inserted atom if it passes three tests: its global type is none or regional,
  // its element lies in the HSSI section, and its port is in the set the atom's output can reach.
  // The lookup uses element, port and index together, so index 1 does not match an entry for index
  // 0.
  const CDB_ATOM_ITERM_GLOBAL_TYPE_ENUM global = iterm->get_global();
  if (global != CDB_ITERM_GLOBAL_NONE && global != CDB_ITERM_GLOBAL_REGIONAL) return false;
  const DEV_ELEMENT_ENUM element = iterm->get_atom()->get_default_dev_element();
  if (!m_device_info->is_element_in_section(element, HINF_DEVICE_SECTION_HSSI)) return false;
  return destinations.count({element, iterm->get_any_usage_as(), iterm->get_literal_index()}) != 0;
}

CDB_ATOM_OTERM* HSSI_INSERT_ATOMS_OP::output_of(CDB_ATOM_NODE* atom, bool user_atom, ZSYM_SCOPED_SYMBOL oport, uint16_t index) {
  // An inserted atom without the output gives null here, which the caller's assertion catches; a
  // missing output is made just for a user's atom.
  if (atom == nullptr) return nullptr;
  const DB_OUTPUT_PORT_TYPE type = hssi_get_output_port_type(oport);
  CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(type, index);
  // A user's atom may not use the output yet.
  if (oterm == nullptr && user_atom) oterm = m_amu->create_oterm(atom, type, index);
  return oterm;
}

// ---------------------------------------------------------------------------------------------
// RX buffers for RX pins used as reference clocks

bool HSSI_INSERT_ATOMS_OP::insert_rx_pin_refclk_buffers() {
  // An input buffer qualifies when its pin can serve as a reference clock but is not a dedicated
  // one, and a load found on it is of a listed element at a port the RX buffer's output can reach.
  bool result = true;
  const ZSYM_SCOPED_SYMBOL rx_out = m_device_data->get_rx_buf_oport().symbol;
  const uint16_t rx_out_index = m_device_data->get_rx_buf_oport().index;
  const DB_INPUT_PORT_TYPE rx_in = m_device_data->get_rx_buf_iport().port_type;
  const uint16_t rx_in_index = m_device_data->get_rx_buf_iport().index;
  const std::vector<DEV_ELEMENT_ENUM>& rx_pin_elements = m_device_data->get_rx_pin_refclk_elements();
  PORT_SET destinations;
  collect_destination_iports(&destinations, rx_out, rx_out_index, DEV_ELEMENT_HSSI_PMA_RX_BUF);

  for (CDB_ATOM_NODE* buffer : collect_input_buffers()) {
    CDB_ATOM_OTERM* buffer_out = buffer->get_output_term_by_type(DB_OPORT_BUFFER_OUT, 0);
    if (buffer_out == nullptr) continue;
    const DEV_PAD* pad = find_assigned_pad(buffer, true);
    // The negative side is a fallback, looked at just when the positive side has no pad;
    // insert_refclk_dividers accepts a dedicated pad on either side.
    if (pad == nullptr) pad = find_assigned_pad(buffer, false);
    if (!is_xcvr_pin_not_dedicated_refclk(pad)) continue;

    CDB_ATOM_NODE* rx_buf = nullptr;
    std::vector<CDB_ATOM_ITERM*> moved;
    bool needed = false;
    for (CDB_ATOM_ITERM* iterm : buffer_out->iterm_fanout(CDB_TRAVERSE)) {
      CDB_ATOM_NODE* load = iterm->get_atom();
      if (load->get_default_dev_element() == DEV_ELEMENT_HSSI_PMA_RX_BUF && iterm->is_used_as(rx_in) &&
          iterm->get_literal_index() == rx_in_index) {
        rx_buf = load;
        break;
      }
      moved.push_back(iterm);
      if (std::find(rx_pin_elements.begin(), rx_pin_elements.end(), load->get_default_dev_element()) != rx_pin_elements.end() &&
          needs_insertion(iterm, destinations)) {
        needed = true;
      }
    }
    if (!needed) continue;
    const bool user_rx_buf = rx_buf != nullptr;
    // moved was filled before this call. The insertion adds the new atom's input to the same
    // fan-out, and moving that input too would connect the RX buffer to its own output.
    if (!user_rx_buf) rx_buf = insert_rx_buffer(buffer_out);
    CDB_ATOM_OTERM* pma_rx_buf_oterm = output_of(rx_buf, user_rx_buf, rx_out, rx_out_index);
    HSSI_ASSERT(pma_rx_buf_oterm != NULL);
    if (moved.empty()) continue;
    for (CDB_ATOM_ITERM* iterm : moved) {
      result = m_amu->disconnect(iterm) && result;
      result = m_amu->connect(pma_rx_buf_oterm, iterm) && result;
    }
    if (m_bpm != nullptr) m_bpm->notify_source_replaced(buffer_out, pma_rx_buf_oterm);
  }
  return result;
}

CDB_ATOM_NODE* HSSI_INSERT_ATOMS_OP::insert_rx_buffer(CDB_ATOM_OTERM* src_oterm) {
  // create_atom is given the output's type but no index, so the output must be at index 0.
  if (m_device_data->get_rx_buf_oport().index != 0) {
    hssi_internal_error("Need to update AMM_ATOM_MOD_UTILITY::create_atom() to handle the case where the port index is not zero",
                        HSSI_SOURCE, __LINE__);
  }
  HSSI_ASSERT(src_oterm != NULL);
  CDB_ATOM_NODE* rx_buf = m_amu->create_atom(ATOM_PMA_RX_BUF, hssi_get_output_port_type(m_device_data->get_rx_buf_oport().symbol),
                                             src_oterm->get_atom(), "_PMA_RX_BUF_RARP_FITTER_INSERTED");
  if (rx_buf == nullptr) return nullptr;
  m_amu->connect(src_oterm, rx_buf, m_device_data->get_rx_buf_iport().port_type, m_device_data->get_rx_buf_iport().index);
  m_amu->tie(m_amu->get_or_create_iterm(rx_buf, IPORT_RX_BUF_TIED, 0), CDB_ITERM_TIE_GND);
  // Each pair is a parameter number and its value. A user's own RX buffer does not pass through
  // here and keeps its settings.
  for (const auto& [id, value] : {std::pair{8756, 1}, {8766, 6}, {8763, 0}, {8802, 6}, {8804, 0}, {8789, 1}, {8755, 0}}) {
    m_amu->set_enum_data(rx_buf, enum_id(id), value);
  }
  const std::string bits_text = "8'b00001000";
  ZTL_BOOL_VECTOR bits;
  // The literal has 11 characters; taking the last 8 drops the width prefix 8'b and leaves
  // 00001000.
  bits = bits_text.substr(bits_text.size() - 8).c_str();
  m_amu->set_bits_data(rx_buf, static_cast<CGA_BITS_DATA_ENUM>(2920), bits);
  m_amu->set_enum_data(rx_buf, enum_id(8764), 0);
  m_amu->set_enum_data(rx_buf, enum_id(PARAM_SILICON_REV), silicon_rev());
  return rx_buf;
}

// ---------------------------------------------------------------------------------------------
// Reference-clock dividers

bool HSSI_INSERT_ATOMS_OP::insert_refclk_dividers() {
  // A buffer is skipped when its pad is not dedicated and no load calls for a divider. It is
  // reported, and its loads stay, when the divider lies in another netlist or has settings that
  // keep loads from moving behind it. Otherwise its loads move. A report makes the result false,
  // but the loop goes on to the next buffer.
  bool result = true;
  const ZSYM_SCOPED_SYMBOL div_out = m_device_data->get_refclk_divider_clock_oport().symbol;
  const uint16_t div_out_index = m_device_data->get_refclk_divider_clock_oport().index;
  const DB_INPUT_PORT_TYPE div_in = m_device_data->get_refclk_divider_refclk_iport().port_type;
  const uint16_t div_in_index = m_device_data->get_refclk_divider_refclk_iport().index;
  const std::vector<DEV_ELEMENT_ENUM>& no_divider = m_device_data->get_no_refclk_divider_elements();
  PORT_SET destinations;
  collect_destination_iports(&destinations, div_out, div_out_index, DEV_ELEMENT_HSSI_REFCLK_DIVIDER);

  for (CDB_ATOM_NODE* buffer : collect_input_buffers()) {
    CDB_ATOM_OTERM* buffer_out = buffer->get_output_term_by_type(DB_OPORT_BUFFER_OUT, 0);
    if (buffer_out == nullptr) continue;
    // A dedicated pad on either side forces a divider even for a buffer without loads; an
    // unassigned pad does not.
    const bool forced = is_dedicated_refclk_pad(find_assigned_pad(buffer, true)) || is_dedicated_refclk_pad(find_assigned_pad(buffer, false));

    CDB_ATOM_NODE* divider = nullptr;
    std::vector<CDB_ATOM_ITERM*> moved;
    bool needed = false;
    for (CDB_ATOM_ITERM* iterm : buffer_out->iterm_fanout(CDB_TRAVERSE)) {
      CDB_ATOM_NODE* load = iterm->get_atom();
      if (load->get_default_dev_element() == DEV_ELEMENT_HSSI_REFCLK_DIVIDER && iterm->is_used_as(div_in) &&
          iterm->get_literal_index() == div_in_index) {
        divider = load;
        // A divider already present counts as needed, so the checks below also run on the user's
        // own. It is left out of moved, as moving it would connect it to its own output.
        needed = true;
        continue;
      }
      moved.push_back(iterm);
      // The list works the other way round from the RX pin step: there an element must be listed
      // to count, here a listed element does not count. Such a load is still in moved and goes
      // along if the divider is needed for another reason.
      if (std::find(no_divider.begin(), no_divider.end(), load->get_default_dev_element()) == no_divider.end() &&
          needs_insertion(iterm, destinations)) {
        needed = true;
      }
    }
    if (!forced && !needed) continue;
    const bool user_divider = divider != nullptr;
    if (!user_divider) divider = insert_refclk_divider(buffer_out);
    CDB_ATOM_OTERM* refclk_divider_oterm = output_of(divider, user_divider, div_out, div_out_index);
    HSSI_ASSERT(refclk_divider_oterm != NULL);
    // Runs before the move, so it judges the loads the divider already has and not those about to
    // arrive.
    result = check_mixed_fanout(refclk_divider_oterm, buffer) && result;
    if (divider->get_netlist() != buffer->get_netlist()) {
      // A divider of the user's in another partition than its buffer: the user's design, not an
      // internal fault.
      hssi_debug_printf("The HSSI refclk divider %s and its input buffer %s lie in different partitions",
                        divider->get_string_hpath().c_str(), buffer->get_string_hpath().c_str());
      post(hssi_make_msg_zic_cannot_merge_across_partitions());
      result = false;
      continue;
    }
    if (moved.empty()) continue;
    // Loads may go behind the divider only if its three settings are 0, as it would otherwise
    // alter what they receive. If not, they stay on the input buffer and the message lists their
    // paths.
    if (!is_trivial_refclk_divider(divider)) {
      hssi_debug_printf(
          "The input buffer %s (atom id %d) drives both a HSSI refclk divider and other logic, but the HSSI refclk divider implements "
          "non-trivial logic",
          buffer->get_string_hpath().c_str(), static_cast<int>(buffer->get_id()));
      post(hssi_make_msg_hssi_ref_clk_div_mixed_fanout(buffer->get_string_hpath(), atom_paths(moved)));
      result = false;
      continue;
    }
    move_fanouts(moved, buffer_out, refclk_divider_oterm);
  }
  return result;
}

CDB_ATOM_NODE* HSSI_INSERT_ATOMS_OP::insert_refclk_divider(CDB_ATOM_OTERM* src_oterm) {
  if (m_device_data->get_refclk_divider_clock_oport().index != 0) {
    hssi_internal_error("Need to update AMM_ATOM_MOD_UTILITY::create_atom() to handle the case where the port index is not zero",
                        HSSI_SOURCE, __LINE__);
  }
  HSSI_ASSERT(src_oterm != NULL);
  CDB_ATOM_NODE* divider = m_amu->create_atom(ATOM_REFCLK_DIVIDER, hssi_get_output_port_type(m_device_data->get_refclk_divider_clock_oport().symbol),
                                              src_oterm->get_atom(), "FITTER_INSERTED");
  if (divider == nullptr) return nullptr;
  const HINF_IPORT_INFO divider_in = m_device_data->get_refclk_divider_refclk_iport();
  m_amu->connect(src_oterm, divider, divider_in.port_type, divider_in.index);
  return divider;
}

bool HSSI_INSERT_ATOMS_OP::check_mixed_fanout(const CDB_ATOM_OTERM* divider_oterm, const CDB_ATOM_NODE* buffer) const {
  bool ok = true;
  // Looks for core registers that the divider feeds at DB_IPORT_CORE_REG_IN. Each one gets its own
  // message, as the loop does not stop at the first.
  for (const CDB_ATOM_ITERM* iterm : divider_oterm->iterm_fanout(CDB_TRAVERSE)) {
    const CDB_ATOM_NODE* load = iterm->get_atom();
    if (load->get_default_dev_element() == ELEMENT_CORE_REGISTER && iterm->is_used_as(DB_IPORT_CORE_REG_IN)) {
      post(hssi_make_msg_hssi_ref_clk_div_mixed_fanout(buffer->get_string_hpath(), load->get_string_hpath()));
      ok = false;
    }
  }
  return ok;
}

void HSSI_INSERT_ATOMS_OP::move_fanouts(const std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* old_src_oterm,
                                        CDB_ATOM_OTERM* new_src_oterm) {
  // In ZHD mode the loads go over in one call. Otherwise they are connected one at a time, and the
  // assertion requires that each is still driven by the old source, so a list that other edits
  // have made stale is caught.
  if (ZHD_ROOT::get()->is_zhd_mode()) {
    m_amu->move_fanouts(iterms, new_src_oterm);
  } else {
    for (CDB_ATOM_ITERM* dst_iterm : iterms) {
      // The terms come from the buffer's fan-out through hierarchy ports.
      HSSI_ASSERT(dst_iterm->get_source(CDB_TRAVERSE) == old_src_oterm);
      m_amu->connect(new_src_oterm, dst_iterm);
    }
  }
  if (m_bpm != nullptr) m_bpm->notify_source_replaced(old_src_oterm, new_src_oterm);
}

// ---------------------------------------------------------------------------------------------
// Free operations

namespace {

// The RX buffer's loop-back output (made when missing) into the CDR PLL's input 8471.
bool connect_rdlpbkp(AMM_ATOM_MOD_UTILITY* amu, CDB_ATOM_NODE* pma_rx_buf, CDB_ATOM_NODE* cdr_pll) {
  CDB_ATOM_OTERM* rdlpbkp = pma_rx_buf->get_output_term_by_type(OPORT_RX_BUF_RDLPBKP, 0);
  if (rdlpbkp == nullptr) rdlpbkp = amu->create_oterm(pma_rx_buf, OPORT_RX_BUF_RDLPBKP, 0, "_RDLPBKP");
  if (rdlpbkp == nullptr) hssi_internal_error("Failed to create oterm RDLPBKP in inserted PMA_RX_BUF", HSSI_SOURCE, __LINE__);
  return amu->connect(rdlpbkp, cdr_pll, IPORT_CDR_RDLPBK, 0);
}

}  // namespace

bool hssi_get_or_create_rdlpbkp_oterm(CDB_ATOM_NODE* pma_rx_buf, CDB_ATOM_NODE* cdr_pll) {
  AMM_ATOM_MOD_UTILITY* amu = flow_amu();
  // insert_rarp_cdr_pll gives its new PLL the same value 2, so an existing and an inserted PLL end
  // up in the same mode. The return value reports the connection alone.
  amu->set_enum_data(cdr_pll, enum_id(PARAM_CDR_PLL_RDLPBK_MODE), 2);
  return connect_rdlpbkp(amu, pma_rx_buf, cdr_pll);
}

// Builds the CDR PLL for an RX buffer that has none to connect to: creates the atom, writes its
// parameters, then wires the loop-back through the same helper as
// hssi_get_or_create_rdlpbkp_oterm.
void insert_rarp_cdr_pll(CDB_ATOM_NODE* pma_rx_buf) {
  AMM_ATOM_MOD_UTILITY* amu = flow_amu();
  CDB_ATOM_NODE* cdr_pll = amu->create_atom(ATOM_CDR_PLL, OPORT_CDR_PLL_INSERTED, pma_rx_buf, "_PMA_CDR_PLL_RARP_FITTER_INSERTED");
  HSSI_ASSERT(cdr_pll != NULL);
  amu->set_enum_data(cdr_pll, enum_id(PARAM_CDR_PLL_RDLPBK_MODE), 2);
  for (const auto& [id, value] : {std::pair{476, 0}, {475, 0}, {473, 8}}) amu->set_int_data(cdr_pll, static_cast<CGA_INT_DATA_ENUM>(id), value);
  for (const auto& [id, value] : {std::pair{828, false}, {832, false}, {833, true}}) {
    amu->set_bool_data(cdr_pll, static_cast<CGA_BOOL_DATA_ENUM>(id), value);
  }
  for (const auto& [id, value] : {std::pair{8599, 0}, {8617, 6}, {8624, 0}, {8607, 2}, {8595, 1}}) amu->set_enum_data(cdr_pll, enum_id(id), value);
  amu->set_enum_data(cdr_pll, enum_id(PARAM_SILICON_REV), silicon_rev());
  ZTL_BOOL_VECTOR zeros;
  zeros = "00000";
  for (int id : {2884, 2885, 2887}) amu->set_bits_data(cdr_pll, static_cast<CGA_BITS_DATA_ENUM>(id), zeros);
  connect_rdlpbkp(amu, pma_rx_buf, cdr_pll);
  // Comes last, so the dump shows the atom with its parameters and connection. The file name is
  // fixed, so PLLs inserted in one project share one path.
  if (cfg_is_on("hssi_insert_atoms_rarp_atom_dump", false)) {
    hssi_debug_printf("Dumping atom details for RARP inserted atom");
    FIO_PATH path = gen_get_project_dir_path();
    path.set_base_name("rarp_atom");
    path.set_extension("atom_dump");
    CUT_ATOM_DUMPER(PFLOW_ENV::get()->chip_db_entry()).dump_atom(cdr_pll, path.get_full_path());
  }
}

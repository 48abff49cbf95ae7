/*
 * Brings one divider parameter into line with the placed netlist's fan-out.
 * post_process_legal_placement takes the core-clock output port from the device data, finds that
 * output term on each divider cell's atom and asks is_core_clock_used about it, then compares the
 * answer, as 1 or 0, with the stored setting. Cells without an atom or without that term keep what
 * they have. The device and design pointers come from the feature context, which must be written
 * before the step runs.
 */
#include "periph/hssi/hssi_rw_fpp_core_clock.h"

#include <vector>

#include "host/device/dbs_translator.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"

#define HSSI_SOURCE "periph/hssi/hssi_rw_fpp_core_clock"

namespace {

// CGA_ENUM_PM_LVPECL_CORE_CLK_LVPECL: 1 when the divider's core-clock path is in use.
constexpr auto k_core_clock_parameter = static_cast<CGA_ENUM_DATA_ENUM>(8983);

}  // namespace

bool HSSI_RW_FPP_CORE_CLOCK::post_process_legal_placement() {
  const FPP_SYMBOL type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_REFCLK_DIVIDER);
  if (!type) return true;
  const HINF_OPORT_INFO port = m_device_data->get_lvpecl_core_clock_oport();
  const DB_OUTPUT_PORT_TYPE port_type = DBS_TRANSLATOR::get_output_port_type_by_symbol(port.symbol);
  CGA_INTERFACE* cga = cga_current_interface();
  for (FPP_CELL* cell : m_fpp_design->get_cells(type)) {
    CDB_ATOM_NODE* atom = get_atom_of_cell(cell);
    if (atom == nullptr) continue;
    const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(port_type, port.index);
    if (oterm == nullptr) continue;
    const int used = is_core_clock_used(oterm) ? 1 : 0;
    int current = 0;
    // A matching setting is skipped before the modifiable test, so a preserved atom reaches the
    // error only on a mismatch or an unreadable setting. With 0 stored and a fan-out that answers
    // 1, a modifiable atom gets 1.
    if (cga->get_enum_data(atom, k_core_clock_parameter, &current) && current == used) continue;
    if (!atom->is_modifiable()) {
      hssi_internal_error("Unable to set CGA_ENUM_PM_LVPECL_CORE_CLK_LVPECL parameter in ZHD mode and the saved setting is incorrect.",
                          HSSI_SOURCE, __LINE__);
    }
    cga->set_enum_data(atom, k_core_clock_parameter, used);
  }
  return true;
}

bool HSSI_RW_FPP_CORE_CLOCK::is_core_clock_used(const CDB_ATOM_OTERM* oterm) const {
  const CDB_ATOM_NODE* atom = oterm->get_atom();
  const HINF_ELEMENT_OPORT_INFO key = {atom->get_default_dev_element(), oterm->get_any_usage_as(), oterm->get_literal_index()};
  const HSSI_DEVICE_INFO::IPORT_SET* expected = m_device_info->find_oport_dst_iport_set(key);
  for (const CDB_ATOM_ITERM* iterm : oterm->iterm_fanout(CDB_TRAVERSE)) {
    // Inside the loop, a missing destination set makes the first load count as core use, while an
    // output with no fan-out still answers false.
    if (expected == nullptr) return true;
    const DEV_ELEMENT_ENUM element = iterm->get_atom()->get_default_dev_element();
    const HINF_ELEMENT_IPORT_INFO load = {element, iterm->get_any_usage_as(), iterm->get_literal_index()};
    if (expected->count(load) == 0 || !m_device_info->is_element_in_section(element, HINF_DEVICE_SECTION_HSSI)) return true;
  }
  return false;
}

#include "host/devices/rw_post_placement.h"

#include "host/devices/rw_numbers.h"

namespace {

struct SELECTOR {
  DEV_ELEMENT_ENUM element;
  int parameter;
  std::vector<std::pair<int, int>> port_values;  // (input port type, select value), in group order
};

}  // namespace

void rw_fill_post_placement_tables(HINF_DEVICE_DATA* data) {
  data->set_lvpecl_core_clock_oport({DBS_TRANSLATOR::get_oport_symbol_by_type(DB_OPORT_REFCLKOUT), 0});
  const SELECTOR selectors[] = {
      {DEV_ELEMENT_HSSI_PMA_TX_CGB, 8951, {{6801, 0}, {6799, 1}, {9605, 2}, {6813, 3}}},
      {rw::E_CDR_PLL, 8612, {{rw::IPORT_CDR_REFCLK, 1}, {rw::IPORT_CDR_RDLPBKP, 2}}},
      {rw::E_MASTER_CGB, 8679, {{rw::IPORT_MCGB_CLK, 0}}},
  };
  // The CMU fractional PLL's parameters that name an output: per output k its counter (integer
  // 9100 + k), its frequency (time 9120 + k), whether it is on (truth value 9130 + k) and its
  // phase pattern (bits 9140 + k), and the output that feeds the PLL back (enumeration 9110, an
  // output index).
  for (HINF_OPORT_ROTATION_INFO& group : data->oport_rotation_infos()) {
    if (group.m_oports.empty() || group.m_oports.front().element != DEV_ELEMENT_CMU_FPLL) continue;
    group.m_parameters = {{7, "9100", "1"}, {22, "9120", "1"}, {1, "9130", "1"}, {0, "9140", "1"}, {2, "9110", ""}};
  }
  for (const SELECTOR& selector : selectors) {
    for (HINF_IPORT_ROTATION_INFO& group : data->iport_rotation_infos()) {
      if (group.element != selector.element) continue;
      group.select_parameter = selector.parameter;
      group.select_values.clear();
      for (const HINF_ROTATED_IPORT& port : group.iports) {
        int value = -1;
        for (const auto& [type, select] : selector.port_values) {
          if (type == port.port_type) value = select;
        }
        group.select_values.push_back(value);
      }
    }
  }
}

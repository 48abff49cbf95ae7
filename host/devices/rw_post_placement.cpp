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

/*
 * Builds the placer's device model and design model for the transceivers in two separate passes,
 * each wiring a builder to an adapter that writes into the placement framework's objects. The same
 * device data, device info and option flag feed both passes. The design pass then works on its own
 * result: it relaxes the I/O cells that ended up inside transceiver clusters and lets a final
 * check of the transmit channels decide the answer.
 */
#include "periph/hssi/hssi_fpp_basic_model.h"

#include "host/base/cfg.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_design_builder.h"
#include "periph/hssi/hssi_device_builder.h"
#include "periph/hssi/hssi_device_data_checker.h"
#include "periph/hssi/hssi_fpp_design_builder_if.h"
#include "periph/hssi/hssi_fpp_device_builder_if.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_fpp_basic_model"

HSSI_FPP_BASIC_MODEL::HSSI_FPP_BASIC_MODEL() : m_use_common_hssi_to_pld_in(cfg_is_on("hssi_use_common_hssi_to_pld_in", false)) {}

bool HSSI_FPP_BASIC_MODEL::create_device() {
  // A failed check prints its report to the debug output; the model is built all the same.
  HSSI_DEVICE_DATA_CHECKER checker(m_device_data, m_device_info);
  checker.run();

  // The builder and its adapter live for this call (on the stack, so that an internal error
  // thrown inside the build frees them).
  HSSI_FPP_DEVICE_BUILDER_IF adapter(m_device_data, m_device_info, m_module, m_module->get_common_symbols(), m_fpp_device, true, true, true);
  // The builder is given the adapter's address, so the adapter is declared first and destroyed
  // last.
  HSSI_DEVICE_BUILDER builder(m_device_data, m_device_info, &adapter, m_use_common_hssi_to_pld_in);
  builder.build();
  return true;
}

bool HSSI_FPP_BASIC_MODEL::create_design() {
  HSSI_FPP_DESIGN_BUILDER_IF adapter(m_module, m_module->get_common_symbols(), m_fpp_design, nullptr, true);
  HSSI_DESIGN_BUILDER builder(m_env->netlist(), m_device_data, m_device_info, &adapter, m_module, true, m_use_common_hssi_to_pld_in);
  builder.build();
  // Has to follow the build, because it searches the finished cells and their cluster ancestors.
  remove_gpio_requirement_from_hssi_pads();
  return hssi_check_tx_channels_have_cgb(m_fpp_design, m_symbol_table->lookup(HINF_CLUSTER_TYPE_TX_CHANNEL),
                                         m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_CGB), m_symbol_table->lookup(DEV_ELEMENT_HSSI_PMA_TX_SER));
}

bool HSSI_FPP_BASIC_MODEL::remove_gpio_requirement_from_hssi_pads() {
  HSSI_ASSERT(m_fpp_design != NULL);
  const HSSI_FPP_COMMON_SYMBOLS* symbols = m_module->get_common_symbols();
  const FPP_SYMBOL io_cluster = symbols->IO_CLUSTER;
  const FPP_SYMBOL gpio = symbols->GPIO;
  const FPP_SYMBOL io_function = symbols->IO_FUNCTION;
  // The cluster kinds' symbols, once: the walk below asks each cell about every kind.
  std::vector<FPP_SYMBOL> cluster_types;
  for (const HINF_CLUSTER_INFO& info : m_device_data->get_cluster_infos()) cluster_types.push_back(m_symbol_table->lookup(info.type));

  for (FPP_CELL* cell : m_fpp_design->get_cells(io_cluster)) {
    if (!cell->has_requirement(gpio, FPP_SYMBOL::NULL_VALUE)) continue;
    bool in_hssi_cluster = false;
    for (FPP_SYMBOL type : cluster_types) {
      // The null test passes over a cluster kind for which the lookup gave no symbol. One matching
      // ancestor is enough, so the search stops there.
      if (type && cell->ancestor(type) != nullptr) {
        in_hssi_cluster = true;
        break;
      }
    }
    if (!in_hssi_cluster) continue;
    cell->remove_requirement(FPP_REQUIREMENT(gpio, FPP_SYMBOL::NULL_VALUE, 1, 0));
    // Tested on its own, since a cell may carry the first requirement without this one.
    if (cell->has_requirement(io_function, gpio)) cell->remove_requirement(FPP_REQUIREMENT(io_function, gpio, 1, 0));
  }
  return true;
}

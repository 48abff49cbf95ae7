// HSSI_MODULE_KV: the IQTXRX clock restriction. The shared IQTXRX clock builder does the work
// (driver-enable and -disable nodes on the device, companion links and route restrictions on the
// design) over the module's own tables: the channel clock outputs and the three IQTXRX clock
// inputs of the family.
#include "host/base/cfg.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/db_port_types.h"
#include "periph/hssi/hssi_builder_iqtxrx_pclk.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_fpp_clkout_core_routing.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_module_kv_iqtxrx"

namespace {

const HINF_ELEMENT_IPORT_INFO k_kv_iqtxrx_destinations[] = {
    {static_cast<DEV_ELEMENT_ENUM>(1907), DB_IPORT_IQTXRXCLKIN, 0},
    {static_cast<DEV_ELEMENT_ENUM>(1853), static_cast<DB_INPUT_PORT_TYPE>(5928), 0},
    {static_cast<DEV_ELEMENT_ENUM>(1851), static_cast<DB_INPUT_PORT_TYPE>(3169), 0},
};

class KV_IQTXRX_HELPER : public HSSI_BUILDER_IQTXRX_PCLK_HELPER {
 public:
  explicit KV_IQTXRX_HELPER(HSSI_MODULE_KV* module) : HSSI_BUILDER_IQTXRX_PCLK_HELPER(module), m_module(module) {}
  const HINF_ELEMENT_IPORT_INFO* get_receiver_iports() const override { return k_kv_iqtxrx_destinations; }
  int get_receiver_iport_count() const override { return static_cast<int>(std::size(k_kv_iqtxrx_destinations)); }
  FPP_RR_NODE* get_clkout_core_routing_node() override { return m_module->hssi_clkout_core_routing_node(); }

 private:
  HSSI_MODULE_KV* m_module;
};

// The channels' interchangeable clock outputs: the PCS-PMA and PLD-PCS interfaces of each half.
HINF_DEVICE_DATA make_rotation_groups() {
  HINF_DEVICE_DATA data(DEV_FAMILY_KOLVANEV, DEV_FAMILY_KOLVANEV);
  const auto group = [](int cluster, int e1, int p1, int e2, int p2) {
    return HINF_OPORT_ROTATION_INFO{static_cast<HINF_CLUSTER_TYPE_ENUM>(cluster),
                                    {{static_cast<DEV_ELEMENT_ENUM>(e1), static_cast<DB_OUTPUT_PORT_TYPE>(p1), 0},
                                     {static_cast<DEV_ELEMENT_ENUM>(e2), static_cast<DB_OUTPUT_PORT_TYPE>(p2), 0}}};
  };
  data.oport_rotation_infos() = {group(7, 1895, 7795, 1896, 7829), group(8, 1897, 7837, 1898, 7851)};
  return data;
}

// Runs `body` with a builder over the module's own tables.
template <class F>
void with_builder(HSSI_MODULE_KV* module, FPP_SYMBOL* rx, FPP_SYMBOL* tx, F&& body) {
  static HINF_DEVICE_DATA s_groups = make_rotation_groups();
  HINF_DEVICE_DATA* data = &s_groups;
  auto* builder = hssi_new<HSSI_BUILDER_IQTXRX_PCLK>(HSSI_SOURCE, module->get_symbol_table(), data, rx, tx,
                                                     data->find_first_oport_rotation_info(static_cast<HINF_CLUSTER_TYPE_ENUM>(7)),
                                                     data->find_first_oport_rotation_info(static_cast<HINF_CLUSTER_TYPE_ENUM>(8)));
  KV_IQTXRX_HELPER helper(module);
  body(builder, &helper);
  hssi_delete(builder);
}

}  // namespace

void HSSI_MODULE_KV::create_special_locations_for_iqtxrx_pclk_restrictions() {
  if (is_debug()) hssi_debug_printf("%s create_special_locations_for_iqtxrx_pclk_restrictions", trace_prefix());
  if (m_hssi_clkout_core_routing_node == nullptr) m_hssi_clkout_core_routing_node = hssi_create_and_connect_hssi_clkout_core_routing_node(m_fpp_device.get());
  if (m_hssi_clkout_core_routing_node == nullptr) hssi_internal_error("HSSI clock out to core routing is empty", HSSI_SOURCE, __LINE__);
  with_builder(this, &HSSI_RX_CHANNEL_CLUSTER, &HSSI_TX_CHANNEL_CLUSTER,
               [&](HSSI_BUILDER_IQTXRX_PCLK* builder, KV_IQTXRX_HELPER* helper) { builder->create_device(m_fpp_device.get(), helper); });
  m_hssi_clkout_core_routing_node = nullptr;
  if (is_debug()) hssi_debug_printf("%s create_special_locations_for_iqtxrx_pclk_restrictions .. DONE", trace_prefix());
}

bool HSSI_MODULE_KV::create_special_cells_for_iqtxrx_pclk_restrictions() {
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_iqtxrx_pclk_restrictions", trace_prefix());
  bool result = true;
  with_builder(this, &HSSI_RX_CHANNEL_CLUSTER, &HSSI_TX_CHANNEL_CLUSTER, [&](HSSI_BUILDER_IQTXRX_PCLK* builder, KV_IQTXRX_HELPER* helper) {
    result = builder->create_design(m_fpp_device.get(), m_fpp_design.get(), helper);
  });
  if (is_debug()) hssi_debug_printf("%s create_special_cells_for_iqtxrx_pclk_restrictions .. DONE", trace_prefix());
  return result;
}

// The constraints that the placed routes produce, over the same tables as the device and design
// sides (the process-wide interface data holds no KOLVANEV rotation groups).
bool HSSI_MODULE_KV::write_iqtxrx_pclk_routing_constraints() {
  bool result = true;
  with_builder(this, &HSSI_RX_CHANNEL_CLUSTER, &HSSI_TX_CHANNEL_CLUSTER, [&](HSSI_BUILDER_IQTXRX_PCLK* builder, KV_IQTXRX_HELPER* helper) {
    result = builder->write_routing_constraints(m_fpp_device.get(), m_fpp_design.get(), helper);
  });
  return result;
}

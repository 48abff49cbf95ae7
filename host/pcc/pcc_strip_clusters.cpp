/*
 * Groups the transceiver channel and reference-clock locations of a device by x and puts each
 * group under one new strip location. A second pass counts bonded pads below each channel location
 * and stores the count as a resource. That pass runs only when strips were made and the device has
 * no PMA AUX locations.
 */
#include "host/pcc/pcc_strip_clusters.h"

#include <map>
#include <string>

#include "host/device/dev_device.h"
#include "host/device/dev_die_info.h"
#include "host/fpp/fpp_device.h"
#include "host/pcc/pcc_translator.h"

int pcc_make_strip_clusters(FPP_DEVICE* device, const DEV_DEVICE* dev_device) {
  if (device == nullptr || dev_device == nullptr || dev_device->get_basic_info() == nullptr) return 0;
  if (DEV_FAMILY_MANAGER::get_base_family_enum(dev_device->get_basic_info()->get_family_enum()) != DEV_FAMILY_TERMOLAV) return 0;
  const FPP_SYMBOL strip_cluster = FPP_SYMBOL::use("HSSI_STRIP_CLUSTER");
  // Existing strips end the call here, so a repeated call neither adds a second parent nor counts
  // the bonded pads again.
  if (!device->get_locations(strip_cluster).empty()) return 0;
  const FPP_SYMBOL channel_types[] = {FPP_SYMBOL::use("HSSI_TX_CHANNEL_CLUSTER"), FPP_SYMBOL::use("HSSI_RX_CHANNEL_CLUSTER"),
                                      FPP_SYMBOL::use("HSSI_TX_ATT_CHANNEL_CLUSTER"), FPP_SYMBOL::use("HSSI_RX_ATT_CHANNEL_CLUSTER")};
  const FPP_SYMBOL refclk_cluster = FPP_SYMBOL::use("HSSI_REFCLK_CLUSTER");
  // Columns by the x of their channel cluster locations.
  std::map<int, std::vector<FPP_LOCATION*>> columns;
  for (FPP_SYMBOL type : channel_types) {
    for (FPP_LOCATION* location : device->get_locations(type)) columns[location->x()].push_back(location);
  }
  if (columns.empty()) return 0;
  for (FPP_LOCATION* location : device->get_locations(refclk_cluster)) {
    // A reference clock joins a column that channels have already opened; one at any other x gets
    // no strip.
    auto it = columns.find(location->x());
    if (it != columns.end()) it->second.push_back(location);
  }
  int made = 0;
  // The map runs in ascending x, so columns at x 0 and 90 become strips 0 and 1, and the result is
  // 2.
  for (const auto& [x, members] : columns) {
    FPP_LOCATION* strip = device->create_location(strip_cluster, "HSSI_STRIP_CLUSTER_" + std::to_string(made++));
    strip->set_exact_coordinate(x, 0, 0);
    for (FPP_LOCATION* member : members) strip->add_child(member);
  }
  // Bonded-pad counts where no PMA AUX block serves the channels.
  PCC_TRANSLATOR* translator = PCC_TRANSLATOR::get();
  if (!device->get_locations(translator->dev_element_enum_to_symbol(DEV_ELEMENT_HSSI_PMA_AUX)).empty()) return made;
  const FPP_SYMBOL io_pad = translator->dev_element_enum_to_symbol(DEV_ELEMENT_IO_PAD);
  const FPP_SYMBOL bonded_io_pads = FPP_SYMBOL::use("HSSI_BONDED_IO_PADS");
  const DEV_PAD_INFO* pads = dev_device->get_pad_info();
  for (FPP_SYMBOL type : channel_types) {
    for (FPP_LOCATION* location : device->get_locations(type)) {
      int bonded = 0;
      for (const FPP_LOCATION* pad_location : location->descendants(io_pad)) {
        // The location's payload serves as the pad's global id. Without pad data the count stays 0
        // and no resource is added.
        const DEV_PAD* pad = pads != nullptr ? pads->get_pad_by_global_id(pad_location->payload()) : nullptr;
        if (pad != nullptr && pad->is_valid_bool_enum(DEV_PAD_BOOL_BONDED) && pad->get_bool_data(DEV_PAD_BOOL_BONDED)) ++bonded;
      }
      if (bonded > 0) location->add_resource(FPP_RESOURCE::create_simple(bonded_io_pads, FPP_NULL, bonded, 1), true);
    }
  }
  return made;
}

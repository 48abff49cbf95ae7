// HSSI_DEVICE_BUILDER: walks the built transceiver device model once and tells a builder
// interface what the placer's device needs: a location for every placeable transceiver block, the
// clustered locations of the transceiver device data, and the routing network (routing-element
// nodes, port nodes and their fan-outs; in RW mode also the links to and from the core).
#pragma once

#include <cstdint>

class HINF_DEVICE_DATA;
class HSSI_DEVICE_BUILDER_IF;
class HSSI_DEVICE_INFO;

// Whether a routing-graph node becomes part of the placer's routing network: it lies on a path
// from an output port to an input port that the device model keeps (both marks of one of the two
// cone pairs).
bool hssi_device_builder_keeps_node(uint32_t flags);

class HSSI_DEVICE_BUILDER {
 public:
  // `use_common_hssi_to_pld_in` (RW mode only): core-driving nodes feed the one common input of
  // the PLD interface instead of one node per output port.
  HSSI_DEVICE_BUILDER(const HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, HSSI_DEVICE_BUILDER_IF* builder_if,
                      bool use_common_hssi_to_pld_in);
  virtual ~HSSI_DEVICE_BUILDER();
  HSSI_DEVICE_BUILDER(const HSSI_DEVICE_BUILDER&) = delete;
  HSSI_DEVICE_BUILDER& operator=(const HSSI_DEVICE_BUILDER&) = delete;

  // Locations, then cluster locations, then routing. Always true.
  bool build();

 private:
  void create_locations();
  void create_cluster_locations();
  void create_routing();
  void create_pld_to_hssi_inputs();
  void create_hssi_to_pld_outputs();
  void create_logical_bundle_links();

  const HINF_DEVICE_DATA* m_device_data;
  HSSI_DEVICE_INFO* m_device_info;
  HSSI_DEVICE_BUILDER_IF* m_builder_if;
  bool m_use_common_hssi_to_pld_in;
};

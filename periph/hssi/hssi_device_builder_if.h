// HSSI_DEVICE_BUILDER_IF: what the device builder asks for while it walks the transceiver device
// model. The builder decides what is made and in which order; an implementation decides how.
// Every operation has an empty default body, so an implementation overrides only what it needs.
#pragma once

#include <cstdint>

#include "host/device/hinf_device_data.h"
#include "host/netlist/db_port_types.h"

class HSSI_DEVICE_BUILDER_IF {
 public:
  HSSI_DEVICE_BUILDER_IF() = default;
  virtual ~HSSI_DEVICE_BUILDER_IF() = default;
  HSSI_DEVICE_BUILDER_IF(const HSSI_DEVICE_BUILDER_IF&) = delete;
  HSSI_DEVICE_BUILDER_IF& operator=(const HSSI_DEVICE_BUILDER_IF&) = delete;

  // A location for a placeable transceiver block.
  virtual void create_location(uint32_t block_gid) { (void)block_gid; }
  // A routing node for a routing element that is neither an input nor an output port.
  virtual void create_rr_node(uint32_t re_gid) { (void)re_gid; }
  // A node for a port bit of a block served by a routing element; `is_bus` when the port has two
  // or more bits.
  virtual void create_iport_rr_node(uint32_t block_gid, uint32_t re_gid, DB_INPUT_PORT_TYPE port_type, uint16_t index, bool is_bus) {
    (void)block_gid, (void)re_gid, (void)port_type, (void)index, (void)is_bus;
  }
  virtual void create_oport_rr_node(uint32_t block_gid, uint32_t re_gid, DB_OUTPUT_PORT_TYPE port_type, uint16_t index, bool is_bus) {
    (void)block_gid, (void)re_gid, (void)port_type, (void)index, (void)is_bus;
  }
  // An edge between the nodes of two routing elements.
  virtual void add_fanout(uint32_t src_re_gid, uint32_t dst_re_gid) { (void)src_re_gid, (void)dst_re_gid; }
  // The location standing for the core (PLD) side of the transceiver routing (RW mode).
  virtual void create_pld_interface() {}
  // The core drives the routing element, which reaches the input port.
  virtual void create_pld_to_hssi_input(uint32_t re_gid, const HINF_ELEMENT_IPORT_INFO& iport) { (void)re_gid, (void)iport; }
  // The routing element drives the core from the output port.
  virtual void create_hssi_to_pld_output(uint32_t re_gid, const HINF_ELEMENT_OPORT_INFO& oport) { (void)re_gid, (void)oport; }
  // The routing element drives the common core input of the PLD interface.
  virtual void connect_to_pld_interface(uint32_t re_gid) { (void)re_gid; }
  // The routing element reaches the core's own routing.
  virtual void connect_to_core_routing(uint32_t re_gid) { (void)re_gid; }
  // An output of the source block reaches an input of the destination block inside a logical
  // port bundle.
  virtual void create_logical_bundle_link(uint32_t src_block_gid, uint32_t dst_block_gid) { (void)src_block_gid, (void)dst_block_gid; }
  // Called once, after every other routing call.
  virtual void create_output_crossbars() {}
  // Clustered locations of one cluster type of the transceiver device data.
  virtual void create_cluster_location(const HINF_CLUSTER_INFO& cluster_info) { (void)cluster_info; }
};

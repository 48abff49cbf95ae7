// The shared clock-output core routing node "hssi clkout core routing": a way into the core's
// routing for transceiver clock outputs that avoids the core clock muxes able to drive periphery
// clocks. The device steps make it once per device and hold on to it.
#pragma once

class FPP_DEVICE;
class FPP_RR_NODE;

// Makes the node in the device, at the largest capacity and base cost, fanning out to every
// fan-out of the device's core routing node whose destinations include no location of type
// "CLKMUX_GROUP" without the resource "NOT_PCLK". Internal errors: no device, no core routing
// node or one without fan-outs, unknown symbols "CLKMUX_GROUP" or "NOT_PCLK", a destination
// without location, and a node left without fan-outs.
FPP_RR_NODE* hssi_create_and_connect_hssi_clkout_core_routing_node(FPP_DEVICE* fpp_device);

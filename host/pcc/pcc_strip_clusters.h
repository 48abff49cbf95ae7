#pragma once
// The transceiver columns of the placer's device. After the transceiver module's device step,
// the periphery layer gives each transceiver column of a TERMOLAV device one location of type
// HSSI_STRIP_CLUSTER ("HSSI_STRIP_CLUSTER_<k>", columns in x order), the parent of the column's
// channel and reference-clock cluster locations; a column is the channel cluster locations of
// one x. On a TERMOLAV device without PMA AUX blocks it also gives every channel cluster
// location with bonded pads the resource HSSI_BONDED_IO_PADS (its bonded pads, amount 1), as
// the strip-mode floorplan reads them.

class DEV_DEVICE;
class FPP_DEVICE;

// Returns the strip clusters made: none for another family, a device that has strip clusters
// already, or one without channel cluster locations.
int pcc_make_strip_clusters(FPP_DEVICE* device, const DEV_DEVICE* dev_device);

// The I/O periphery module's design side, as far as the transceiver module relies on it: the host
// runs it on the module's placer design before the transceiver module's create_design. It puts
// every I/O pad with its input and output buffers under an IO_CLUSTER cell that requires a GPIO
// resource, and gives every core clock buffer a cell. Its device side runs before the
// transceiver module's create_device and makes the IO_CLUSTER locations those cells go to.
#pragma once

class CDB_ATOM_NETLIST;
class DEV_DEVICE;
class FPP_DESIGN;
class FPP_DEVICE;

class CIO_PERIPH_MODULE {
 public:
  // For each enabled pin group of the device database (element DEV_ELEMENT_IO_PIN_GROUP, in block
  // order): an IO_CLUSTER location named after the group, with one child location per enabled
  // pad and buffer of the group (element symbols as types, block gids as payloads, block
  // positions as coordinates, in block order), unless the block has a location already. The
  // cluster offers (HSSI, no value, 1) when the group lies in a transceiver strip, else (GPIO, no
  // value, 1); a group of two pads also offers (DIFF_IO_IN, no value, 1) with an input buffer and
  // (DIFF_IO_OUT, no value, 1) with an output buffer, and its second pad offers (NEGATIVE_PAD,
  // no value, 1). Every group also gets its wiring between pads and buffers, which the
  // transceiver routing does not model: nodes for the k-th pad's output 116 feeding bit k of the
  // input buffer's input 10 and for bit k of the output buffer's output 114 feeding the k-th
  // pad's input 2101. A group outside the transceiver strips whose input buffer's output has a
  // routing element (a hard IP's reset pin on a part without PMA AUX blocks) gets that element's
  // node as the cluster's own port (output 114, the element's gid as payload): the transceiver
  // module's routing then leaves the cluster there. A pad outside
  // every pin group (a hard IP's reset pad) gets a location of its own, with no cluster. Returns
  // the number of IO_CLUSTER locations made.
  static int create_device(FPP_DEVICE* device, const DEV_DEVICE* dev_device);

  // For each pad atom (every atom of the netlist, child netlists included, in order) that has no
  // cell yet: cells for the pad, the input buffers its output feeds and the output buffers that
  // drive it (element symbols as cell types, atom ids as payloads), all under one IO_CLUSTER
  // cell named "<pad>~IO_CLUSTER" with the requirement (GPIO, no value, 1). A buffer that already
  // sits in a cluster brings its pad into that cluster (the two pads of a differential input
  // share one), and such a cluster also requires (DIFF_IO_IN, no value, 1). Then a cell for each
  // core clock buffer (element 518) without one. Makes the framework symbols "IO_CLUSTER",
  // "GPIO", "HSSI" and "DIFF_IO_IN". Returns the number of cells made.
  static int create_design(FPP_DESIGN* design, CDB_ATOM_NETLIST* netlist);

  // Applies the pads' location assignments: a pad cell whose atom's instance has a location
  // assignment naming a pin of the current part is placed on that pin's location (the one
  // carrying the pad's gid) before the placer runs, which keeps it there. An assignment that
  // names no pin places nothing (the flow warns about it); one that names a pin without a pad
  // location (a disabled channel's) places nothing and posts error 170110 naming the pad.
  // Returns the number of pads placed.
  static int place_assigned_pads(FPP_DESIGN* design, FPP_DEVICE* device);
};

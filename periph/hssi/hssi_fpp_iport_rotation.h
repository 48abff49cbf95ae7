// HSSI_FPP_IPORT_ROTATION: the RW placement feature for input-port rotation. Several transceiver
// blocks have groups of equivalent clock inputs; the netlist connects a signal to one of them and
// the router may bring it in through another. After a legal placement the feature reads the route
// of every such input, moves the atom's connection to the port the route reached, completes the
// permutation so that no connection is lost, and rewrites the selector parameters that name the
// port in use.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "host/netlist/db_port_types.h"
#include "periph/hssi/hssi_fpp_feature.h"

struct HINF_IPORT_ROTATION_INFO;

class HSSI_FPP_IPORT_ROTATION : public HSSI_FPP_FEATURE {
 public:
  // A port of a rotation group: (input port type, index).
  using PORT_KEY = std::pair<DB_INPUT_PORT_TYPE, uint16_t>;
  // Logical input (the port the netlist uses) to physical input (the port the route reached).
  using ROTATION_MAP = std::map<PORT_KEY, PORT_KEY>;

  // Rotates the cells of every rotation-table element of the transceiver section; true.
  bool post_process_legal_placement() override;

  // Reads the routes into the cell's rotatable inputs and rewires the atom when one moved. A cell
  // without an atom, or whose atom the modification manager protects, is left alone.
  bool rotate_cell_iports(FPP_CELL* cell, const HINF_IPORT_ROTATION_INFO& entry);

  // Makes the map a permutation: each port that a rotated signal now takes and that kept its own
  // connection (in `unchanged`) maps to itself; then the ports taken by rotated signals that are
  // not keys map, in ascending order, to the ports that rotated signals left.
  static void complete_rotation_map(ROTATION_MAP& rotation_map, const std::vector<PORT_KEY>& unchanged);
  // Rewrites each selector parameter of the entry whose value names a rotated logical port to the
  // value of its physical port; a value that names no port of the entry is left.
  static void update_select_parameters(CDB_ATOM_NODE* atom, const HINF_IPORT_ROTATION_INFO& entry, const ROTATION_MAP& rotation_map);
  // Disconnects every rotated logical input, then connects each one's former driver at its
  // physical port; a physical port that still has a source of its own keeps it.
  static void relink_input_ports(CDB_ATOM_NODE* atom, const ROTATION_MAP& rotation_map);
};

#pragma once
// The periphery layer's output-port rotator. A block with several interchangeable outputs gets one
// rotator per location: it joins the outputs' routing nodes through a crossbar, so that the router
// may carry a signal of one output out of another, and after placement it moves each atom's
// connection to the output its route left by and has the owner update the atom's parameters that
// name the output.
//
// Routing model, made when the rotator is created: the port node of output k keeps a direct edge
// into an exit node E_k (attribute: the output's port symbol, capacity 1), which takes over the
// port node's fan-outs; every port node also feeds the crossbar (attribute `source_rotator`,
// capacity the number of outputs), which feeds every exit. A route from output k leaves by
// exactly one exit; a port restriction of `source_rotator` keeps it on E_k, a restriction of
// output j's port symbol keeps it off E_j.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/fpp/fpp_symbol.h"
#include "host/netlist/amm.h"
#include "host/netlist/db_port_types.h"

class BPM_BOUNDARY_PORT_MANAGER;
class FPP_CELL;
class FPP_LOCATION;
class FPP_RR_NODE;

// An atom parameter that names an output, updated after a rotation. Kinds: 0 time, 1 integer,
// 2 truth value, 3 enumeration, 4 bit vector. `text1` is the decimal id of output 0's parameter;
// `text2` the decimal step of the id from one output index to the next (output k's parameter is
// text1 + k * text2), or empty for a selector: one integer or enumerated parameter whose value is
// the index of an output.
struct PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO {
  int kind = 0;
  std::string text1;
  std::string text2;
};

class PCC_PORT_ROTATION_UTIL {
 public:
  using OPORT = std::pair<DB_OUTPUT_PORT_TYPE, uint16_t>;
  // Called once per output moved: the connection as it was (source atom, port, index) and as it
  // is now, with the rotator's parameter array.
  using ROTATED_CALLBACK = std::function<void(const AMM_CONNECTION& old_connection, const AMM_CONNECTION& new_connection,
                                              const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* parameters, int count)>;

  // The attribute of the crossbar nodes: a port restricted by it does not rotate.
  static const FPP_SYMBOL source_rotator;

  // A rotator over the outputs `ports` whose port nodes (one per port, in order) are `rr_nodes`,
  // for the cells placed on `locations`. The parameter array is not copied and must outlive the
  // rotator. Null when the lists are empty or differ in length.
  static PCC_PORT_ROTATION_UTIL* create_output_ports_rotator(AMM_ATOM_MOD_UTILITY* amu, BPM_BOUNDARY_PORT_MANAGER* bpm,
                                                             const std::vector<FPP_RR_NODE*>& rr_nodes,
                                                             const std::vector<FPP_LOCATION*>& locations, const std::vector<OPORT>& ports,
                                                             const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* parameters, int count,
                                                             ROTATED_CALLBACK callback);

  // After placement: for each atom placed on the rotator's locations (that the atom-modification
  // manager lets rotate), moves the fan-out of every output whose routes left by another exit to
  // that output, calls the callback for it and records the move (`pcc_record_port_rotation`).
  // False, with error 170006 posted, when the routes of one output left by two exits.
  bool apply_rotation();

  // Parameter updates after a move of output `old_index` to `new_index`, read from the atom's
  // values before its first move in this rotation. Per-output form: the new output's parameter
  // takes the old output's value (none: unchanged). Selector form: a value equal to old_index
  // becomes new_index; any other stays. Unreadable texts are an internal error.
  static void on_set_atom_cga_bitvec_data(CDB_ATOM_NODE* atom, const std::string& text1, const std::string& text2, int old_index, int new_index);
  static void on_set_atom_cga_bool_data(CDB_ATOM_NODE* atom, const std::string& text1, const std::string& text2, int old_index, int new_index);
  static void on_set_atom_cga_enum_data(CDB_ATOM_NODE* atom, const std::string& text1, const std::string& text2, int old_index, int new_index);
  static void on_set_atom_cga_int_data(CDB_ATOM_NODE* atom, const std::string& text1, const std::string& text2, int old_index, int new_index);
  static void on_set_atom_cga_time_data(CDB_ATOM_NODE* atom, const std::string& text1, const std::string& text2, int old_index, int new_index);

  const std::vector<FPP_RR_NODE*>& exit_nodes() const { return m_exits; }
  FPP_RR_NODE* crossbar() const { return m_crossbar; }

 private:
  PCC_PORT_ROTATION_UTIL() = default;
  bool rotate_cell(FPP_CELL* cell);

  AMM_ATOM_MOD_UTILITY* m_amu = nullptr;
  BPM_BOUNDARY_PORT_MANAGER* m_bpm = nullptr;
  std::vector<FPP_LOCATION*> m_locations;
  std::vector<OPORT> m_ports;
  std::vector<FPP_SYMBOL> m_port_symbols;  // per port: its placement symbol
  std::vector<FPP_RR_NODE*> m_exits;       // per port: its exit node
  FPP_RR_NODE* m_crossbar = nullptr;
  const PCC_OUTPUT_PORT_ROTATION_PARAMETER_INFO* m_parameters = nullptr;
  int m_parameter_count = 0;
  ROTATED_CALLBACK m_callback;
};

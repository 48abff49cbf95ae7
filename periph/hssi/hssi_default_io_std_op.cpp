/*
 * Gives pads behind transceiver-connected I/O buffers a default I/O standard. work() first
 * collects from the device's cluster connections which transceiver ports are tied to input or
 * output buffers, then visits the netlist's atoms and follows each relevant input back to its
 * source to find real buffers on such ports. A match goes through apply_to_buffer to the buffer's
 * pads, where apply_to_pad leaves alone a standard that is neither unset nor the chip default.
 */
#include "periph/hssi/hssi_default_io_std_op.h"

#include "host/base/gen.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/periph/cio.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_core_clock_op.h"

#define HSSI_SOURCE "periph/hssi/hssi_default_io_std_op"

namespace {

// The I/O-standard value a pad has before anyone chose one.
constexpr int IO_STANDARD_UNSET = 1;
// The reason code the standard changer records for a change made by a periphery module.
constexpr int CIO_REASON_PERIPHERY_DEFAULT = 1;

}  // namespace

// The chip entry is needed only here, to read its default standard; the other pointers are kept
// but not owned.
HSSI_DEFAULT_IO_STD_OP::HSSI_DEFAULT_IO_STD_OP(HINF_DEVICE_DATA* device_data, CDB_CHIP_DB_ENTRY* chip, CDB_ATOM_NETLIST* netlist,
                                               AMM_ATOM_MOD_UTILITY* amu, bool set_directly)
    : m_device_data(device_data),
      m_netlist(netlist),
      m_amu(amu),
      m_chip_default(chip->get_default_io_standard()),
      m_set_directly(set_directly) {}

void HSSI_DEFAULT_IO_STD_OP::apply_to_pad(CDB_ATOM_NODE* pad_atom, int standard) const {
  // A buffer need not have a pad for both lookups in apply_to_buffer, so a null pad is skipped,
  // not treated as an error.
  if (pad_atom == nullptr) return;
  HSSI_ASSERT(pad_atom->is_io_pad());
  int current = IO_STANDARD_UNSET;
  cga_current_interface()->get_enum_data(pad_atom, CGA_ENUM_IO_STANDARD, &current);
  // Any other value counts as a deliberate choice and is kept.
  if (current != m_chip_default && current != IO_STANDARD_UNSET) return;
  if (m_set_directly) {
    cga_current_interface()->set_enum_data(pad_atom, CGA_ENUM_IO_STANDARD, standard);
  } else {
    CIO_IO_STANDARD_CHANGER::change_io_standard_and_legalize(pad_atom, CIO_REASON_PERIPHERY_DEFAULT, nullptr, standard);
  }
}

void HSSI_DEFAULT_IO_STD_OP::apply_to_buffer(CDB_ATOM_NODE* buffer_atom, int standard) const {
  HSSI_ASSERT(buffer_atom != NULL && (buffer_atom->is_io_ibuf() || buffer_atom->is_io_obuf()));
  apply_to_pad(CUT_ATOM_IO::get_pad_from_buffer(buffer_atom, true), standard);
  apply_to_pad(CUT_ATOM_IO::get_pad_from_buffer(buffer_atom, false), standard);
}

bool HSSI_DEFAULT_IO_STD_OP::work() {
  GEN_PROFILER profiler("HSSI_DEFAULT_IO_STD_OP::work");
  // Transceiver inputs that an input buffer's output feeds, and transceiver outputs that feed an
  // output buffer's input, as the device's clusters connect them.
  std::set<HINF_ELEMENT_IPORT_INFO> buffered_inputs;
  std::set<HINF_ELEMENT_OPORT_INFO> buffered_outputs;
  for (const HINF_CLUSTER_INFO& cluster : m_device_data->get_cluster_infos()) {
    for (const HINF_CLUSTER_CONNECTION& c : cluster.connections) {
      if (c.src_element == DEV_ELEMENT_IO_INPUT_BUFFER && c.src_oport == DB_OPORT_BUFFER_OUT) {
        // The index is fixed at 0, so the lookups below consider only index 0 of each port.
        buffered_inputs.insert({c.dst_element, c.dst_iport, 0});
      }
      if (c.dst_element == DEV_ELEMENT_IO_OUTPUT_BUFFER && c.dst_iport == DB_IPORT_BUFFER_IN) {
        buffered_outputs.insert({c.src_element, c.src_oport, 0});
      }
    }
  }
  // Grouping by element lets an atom with no buffered inputs be dismissed with one lookup.
  std::map<DEV_ELEMENT_ENUM, std::vector<HINF_ELEMENT_IPORT_INFO>> inputs_by_element;
  for (const HINF_ELEMENT_IPORT_INFO& port : buffered_inputs) inputs_by_element[port.element].push_back(port);

  const int input_standard = m_device_data->get_hssi_input_io_standard();
  const int output_standard = m_device_data->get_hssi_output_io_standard();
  hssi_for_each_atom(m_netlist, [&](CDB_ATOM_NODE* atom) {
    if (atom->is_io_obuf()) {
      // Output buffers are handled from their own side: the driver of the buffer's input is looked
      // up among the transceiver outputs collected above. An unconnected input has no source and
      // ends the visit to this atom only, as return leaves just the lambda.
      const CDB_ATOM_ITERM* in = atom->get_input_term_by_type(DB_IPORT_BUFFER_IN, 0);
      const CDB_ATOM_OTERM* source = in != nullptr ? in->get_source(CDB_TRAVERSE) : nullptr;
      if (source == nullptr) return;
      const HINF_ELEMENT_OPORT_INFO key = {source->get_atom()->get_default_dev_element(), source->get_any_usage_as(),
                                           source->get_literal_index()};
      if (buffered_outputs.count(key) != 0) apply_to_buffer(atom, output_standard);
      return;
    }
    const auto it = inputs_by_element.find(atom->get_default_dev_element());
    if (it == inputs_by_element.end()) return;
    for (const HINF_ELEMENT_IPORT_INFO& port : it->second) {
      const CDB_ATOM_ITERM* in = atom->get_input_term_by_type(port.port_type, port.index);
      const CDB_ATOM_OTERM* source = in != nullptr ? in->get_source(CDB_TRAVERSE) : nullptr;
      // The device data only says that a buffer may drive this port; the netlist may connect
      // something else, so the actual source must be the output of an input buffer.
      if (source != nullptr && source->is_used_as(DB_OPORT_BUFFER_OUT) && source->get_atom()->is_io_ibuf()) {
        apply_to_buffer(source->get_atom(), input_standard);
      }
    }
  });
  return true;
}

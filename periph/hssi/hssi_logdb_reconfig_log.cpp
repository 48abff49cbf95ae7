/*
 * Writes the channel and FXMM atoms of reconfiguration controllers to the logging database as rows
 * of text fields. The constructor loads the database and keeps its pointer; write() then walks
 * controller groups, cell groups and channel atoms in nested loops. Each controller's unit name
 * comes from the hierarchy of its RAM atom, and each channel's pad name from following the netlist
 * from the channel buffer through an I/O buffer. One ok flag runs through the whole walk, and the
 * first failure stops further records.
 */
#include "periph/hssi/hssi_logdb_reconfig_log.h"

#include "host/assign/hdb.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/periph/logdb.h"
#include "host/pcc/pflow_netlist_utils.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_logdb_reconfig_log"

namespace {
constexpr DB_INPUT_PORT_TYPE k_rx_buf_data_in = static_cast<DB_INPUT_PORT_TYPE>(6353);
constexpr DB_OUTPUT_PORT_TYPE k_tx_buf_data_out = static_cast<DB_OUTPUT_PORT_TYPE>(4778);

// A tied input counts as not driven, so the pad search does not follow one. Null is accepted,
// which lets callers pass the result of a failed port lookup straight in.
bool driven(const CDB_ATOM_ITERM* iterm) { return iterm != nullptr && iterm->is_connected() && !iterm->is_tied(); }

// The one load of an output, or null when it has none or several.
const CDB_ATOM_ITERM* single_load(const CDB_ATOM_OTERM* oterm) {
  if (oterm == nullptr || oterm->raw_iterm_fanout().size() != 1) return nullptr;
  const CDB_ATOM_ITERM* iterm = oterm->raw_iterm_fanout().front();
  // A sole load that is tied or unconnected also gives null: the TX walk needs one unambiguous
  // next atom.
  return driven(iterm) ? iterm : nullptr;
}
}  // namespace

HSSI_LOGDB_RECONFIG_LOG::HSSI_LOGDB_RECONFIG_LOG() {
  LOGDB_DATABASE::load_database();
  m_database = LOGDB_DATABASE::get_database();
  if (m_database == nullptr) hssi_debug_printf("can not open LOGDB database\n");
}

bool HSSI_LOGDB_RECONFIG_LOG::write(const std::vector<HSSI_RECONFIG_CONTROLLER_GROUP*>* controller_group_vec) {
  HSSI_ASSERT(controller_group_vec != 0);
  hssi_debug_printf("%d\n", static_cast<int>(controller_group_vec->size()));
  bool ok = true;
  if (m_database == nullptr || controller_group_vec->empty()) return ok;
  const HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  for (const HSSI_RECONFIG_CONTROLLER_GROUP* controller_group : *controller_group_vec) {
    HSSI_ASSERT(controller_group != 0);
    hssi_debug_printf("%d\n", static_cast<int>(controller_group->get_id()));
    const std::string group_id = std::to_string(controller_group->get_id());
    std::string unit;
    // The first atom stands for the whole RAM cell, so its id list must not be empty.
    get_controller_unit_name(*controller_group->get_ram_cell()->get_atom_ids().begin(), &unit);
    for (const auto& [id, fxmm_cell_group] : controller_group->cell_groups()) {
      // Leaves the inner loop only. Later controller groups are still visited and named, but their
      // cell groups break off here too, so nothing more is added; earlier records are not
      // withdrawn.
      if (!ok) break;
      const std::string logical = std::to_string(fxmm_cell_group->get_logical_interface_id());
      const std::string type = hssi_reconfig_fxmm_cell_group_type_text(fxmm_cell_group->get_type());
      for (std::size_t i = 0; ok && i < fxmm_cell_group->get_location_atom_count(); ++i) {
        const uint64_t channel = fxmm_cell_group->get_location_atom_id(i);
        const CDB_ATOM_NODE* channel_atom = op->atom_of(channel);
        HSSI_ASSERT(channel_atom != 0);
        std::string pad;
        // Needs ok to be true on entry, which the loop condition ensures. An atom that is neither
        // an RX nor a TX buffer leaves pad empty and ok true, so its record is still written, with
        // an empty last field.
        find_io_pad_of_channel(&pad, channel, &ok);
        // A record the database refuses is reported by the database and fails the log.
        if (ok) ok = m_database->add_entry({LOGDB_ENTRY_RECONFIG, {group_id, unit, logical, type, "Channel", pad}});
      }
      // A cell group without location atoms still gets this record, while one with a failed
      // channel does not.
      if (ok) {
        const CDB_ATOM_NODE* fxmm_atom = op->atom_of(fxmm_cell_group->get_fxmm_atom_id());
        HSSI_ASSERT(fxmm_atom != 0);
        ok = m_database->add_entry({LOGDB_ENTRY_RECONFIG, {group_id, unit, logical, type, "FXMM", op->atom_name(fxmm_atom->get_id())}});
      }
    }
  }
  return ok;
}

void HSSI_LOGDB_RECONFIG_LOG::get_controller_unit_name(uint64_t ram_atom_id, std::string* name) {
  const HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  const CDB_ATOM_NODE* ram_atom = op->atom_of(ram_atom_id);
  HSSI_ASSERT(ram_atom != 0);
  name->clear();
  const HDB_INSTANCE_NAME* level = ram_atom->get_instance_name();
  // The walk ends before the level that has no parent, so the top level is not considered. It does
  // not stop at a match: an outer match overwrites an inner one.
  for (; level != nullptr && level->get_parent() != nullptr; level = level->get_parent()) {
    const std::string& unit = level->get_unit_name_str();
    if (unit.empty()) continue;
    // The level's name text is "UNIT:NAME"; cut before the last character that also occurs in
    // the unit name, so that what stays is the unit's part of the text.
    const std::string text = unit + ":" + level->get_name();
    const std::size_t cut = text.find_last_of(unit);
    const std::string head = cut == std::string::npos ? text : text.substr(0, cut);
    if (head.find("reconfig") != std::string::npos) {
      *name = unit;
      hssi_debug_printf("%s\n", unit.c_str());
    }
  }
  if (name->empty()) {
    const HDB_INSTANCE_NAME* parent = ram_atom->get_instance_name()->get_parent();
    *name = parent != nullptr ? parent->get_short_hpath() : std::string();
  }
}

void HSSI_LOGDB_RECONFIG_LOG::find_io_pad_of_channel(std::string* name, uint64_t atom_id, bool* success_status) {
  const HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  const CDB_ATOM_NODE* atom = op->atom_of(atom_id);
  HSSI_ASSERT(atom != 0);
  if (!*success_status) hssi_internal_error("*success_status == TRUE", HSSI_SOURCE, __LINE__);
  name->clear();
  const CDB_ATOM_NODE* pad = nullptr;
  const char* side = nullptr;
  if (atom->get_default_dev_element() == DEV_ELEMENT_HSSI_PMA_RX_BUF) {
    side = "RX";
    const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(k_rx_buf_data_in);
    // RX is followed against the signal, from input pin to source, twice. Each failed test yields
    // null, so a break at any step ends with pad still null and reaches the error below.
    const CDB_ATOM_OTERM* oterm = driven(iterm) ? iterm->get_source(CDB_TRAVERSE) : nullptr;
    const CDB_ATOM_NODE* ibuf = oterm != nullptr && oterm->is_used_as(DB_OPORT_BUFFER_OUT) ? oterm->get_atom() : nullptr;
    if (ibuf != nullptr && ibuf->is_io_ibuf()) {
      const CDB_ATOM_ITERM* pad_in = ibuf->get_input_term_by_type(DB_IPORT_IO_IBUF_IN);
      const CDB_ATOM_OTERM* pad_out = driven(pad_in) ? pad_in->get_source(CDB_TRAVERSE) : nullptr;
      if (pad_out != nullptr && pad_out->is_used_as(DB_OPORT_PAD_OUT) && pad_out->get_atom()->is_io_pad()) pad = pad_out->get_atom();
    }
  } else if (atom->get_default_dev_element() == DEV_ELEMENT_HSSI_PMA_TX_BUF) {
    side = "TX";
    // TX is followed with the signal, where an output can have several loads; a buffer that feeds
    // two inputs therefore ends in the error below.
    const CDB_ATOM_ITERM* to_obuf = single_load(atom->get_output_term_by_type(k_tx_buf_data_out));
    const CDB_ATOM_NODE* obuf = to_obuf != nullptr && to_obuf->is_used_as(DB_IPORT_BUFFER_IN) ? to_obuf->get_atom() : nullptr;
    if (obuf != nullptr && obuf->is_io_obuf()) {
      const CDB_ATOM_ITERM* to_pad = single_load(obuf->get_output_term_by_type(DB_OPORT_BUFFER_OUT));
      if (to_pad != nullptr && to_pad->is_used_as(DB_IPORT_PAD_IN) && to_pad->get_atom()->is_io_pad()) pad = to_pad->get_atom();
    }
  } else {
    return;
  }
  if (pad != nullptr) {
    *name = op->atom_name(pad->get_id());
    return;
  }
  *success_status = false;
  MSG_POST* msg = hssi_make_msg_reconfig_found_wrong_data_pin_connection(side, op->atom_name(atom->get_id()));
  msg->post();
  delete msg;
}

// The floorplanner's design analysis: where the user's assignments put each channel, PLL and
// reference clock, whether those assignments agree with each other and with the device, on which
// side of the device each group lies, and which constrained channels share a six-pack.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_set>

#include "host/device/dev_device.h"
#include "host/device/dev_die_info.h"
#include "host/device/dygr_place_info.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_utils.h"

// Resolves cells to the device locations that their pins or regions imply, and posts an error or
// queues a warning where those answers contradict each other or the device. analyse_design drives
// the work. The pass over the groups fills the location maps and the table of reference-clock
// pins, and the later passes read them, so their order matters. find_user_location is the shared
// lookup and keeps its answers in a cache during a run. Many checks report only while
// m_run_counter is 0, so later runs do not repeat them.
#define HSSI_SOURCE "periph/hssi/hssi_error_message_analysis"

namespace {

// These three helpers turn numeric PCC enum values into floorplanner symbols, which is the form
// that location and cell types are compared in below. The port helpers ask for port index 0.
FPP_SYMBOL element(int value) { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(value)); }
FPP_SYMBOL iport(int value) { return PCC_TRANSLATOR::get()->iport_enum_to_symbol(static_cast<DB_INPUT_PORT_TYPE>(value), 0); }
FPP_SYMBOL oport(int value) { return PCC_TRANSLATOR::get()->oport_enum_to_symbol(static_cast<DB_OUTPUT_PORT_TYPE>(value), 0); }

// Gives an empty text for a null location because callers append the result to a std::string, and
// appending a null char pointer is undefined behaviour.
const char* name_of(const FPP_LOCATION* location) { return location != nullptr ? location->cname() : ""; }

std::string atom_name(const CDB_ATOM_NODE* atom) { return atom != nullptr ? atom->get_string_hpath() : std::string(); }

// A cell is looked up by the id of its atom, used as the payload. A null design or atom gives
// null, so callers need only the one test on the result.
FPP_CELL* cell_of_atom(FPP_DESIGN* design, const CDB_ATOM_NODE* atom) {
  return design != nullptr && atom != nullptr ? design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(atom->get_id())) : nullptr;
}

std::string describe(const FPP_BBOX& box) {
  return "(" + std::to_string(box.x1) + ", " + std::to_string(box.y1) + ") to (" + std::to_string(box.x2) + ", " + std::to_string(box.y2) + ")";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Findings

void HSSI_FPLAN_IMPL::post_error(MSG_POST* message) {
  // Takes ownership of the message. The pair of id and text decides whether it was posted before,
  // so the same finding reached from several channels is shown once. The message is deleted and
  // the result set to 2 in both cases, so the caller must not touch the pointer afterwards.
  if (m_posted.emplace(message->id(), message->text()).second) message->post();
  delete message;
  set_result(2);
}

void HSSI_FPLAN_IMPL::queue_message(MSG_POST* message) {
  // The rules that run only in the first run keep their warnings across the later runs' resets.
  if (m_run_counter == 0) {
    // The pointer is kept rather than posted or deleted here, so unlike in post_error the message
    // has to stay alive after this call.
    m_first_run_messages.push_back(message);
  } else {
    m_queued_messages.push_back(message);
  }
  set_result(1);
}

// ---------------------------------------------------------------------------------------------
// Where the user's assignments put a cell

FPP_LOCATION* HSSI_FPLAN_IMPL::find_user_location(FPP_CELL* cell, FPP_LOCATION** location_out, FPP_CELL** cell_out, int* x, int* y) {
  // During a run the first question about a cell computes the answer and later ones read the
  // cache, so a contradiction inside one cell is found once however many checks ask. Outside a run
  // nothing is cached, because placements can still change between the questions.
  USER_LOCATION found;
  if (m_in_run) {
    auto it = m_user_locations.find(cell);
    if (it == m_user_locations.end()) {
      compute_user_location(cell, found);
      m_user_locations.emplace(cell, found);
    } else {
      found = it->second;
      // compute_user_location notes the constraint as a side effect. A cached answer skips that
      // call, so the note is repeated here.
      if (found.location != nullptr || found.x != -1) note_location_constraint();
    }
  } else {
    compute_user_location(cell, found);
  }
  // The coordinates are overwritten on each call, with -1 for an unknown x, while location_out and
  // cell_out below are written only when something was found. Callers must therefore set those two
  // to null first, or they would read an old value as an answer.
  if (x != nullptr) *x = found.x;
  if (y != nullptr) *y = found.y;
  if (location_out != nullptr && found.location != nullptr) *location_out = found.location;
  if (cell_out != nullptr && found.cell != nullptr) *cell_out = found.cell;
  return found.result;
}

// The stand-in host's location constraint of a cell is the pin the flow placed it on before the
// placer runs (an assignment it read as a pin) or its region; after the model is built the placed
// location counts, so both read the cell's location. Contradictions are reported by the runs'
// checks only: the model's build asks the same questions and must not fail the design step.
FPP_LOCATION* HSSI_FPLAN_IMPL::compute_user_location(FPP_CELL* cell, USER_LOCATION& out) {
  // Walks the cell's descendants and lifts each located one to the ancestor location whose type
  // matches the cell. The first such ancestor becomes the result, and later ones are compared with
  // it. A cell held only by a region gets coordinates but a null result, so callers have to test x
  // as well as the returned pointer.
  const bool report = m_in_run;
  const FPP_REGION_CONSTRAINT* first_region = nullptr;
  FPP_CELL* region_cell = nullptr;
  std::vector<FPP_CELL*> descendants;
  cell->get_descendants(FPP_NULL, descendants);
  for (FPP_CELL* d : descendants) {
    FPP_LOCATION* location = d->location();
    if (location != nullptr) {
      // These two follow the last located descendant, while out.result stays with the first one
      // that had a single matching ancestor.
      out.location = location;
      out.cell = d;
      std::vector<FPP_LOCATION*> ancestors;
      location->get_ancestors_with_type(cell->type(), ancestors);
      // Exactly one ancestor of the cell's type is needed. With several the pin does not identify
      // one location, so the descendant leaves the result unchanged.
      if (ancestors.size() == 1) {
        if (out.result == nullptr) {
          out.result = ancestors.front();
        } else if (out.result != ancestors.front() && report) {
          post_error(hssi_make_msg_hssi_constraint_check_consistent_msg(d->name(), std::string(location->name()), std::string(out.result->name())));
        }
      } else if (ancestors.empty() && m_run_counter == 0 && report) {
        // A data pin on a pin of the other kind: name the pin of the matching kind.
        const FPP_SYMBOL other = cell->type() == HSSI_TX_CHANNEL_CLUSTER ? HSSI_RX_CHANNEL_CLUSTER : HSSI_TX_CHANNEL_CLUSTER;
        // The pin may sit in a channel of the opposite kind. Its paired location is then the
        // natural suggestion, and the nearest free one is the fallback when there is no such
        // channel or no pair.
        FPP_LOCATION* x_location = location->ancestor(other);
        FPP_LOCATION* paired = x_location != nullptr ? find_paired_channel_location(x_location) : nullptr;
        if (paired == nullptr) paired = nearest_free_channel_location(cell->type(), other, location);
        // The check is limited to cells registered as channels, since the swap of transmit and
        // receive above has no meaning for a PLL or a reference clock.
        if (paired != nullptr && m_cell_to_channel.count(cell)) {
          post_error(hssi_make_msg_hssi_pin_loc_not_comp(d->name(), std::string(location->name()), pad_location_name(paired)));
        }
      }
      out.x = location->x();
      note_location_constraint();
      continue;
    }
    const FPP_REGION_CONSTRAINT* region = d->region();
    if (d->type() != IO_PAD || region == nullptr) continue;
    if (first_region == nullptr) {
      first_region = region;
      region_cell = d;
      // A region gives a column only when it is one column wide. For a wider box x is left alone,
      // because no single side could be derived from it. The row is the middle of the box: rows 10
      // to 21 give (10 + 21) / 2 = 15 in integer arithmetic.
      if (region->box.x1 == region->box.x2) out.x = region->box.x1;
      out.y = (region->box.y1 + region->box.y2) / 2;
      note_location_constraint();
    } else if (!(region->box == first_region->box) && report) {
      post_error(hssi_make_msg_hssi_constraint_check_io_bank_consistent_msg(region_cell->name(), describe(first_region->box), d->name(),
                                                                            describe(region->box)));
    }
  }
  return out.result;
}

// The channel location of kind `type` (paired with one of kind `other`) nearest to `near` that
// holds no pad the design fixed to a pin: the pin a wrongly assigned data signal could take
// instead. The first one of the device when every one is taken.
FPP_LOCATION* HSSI_FPLAN_IMPL::nearest_free_channel_location(FPP_SYMBOL type, FPP_SYMBOL other, const FPP_LOCATION* near) {
  // Collects the channel locations of the wanted kind that already hold a located pad, so that the
  // suggestion does not send the user to an occupied pin.
  std::unordered_set<const FPP_LOCATION*> taken;
  for (FPP_CELL* pad : design()->get_cells(IO_PAD)) {
    if (pad->location() == nullptr) continue;
    if (const FPP_LOCATION* channel = pad->location()->ancestor(type)) taken.insert(channel);
  }
  FPP_LOCATION* first = nullptr;
  FPP_LOCATION* best = nullptr;
  int best_distance = 0;
  for (FPP_LOCATION* candidate : device()->get_locations(other)) {
    FPP_LOCATION* paired = find_paired_channel_location(candidate);
    if (paired == nullptr) continue;
    if (first == nullptr) first = paired;
    if (taken.count(paired) != 0) continue;
    // The weight makes the column count before the row. A candidate 40 rows away in the same
    // column scores 40, and one a single column away in the same row scores 1000000, so the first
    // wins. On a tie the earlier candidate stays.
    const int distance = std::abs(paired->x() - near->x()) * 1000000 + std::abs(paired->y() - near->y());
    if (best == nullptr || distance < best_distance) {
      best = paired;
      best_distance = distance;
    }
  }
  return best != nullptr ? best : first;
}

// Names the positive pad of a location, since that is the pin a user assigns. A null location or
// one without such a pad gives an empty text.
std::string HSSI_FPLAN_IMPL::pad_location_name(FPP_LOCATION* location) {
  FPP_LOCATION* pad = location != nullptr ? find_positive_pad_location(location) : nullptr;
  return pad != nullptr ? std::string(pad->name()) : std::string();
}

// ---------------------------------------------------------------------------------------------
// The design analysis of a run

void HSSI_FPLAN_IMPL::analyse_design() {
  // The pin table lives for one run. It has to be complete for all groups before
  // check_att_refclk_pins looks for partner pins, because the two pins of a pair may belong to
  // different groups.
  PIN_TABLES pins;
  // Both maps record who claimed a location first in this run. Claims left from the previous run
  // would make a cell appear to collide with itself or with a stale owner.
  m_location_to_channel.clear();
  m_location_to_cell.clear();
  for (HSSI_FPLAN_INTERFACE* group : m_interfaces) check_group_pins(group, pins);
  check_att_refclk_pins(pins);
  bool has_pma_aux_table = false;
  // One device channel with a PMA auxiliary location is enough to make the table usable. The table
  // is then consulted only if pma_aux_mode() holds too.
  for (const HSSI_FPLAN_CHANNEL* ch : m_device_channels) has_pma_aux_table = has_pma_aux_table || ch->m_pma_aux_location != nullptr;
  std::vector<std::pair<int64_t, std::vector<HSSI_FPLAN_CHANNEL*>>> six_packs;
  group_constrained_channels(has_pma_aux_table && pma_aux_mode(), six_packs);
  for (const auto& [key, channels] : six_packs) check_six_pack_plls(key, channels);
}

// The channels are checked first because check_location_constraints records the locations that the
// later passes read. The group's master CGB, reference clocks, partner clocks and reset pin
// follow.
void HSSI_FPLAN_IMPL::check_group_pins(HSSI_FPLAN_INTERFACE* group, PIN_TABLES& pins) {
  for (HSSI_FPLAN_CHANNEL* ch : group->m_channels) check_location_constraints(ch);
  if (!group->m_master_cgbs.empty()) {
    int x = -1;
    // Only the first master CGB is asked. Its location is entered under the group's first channel,
    // without an entry in m_location_to_cell, and check_pll_locations has to allow for that.
    FPP_LOCATION* location = find_user_location(group->m_master_cgbs.front(), nullptr, nullptr, &x, nullptr);
    if (location != nullptr) {
      note_location_constraint();
      check_group_side(group, x);
      if (!group->m_channels.empty()) m_location_to_channel[location] = group->m_channels.front();
    }
  }
  for (CDB_ATOM_NODE* atom : group->m_refclk_atoms) check_refclk_atom(group, atom, pins);
  check_partner_refclk_pins(group);
  check_hip_reset_pin(group);
}

// The reference clocks of the group's first channel's partner: on a reference-clock or receive pin.
void HSSI_FPLAN_IMPL::check_partner_refclk_pins(HSSI_FPLAN_INTERFACE* group) {
  if (group->m_channels.empty()) return;
  const HSSI_FPLAN_CHANNEL* first = group->m_channels.front();
  // The partner is found through its cell, as the first channel holds the paired cell and not the
  // paired channel. Without a pair or a registered partner there is nothing to check.
  auto partner = first->m_paired_cell != nullptr ? m_cell_to_channel.find(first->m_paired_cell) : m_cell_to_channel.end();
  if (partner == m_cell_to_channel.end()) return;
  for (CDB_ATOM_NODE* atom : partner->second->m_refclk_atoms) {
    FPP_CELL* cell = cell_of_atom(design(), atom);
    if (cell == nullptr) continue;
    int x = -1;
    FPP_LOCATION* location = find_user_location(cell, nullptr, nullptr, &x, nullptr);
    if (location == nullptr) continue;
    // Without a dedicated reference-clock location to compare types with, the legality of the pin
    // cannot be judged, so only its side is recorded.
    if (m_dedicated_refclk_location == nullptr) {
      if (x != -1) record_pin_side(atom, x);
    } else if (location->parent(m_dedicated_refclk_location->type()) == nullptr && location->parent(HSSI_RX_CHANNEL_CLUSTER) == nullptr) {
      post_error(hssi_make_msg_hssi_illegal_ref_clk_loc_msg(cell->name(), std::string(location->name())));
    }
  }
}

// A located clock is checked through the name of its device pad, while a clock with only a region
// contributes its side. The parent cell is examined in both cases, because the I/O standard check
// works on the cell that encloses the atom's cell.
void HSSI_FPLAN_IMPL::check_refclk_atom(HSSI_FPLAN_INTERFACE* group, CDB_ATOM_NODE* atom, PIN_TABLES& pins) {
  FPP_CELL* cell = cell_of_atom(design(), atom);
  if (cell == nullptr) return;
  int x = -1;
  FPP_LOCATION* location = find_user_location(cell, nullptr, nullptr, &x, nullptr);
  if (location != nullptr) {
    record_pin_side(atom, location->x());
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr) hssi_internal_error("dev_device != NULL", HSSI_SOURCE, __LINE__);
    const int gid = location->gid();
    if (gid == DEV_ILLEGAL_GLOBAL_ID) hssi_internal_error("pad_gid != DEV_ILLEGAL_GLOBAL_ID", HSSI_SOURCE, __LINE__);
    const DEV_PAD* pad = device->get_pad_info() != nullptr ? device->get_pad_info()->get_pad_by_global_id(gid) : nullptr;
    if (pad == nullptr) hssi_internal_error("positive_pad != NULL", HSSI_SOURCE, __LINE__);
    if (pad->is_valid_string_enum(DEV_PAD_STRING_USER_PIN_NAME)) {
      const std::string pin = pad->get_string_data(DEV_PAD_STRING_USER_PIN_NAME);
      // A user pin name containing "CLK" passes, which covers the "REFCLK" names as well.
      if (pin.find("REFCLK") == std::string::npos && pin.find("CLK") == std::string::npos && m_run_counter == 0) {
        post_error(hssi_make_msg_hssi_illegal_ref_clk_loc_msg(cell->name(), pin));
      }
      // Kind 2 marks a pin whose group starts with a channel of class 2, the ATT case that
      // check_att_refclk_pins looks for. Other pins get kind 1 and serve only as possible
      // partners. The entry also keeps the location and cell names for the message.
      const int kind = !group->m_channels.empty() && group->m_channels.front()->m_class == 2 ? 2 : 1;
      pins[pin] = {kind, {std::string(location->name()), cell->name()}};
    }
    note_location_constraint();
  } else if (x != -1) {
    record_pin_side(atom, x);
  }
  if (FPP_CELL* parent = cell->parent()) {
    int parent_x = -1;
    if (find_user_location(parent, nullptr, nullptr, &parent_x, nullptr) != nullptr) note_location_constraint();
    // The parent's column goes under the same atom id, so a parent and clock that disagree are
    // noticed by record_pin_side.
    if (parent_x != -1) record_pin_side(atom, parent_x);
    check_io_standard(parent, m_dedicated_refclk_location, cell->name(), "referecne clock");
  }
}

// An ATT group's reference clock on REFCLK<even>... while REFCLK<even+1>... is in use: the odd
// pin has the direct route to the receive channel.
void HSSI_FPLAN_IMPL::check_att_refclk_pins(const PIN_TABLES& pins) {
  for (const auto& [name, entry] : pins) {
    // Only ATT pins start a search, but the partner found may be a pin of either kind.
    if (entry.first != 2) continue;
    // A name without a number after "REFCLK" has no partner.
    if (name.size() < 7 || name.find("REFCLK") == std::string::npos || !std::isdigit(static_cast<unsigned char>(name[6]))) continue;
    std::size_t end = 6;
    long n = 0;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])) && n < 100000) n = n * 10 + (name[end++] - '0');
    if (n % 2 != 0) continue;
    // Finds where the text after the number starts, so that it can be carried over to the partner.
    // For REFCLK4L, n is 4, the rest starts at index 7 and the partner is REFCLK5L. For REFCLK10L
    // the number has two digits, the rest starts at index 8 and the partner is REFCLK11L.
    const std::size_t rest = n + 1 <= 10 ? 7 : 8;
    const std::string partner = name.substr(0, 6) + std::to_string(n + 1) + (rest < name.size() ? name.substr(rest) : std::string());
    auto it = pins.find(partner);
    if (it == pins.end()) continue;
    queue_message(hssi_make_msg_hssi_att_refclk_loc_msg(entry.second.first, it->second.second.first, entry.second.second));
  }
}

// The first column seen for an atom is kept and later ones are compared with it. The comparison is
// on the exact column and not on left or right, so callers must pass the same x for the same side.
void HSSI_FPLAN_IMPL::record_pin_side(CDB_ATOM_NODE* atom, int x) {
  auto [it, added] = m_pin_side.emplace(atom->get_id(), x);
  // One pin seen on both sides: the floorplan cannot follow it (nothing to post).
  if (!added && it->second != x) set_result(1);
}

// Scans the second strip for a channel with the RJ flag 0x04. A device with fewer than two strips
// has no right side and answers false.
bool HSSI_FPLAN_IMPL::right_strip_has_rj() const {
  if (m_strips.size() < 2) return false;
  const HSSI_FPLAN_LOC* right = m_strips[1];
  for (int i = 0, n = right->num_channels(); i < n; ++i) {
    const HSSI_FPLAN_CHANNEL* ch = right->get_channel(i);
    if (ch != nullptr && (ch->m_flags & 0x04) != 0) return true;
  }
  return false;
}

// Applies the column of one constrained cell to all reference-clock atoms of its group, because
// these must lie on the same side. A group without such atoms gets no side check.
void HSSI_FPLAN_IMPL::check_group_side(HSSI_FPLAN_INTERFACE* group, int x) {
  for (CDB_ATOM_NODE* atom : group->m_refclk_atoms) {
    record_pin_side(atom, x);
    // Columns up to 10 count as the left side, which needs no further test. The side is recorded
    // before this exit so that left-hand pins take part in the comparison too.
    if (x <= 10) continue;
    if (m_strips.size() == 1 && m_run_counter == 0) {
      post_error(hssi_make_msg_hssi_location_strip_not_available(atom_name(atom)));
      // Option bit 0x04 is cleared along with the error and is not set again here, so code that
      // reads the option after this point sees it off.
      m_options &= static_cast<uint8_t>(~0x04);
    }
    // The message says the right side has no RJ location: it is posted only when that holds.
    if (group->is_rj() && !group->m_channels.empty() && !right_strip_has_rj()) {
      post_error(hssi_make_msg_hssi_illegal_rj_side(atom_name(atom), group->m_channels.front()->m_name));
    }
  }
}

// Compares the IOSTD requirements of a cell with the options of a sample location of the same
// kind. The sample stands for all locations of its kind, so the check works before the cell has a
// place. A null cell or sample ends it quietly, which lets callers pass pad->parent() untested.
void HSSI_FPLAN_IMPL::check_io_standard(FPP_CELL* cell, FPP_LOCATION* sample, const std::string& signal, const std::string& kind) {
  if (m_run_counter > 0 || sample == nullptr || cell == nullptr) return;
  const FPP_SYMBOL iostd = FPP_SYMBOL::use("IOSTD");
  std::vector<FPP_SYMBOL> requested;
  for (const FPP_REQUIREMENT& r : cell->requirements()) {
    if (r.name == iostd && r.value.kind() == FPP_VAL::SYMBOL) requested.push_back(r.value.symbol());
  }
  if (requested.empty()) return;
  std::vector<FPP_LOCATION*> same_type = sample->descendants(cell->type());
  // The sample must contain exactly one location of the cell's type. With none or several it is
  // unclear whose options apply, and nothing is reported.
  if (same_type.size() != 1) return;
  const FPP_RESOURCE* legal = nullptr;
  for (const auto& ref : same_type.front()->resources()) {
    if (ref.resource->name() == iostd) {
      legal = ref.resource;
      break;
    }
  }
  if (legal == nullptr) return;
  // The user's names of the standards (a text the device database does not know stays as it is).
  const auto user_name = [](FPP_SYMBOL value) {
    const DEV_IO_STANDARD_ENUM standard = dstr_get_dev_io_standard_enum_by_string(value.text());
    return standard != DEV_IO_STANDARD_INVALID ? std::string(dstr_get_user_string(standard)) : value.text();
  };
  std::string list;
  // The legal standards are listed by their user names with commas between them, and the same text
  // goes into the message for each illegal request.
  for (FPP_SYMBOL value : legal->options()) list += (list.empty() ? "" : ",") + user_name(value);
  for (FPP_SYMBOL value : requested) {
    if (!legal->offers(value)) post_error(hssi_make_msg_hssi_ilegal_refclk_io_std_msg(signal, user_name(value), list, kind));
  }
}

// ---------------------------------------------------------------------------------------------
// Constrained channels by triplet and six-pack

FPP_LOCATION* HSSI_FPLAN_IMPL::find_buffer_location(FPP_LOCATION* location, bool att_too) const {
  // The order of the types is a priority. The first type with any descendant decides the answer: a
  // single one is returned, and several give null without trying the next type.
  std::vector<FPP_SYMBOL> types{element(1891), RX_BUF};
  if (att_too) {
    types.push_back(element(1969));
    types.push_back(element(1967));
  }
  for (FPP_SYMBOL type : types) {
    std::vector<FPP_LOCATION*> found = location->descendants(type);
    if (!found.empty()) return found.size() == 1 ? found.front() : nullptr;
  }
  return nullptr;
}

// Fills six_packs with the constrained channels by block. With the PMA auxiliary table the key is
// the id of the six-pack location, and channels are also compared by triplet. In strip mode the
// key is a block id from the hierarchy information.
void HSSI_FPLAN_IMPL::group_constrained_channels(bool pma_aux_table, std::vector<std::pair<int64_t, std::vector<HSSI_FPLAN_CHANNEL*>>>& six_packs) {
  // The constrained channels in channel creation order, so that every run meets them alike.
  std::vector<std::pair<HSSI_FPLAN_CHANNEL*, FPP_LOCATION*>> entries;
  for (const auto& [ch, location] : m_channel_to_location) {
    // A location can be null here, because check_location_constraints stores the partner of a
    // receive location without testing whether there is one.
    if (location != nullptr) entries.emplace_back(const_cast<HSSI_FPLAN_CHANNEL*>(ch), location);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first->m_order < b.first->m_order; });
  std::map<int64_t, std::size_t> index;
  // The index maps a key to its position in six_packs, so blocks keep the order in which their
  // first channel appeared and channels keep creation order within a block.
  const auto append = [&](int64_t key, HSSI_FPLAN_CHANNEL* ch) {
    auto [it, added] = index.emplace(key, six_packs.size());
    if (added) six_packs.push_back({key, {}});
    six_packs[it->second].second.push_back(ch);
  };
  std::unordered_map<const FPP_LOCATION*, HSSI_FPLAN_CHANNEL*> triplets;
  for (const auto& [ch, location] : entries) {
    FPP_LOCATION* buffer = find_buffer_location(location, pma_aux_table);
    if (buffer == nullptr) continue;
    if (pma_aux_table) {
      std::vector<FPP_LOCATION*> fxmm;
      trace_rr_from_location_type(buffer, iport(3361), FXMM_INTERFACE, oport(4620), fxmm, false);
      // A channel that reaches no FXMM interface belongs to no triplet. It is left out of the
      // six-pack as well, because this test comes before the append.
      if (fxmm.empty()) continue;
      if (FPP_LOCATION* six_pack = buffer->parent(HSSI_SIX_PACK_CLUSTER)) append(six_pack->id(), ch);
      // The first channel on an FXMM location becomes the owner of the triplet, and each later one
      // is compared with that owner. With A, B and C on one triplet, A is checked against B and C,
      // but B is not checked against C.
      auto [it, added] = triplets.emplace(fxmm.front(), ch);
      if (!added) check_triplet_sharing(it->second, ch);
      continue;
    }
    const int gid = buffer->gid();
    if (gid == DEV_ILLEGAL_GLOBAL_ID || m_hierarchy_info == nullptr) continue;
    const int parent = m_hierarchy_info->find_parent(gid, static_cast<DEV_ELEMENT_ENUM>(1288));
    if (parent == -1) continue;
    append(parent, ch);
  }
  // Strip mode keys are block ids, taken in ascending order.
  if (!pma_aux_table) std::sort(six_packs.begin(), six_packs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Channels of the same group may share a triplet without further test. For different groups
// can_share_triplet decides, and a refusal is reported in the first run with the pins of both
// channels.
void HSSI_FPLAN_IMPL::check_triplet_sharing(HSSI_FPLAN_CHANNEL* owner, HSSI_FPLAN_CHANNEL* other) {
  if (owner->m_interface == other->m_interface || m_run_counter != 0) return;
  if (HSSI_FPLAN_INTERFACE::can_share_triplet(owner->m_interface, other->m_interface)) return;
  const auto located = [&](HSSI_FPLAN_CHANNEL* ch, FPP_LOCATION*& location, FPP_CELL*& cell) {
    find_user_location(ch->m_cell, &location, &cell, nullptr, nullptr);
    // A channel constrained only through its receive partner has no pin of its own, so the
    // location recorded for it by check_location_constraints is used, and its own cell gives the
    // name.
    if (location == nullptr) location = m_channel_to_location[ch];
    if (cell == nullptr) cell = ch->m_cell;
  };
  FPP_LOCATION *lo = nullptr, *lp = nullptr;
  FPP_CELL *co = nullptr, *cp = nullptr;
  located(owner, lo, co);
  located(other, lp, cp);
  if (co == nullptr || cp == nullptr) return;
  CDB_ATOM_NODE* ao = PCC_MODULE::get_atom_from_fpp_cell(co);
  CDB_ATOM_NODE* ap = PCC_MODULE::get_atom_from_fpp_cell(cp);
  // Atom names are used only if both cells have an atom. Otherwise both fall back to cell names,
  // so the message does not mix the two kinds.
  const std::string no = ao != nullptr && ap != nullptr ? atom_name(ao) : co->name();
  const std::string np = ao != nullptr && ap != nullptr ? atom_name(ap) : cp->name();
  post_error(hssi_make_msg_hssi_constraint_check_triplet_msg(no, name_of(lo), np, name_of(lp)));
}

namespace {

const HSSI_FPLAN_CHANNEL* key_channel_of(const HSSI_FPLAN_INTERFACE* g) { return g != nullptr ? g->key_channel() : nullptr; }

}  // namespace

// Two groups that both lack a key channel count as equal, and a group with one never matches a
// group without.
bool HSSI_FPLAN_INTERFACE::same_pma_aux_merge_id(const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b) {
  const HSSI_FPLAN_CHANNEL* ka = key_channel_of(a);
  const HSSI_FPLAN_CHANNEL* kb = key_channel_of(b);
  if (ka == nullptr || kb == nullptr) return ka == kb;
  return ka->m_pma_aux_merge_id == kb->m_pma_aux_merge_id;
}

// The PMA auxiliary merge ids must match first. After that the last channel of each group decides
// through its FXMM ids.
bool HSSI_FPLAN_INTERFACE::can_share_triplet(const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b) {
  if (!same_pma_aux_merge_id(a, b)) return false;
  if (a == nullptr || b == nullptr || a->m_channels.empty() || b->m_channels.empty()) return true;
  const HSSI_FPLAN_CHANNEL* la = a->m_channels.back();
  const HSSI_FPLAN_CHANNEL* lb = b->m_channels.back();
  // Merge id 0 means that no merge was requested and puts no limit on sharing. Ids 3 and 3 with
  // group ids 1 and 2 refuse, and ids 0 and 3 allow.
  if (la->m_fxmm_merge_id != 0 && lb->m_fxmm_merge_id != 0) {
    return la->m_fxmm_merge_id == lb->m_fxmm_merge_id && la->m_fxmm_group_id == lb->m_fxmm_group_id;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Location-constraint consistency of one channel

bool HSSI_FPLAN_IMPL::check_location_constraints(HSSI_FPLAN_CHANNEL* v) {
  // A receive channel with a transmit partner is examined from the transmit side.
  if (v->m_direction == 1 && v->m_paired_cell != nullptr) return true;
  // The I/O standard is checked for both halves of a pair from here, because the early return
  // above skips the receive channel when its own turn comes. Every path returns true, so findings
  // reach the caller through post_error and not through the return value.
  if (FPP_CELL* pad = find_positive_pad_cell(v->m_cell)) {
    check_io_standard(pad->parent(), v->m_direction == 2 ? m_sample_tx_location : m_sample_rx_location, v->m_name, v->m_direction == 2 ? "TX" : "RX");
  }
  if (v->m_paired_cell != nullptr) {
    if (FPP_CELL* pad = find_positive_pad_cell(v->m_paired_cell)) check_io_standard(pad->parent(), m_sample_rx_location, pad->name(), "RX");
  }
  int x = -1, y = -1;
  FPP_LOCATION* l = find_user_location(v->m_cell, nullptr, nullptr, &x, &y);
  // An RJ channel on a location whose device channel is not RJ.
  if ((v->m_flags & 0x04) != 0 && l != nullptr && !m_strips.empty()) {
    auto it = m_tx_location_index.find(l);
    // A location missing from the index is treated as index 0. The strip is read at twice the
    // index, so index 3 looks at strip channel 6, and the test against num_channels() skips
    // positions beyond the strip's end.
    const int n = it != m_tx_location_index.end() ? it->second : 0;
    const HSSI_FPLAN_LOC* strip = x == 0 || m_strips.size() < 2 ? m_strips[0] : m_strips[1];
    const HSSI_FPLAN_CHANNEL* e = 2 * n < strip->num_channels() ? strip->get_channel(2 * n) : nullptr;
    if (e != nullptr && (e->m_flags & 0x04) == 0) {
      // The valid locations are every RJ location of the part, the right strip's after the left's.
      std::string valid;
      for (const HSSI_FPLAN_LOC* s : m_strips) valid += list_rj_channels(s);
      post_error(hssi_make_msg_hssi_illegal_rj_location(v->m_name, e->m_location_text, valid));
    }
  }
  // A constrained channel of a hard-IP group (its only channel, or its bonded group's first) in strip
  // mode: the hard-IP site and the LC PLL's route to the hard IP.
  HSSI_FPLAN_INTERFACE* group = v->m_interface;
  if (group != nullptr && (group->m_flags & 0x02) != 0 && l != nullptr && !pma_aux_mode() &&
      (group->m_channels.size() == 1 || (v->m_group != nullptr && !v->m_group->empty() && v->m_group->front() == v->m_cell->parent()))) {
    check_hip_location(v, l);
    check_lc_pll_to_hip(group);
  }
  FPP_LOCATION* l2 = v->m_paired_cell != nullptr ? find_user_location(v->m_paired_cell, nullptr, nullptr, nullptr, nullptr) : nullptr;
  if (l != nullptr) {
    // These entries feed later steps: m_channel_to_location is what group_constrained_channels
    // reads, and m_location_to_cell lets channels checked afterwards detect a cell on the partner
    // location.
    m_channel_to_location[v] = l;
    m_location_to_cell[l] = v->m_cell;
    if (l2 != nullptr) {
      FPP_LOCATION* m = find_paired_channel_location(l2);
      m_location_to_cell[l2] = v->m_paired_cell;
      // With both halves constrained, the partner of the receive location has to be the transmit
      // location itself.
      if (m != l) {
        // The receive pin is not the partner of the transmit location: name the one that is.
        const std::string q = pad_location_name(l);
        auto rx = m_cell_to_channel.find(v->m_paired_cell);
        if (rx != m_cell_to_channel.end()) {
          FPP_LOCATION* matching = find_paired_channel_location(l);
          post_error(hssi_make_msg_hssi_tx_rx_loc_not_compatible_msg(rx->second->m_name, pad_location_name(l2), v->m_name, q,
                                                                     pad_location_name(matching)));
        } else {
          post_error(hssi_make_msg_hssi_constraint_check_consistent_msg(v->m_name, m != nullptr ? pad_location_name(m) : std::string(), q));
        }
      }
    } else if (FPP_LOCATION* m = find_paired_channel_location(l)) {
      // Only the transmit side is constrained, so the partner location may already belong to
      // another channel. Just the channels checked earlier are in the map, so of two clashing
      // channels the later one reports the clash.
      auto it = m_location_to_cell.find(m);
      if (it != m_location_to_cell.end()) {
        FPP_CELL* other = it->second;
        FPP_CELL* da = other->ancestor(HSSI_DUPLEX_CHANNEL_CLUSTER);
        FPP_CELL* db = v->m_cell->ancestor(HSSI_DUPLEX_CHANNEL_CLUSTER);
        FPP_CELL* pa = find_positive_pad_cell(v->m_cell);
        FPP_CELL* pb = find_positive_pad_cell(other);
        // Sharing is an error only when both cells sit in duplex clusters and these differ. Halves
        // of one duplex channel belong together, and both pads are needed for the names in the
        // message.
        if (da != nullptr && db != nullptr && da != db && pa != nullptr && pb != nullptr) {
          post_error(hssi_make_msg_hssi_illegal_tx_rx_merge(pa->name(), pb->name()));
        }
      }
    }
  }
  if (l != nullptr || l2 != nullptr) {
    note_location_constraint();
    check_group_side(v->m_interface, (l != nullptr ? l : l2)->x());
  } else if (x != -1 && v->m_interface != nullptr) {
    check_group_side(v->m_interface, x);
    // With a region and no pin the group keeps the column and row, so that the preference is
    // available without an exact location.
    v->m_interface->m_region_x = x;
    v->m_interface->m_region_y = y;
  }
  if (v->m_paired_cell != nullptr && l == nullptr && l2 != nullptr) {
    // The transmit half takes the partner of the receive location, so a channel constrained on its
    // receive pin alone still takes part in the triplet and six-pack grouping. The partner can be
    // null, and the grouping skips such entries.
    m_channel_to_location[v] = find_paired_channel_location(l2);
    m_location_to_cell[l2] = v->m_paired_cell;
  }
  check_pll_locations(v);
  return true;
}

// Checks the constrained PLLs of one channel against its duplex channel and against PLLs that
// other groups put on the same location. It then applies the columns of upstream PLLs and of the
// FXMM and CGB cells to the group's side.
void HSSI_FPLAN_IMPL::check_pll_locations(HSSI_FPLAN_CHANNEL* v) {
  HSSI_FPLAN_INTERFACE* group = v->m_interface;
  const auto side = [&](int x) {
    if (group != nullptr) check_group_side(group, x);
  };
  for (std::size_t i = 0; i < v->m_plls.size(); ++i) {
    FPP_CELL* k = v->m_plls[i];
    FPP_LOCATION* pl = find_user_location(k, nullptr, nullptr, nullptr, nullptr);
    if (pl == nullptr) continue;
    side(pl->x());
    auto owner = m_location_to_channel.find(pl);
    HSSI_FPLAN_CHANNEL* o = owner != m_location_to_channel.end() ? owner->second : nullptr;
    note_location_constraint();
    // A CDR PLL inside a duplex channel must sit in that channel.
    FPP_CELL* top = k->top_ancestor();
    if (top != nullptr && top->type() == HSSI_DUPLEX_CHANNEL_CLUSTER) {
      if (FPP_LOCATION* tl = find_user_location(top, nullptr, nullptr, nullptr, nullptr)) {
        std::vector<FPP_LOCATION*> cdrs = CDR_PLL ? tl->descendants(CDR_PLL) : std::vector<FPP_LOCATION*>();
        if (!cdrs.empty() && cdrs.front() != pl) {
          post_error(hssi_make_msg_hssi_cdr_pll_tx_ch_mismatch_location(k->name(), std::string(pl->name()), std::string(cdrs.front()->name())));
        }
      }
    }
    // Merge ids run parallel to m_plls. A PLL beyond the end of that list gets -1, the same value
    // used below for a cell without a recorded id.
    const int merge_id = i < v->m_pll_merge_ids.size() ? v->m_pll_merge_ids[i] : -1;
    // The first channel to use a PLL location claims it and records the PLL cell and merge id. A
    // later channel of the same group may use it freely, and one of another group has to match
    // those records.
    if (o == nullptr) {
      m_location_to_channel[pl] = v;
      m_location_to_cell[pl] = k;
      m_pll_merge_id[k] = merge_id;
    } else if (o->m_interface != v->m_interface) {
      auto claimed = m_location_to_cell.find(pl);
      // A location claimed for a master CGB in check_group_pins has an owner channel but may have
      // no cell here, and without a cell there is no PLL to compare.
      if (claimed == m_location_to_cell.end()) continue;
      FPP_CELL* x_cell = claimed->second;
      auto x_merge = m_pll_merge_id.find(x_cell);
      // Sharing across groups needs equal PLL merge ids and equal FXMM merge ids. One difference
      // is enough for an error, unless both cells stand for the same atom.
      const bool differ = (x_merge != m_pll_merge_id.end() ? x_merge->second : -1) != merge_id || o->m_fxmm_merge_id != v->m_fxmm_merge_id;
      CDB_ATOM_NODE* ax = PCC_MODULE::get_atom_from_fpp_cell(x_cell);
      CDB_ATOM_NODE* ak = PCC_MODULE::get_atom_from_fpp_cell(k);
      if (differ && ax != nullptr && ak != nullptr && ax != ak) {
        post_error(hssi_make_msg_hssi_constraint_check_merge_msg(atom_name(ax), atom_name(ak), std::string(pl->name())));
      }
    }
  }
  // PLLs upstream of the channel's PLLs (through clock muxes and reference-clock clusters).
  std::vector<FPP_CELL*> upstream;
  collect_upstream_plls(v->m_plls, upstream);
  for (FPP_CELL* p : upstream) {
    FPP_LOCATION* rl = find_user_location(p, nullptr, nullptr, nullptr, nullptr);
    if (rl == nullptr) continue;
    if (m_strips.size() < 2) {
      // With a single strip the exact column says nothing about a side, so the left column 0 is
      // used.
      side(0);
    } else {
      const HSSI_FPLAN_CHANNEL* right_first = m_strips[1]->num_channels() > 0 ? m_strips[1]->get_channel(0) : nullptr;
      // The right side is recognised by the column of the right strip's first channel. If that is
      // unknown, sx stays -1 and cannot match, since columns below 10 are handled first. A PLL in
      // between gives no side but still counts as a constraint.
      const int sx = right_first != nullptr && right_first->m_location != nullptr ? right_first->m_location->x() : -1;
      if (rl->x() < 10) {
        side(0);
      } else if (rl->x() == sx) {
        side(rl->x());
      }
    }
    note_location_constraint();
  }
  for (FPP_CELL* cell : {v->m_fxmm_cell, v->m_tx_cgb_cell}) {
    if (cell == nullptr) continue;
    int x = -1;
    if (find_user_location(cell, nullptr, nullptr, &x, nullptr) == nullptr) continue;
    side(x);
    note_location_constraint();
  }
}

// Each entry ends with a space, so the caller can join the lists of several strips directly.
std::string HSSI_FPLAN_IMPL::list_rj_channels(const HSSI_FPLAN_LOC* node) const {
  std::string text;
  const int n = node->num_channels();
  for (int i = 0; i < n; ++i) {
    const HSSI_FPLAN_CHANNEL* ch = node->get_channel(i);
    if (ch != nullptr && (ch->m_flags & 0x04) != 0) text += ch->m_location_text + " ";
  }
  return text;
}

// Searches backwards along the links from the given PLLs. The path continues through clock muxes
// and reference-clock clusters and stops at the first PLL it meets, which is added to the result.
// Links through other cell types are not followed.
void HSSI_FPLAN_IMPL::collect_upstream_plls(const std::vector<FPP_CELL*>& plls, std::vector<FPP_CELL*>& result) {
  std::vector<FPP_CELL*> work(plls.begin(), plls.end());
  std::unordered_set<const FPP_CELL*> visited;
  // The loop goes by index because work grows inside it, and push_back may invalidate iterators.
  for (std::size_t i = 0; i < work.size(); ++i) {
    FPP_CELL* w = work[i];
    for (const FPP_LINK* link : w->links()) {
      FPP_CELL* s = link->source_cell();
      // A link whose source is the cell itself leads downstream and is skipped. The visited set
      // keeps loops in the clock network from running forever and a PLL reached by two paths from
      // being listed twice.
      if (s == w || link->is_removed() || visited.count(s)) continue;
      if (pll_of_cell(s) != nullptr) {
        result.push_back(s);
        visited.insert(s);
      } else if (s->type() == CLKMUX_GROUP || s->type() == HSSI_REFCLK_CLUSTER) {
        work.push_back(s);
        visited.insert(s);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Six-pack PLL rules

void HSSI_FPLAN_IMPL::check_six_pack_plls(int64_t /*key*/, const std::vector<HSSI_FPLAN_CHANNEL*>& channels) {
  // A six-pack starts with six usable channels. One is taken off for each channel whose group has
  // a master CGB and one for each channel without PLLs, so a channel with both costs two. Four
  // such channels give 6 - 8 = -2.
  int usable = 6;
  std::vector<HSSI_FPLAN_INTERFACE*> groups;
  for (const HSSI_FPLAN_CHANNEL* ch : channels) {
    HSSI_FPLAN_INTERFACE* g = ch->m_interface;
    if (g != nullptr && !g->m_master_cgbs.empty()) --usable;
    if (ch->m_plls.empty()) --usable;
    if (g != nullptr && std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
  }
  int cmu = 0;
  HSSI_FPLAN_USAGE total;
  for (HSSI_FPLAN_INTERFACE* g : groups) {
    HSSI_FPLAN_USAGE usage;
    get_interface_usage(g, usage);
    // Groups with a master CGB, without channels, or whose first channel has no PLL do not add to
    // the totals. The totals therefore describe the groups that drive their channels directly from
    // their own PLLs.
    if (!g->m_master_cgbs.empty() || g->m_channels.empty() || g->m_channels.front()->m_plls.empty()) continue;
    if (g->is_duplex()) cmu += usage.m_cmu_plls;
    total.add(usage);
  }
  // The rules are tried in the order CMU, LC, fractional, and only the first one broken is
  // reported. The LC limit applies only when the counted groups have no ATT channels.
  if (cmu > 2) {
    report_six_pack_violation(channels, 0);
  } else if (total.m_lc_plls > 2 && total.m_tx_att_channels == 0 && total.m_rx_att_channels == 0) {
    report_six_pack_violation(channels, 1);
  } else if (total.m_fplls > 2) {
    report_six_pack_violation(channels, 3);
  }
  // A negative usable count never fires the rule.
  if (usable >= 0 && total.m_tx_channels > usable && !pma_aux_mode()) report_x1_over_capacity(groups, usable - total.m_cmu_plls);
}

// The reason is an index into the table of texts. The callers pass 0, 1 or 3, and the empty entry
// at 2 keeps the later text in its place.
void HSSI_FPLAN_IMPL::report_six_pack_violation(const std::vector<HSSI_FPLAN_CHANNEL*>& channels, int reason) {
  if (m_run_counter > 0) return;
  static const char* const k_reasons[] = {"Your design contains more than two CMU PLLs in the same HSSI transceiver bank",
                                          "Your design contains more than two HRB (LC) PLLs in the same HSSI transceiver bank", "",
                                          "Your design contains more than two FRACTIONAL PLLs in the same HSSI transceiver bank"};
  std::string signals;
  for (const HSSI_FPLAN_CHANNEL* ch : channels) {
    FPP_LOCATION* location = nullptr;
    FPP_CELL* cell = nullptr;
    find_user_location(ch->m_cell, &location, &cell, nullptr, nullptr);
    // A channel constrained only on its receive side is named by that pin. Channels without any
    // located pin are left out of the list, since there is no pin to show.
    if (cell == nullptr && ch->m_paired_cell != nullptr) find_user_location(ch->m_paired_cell, &location, &cell, nullptr, nullptr);
    if (cell == nullptr) continue;
    CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    if (atom == nullptr) continue;
    signals += "Signal " + atom_name(atom) + " assigned to Pin " + name_of(location) + ";  ";
  }
  // In PMA auxiliary mode the finding is a queued warning, and in strip mode it is an error.
  if (pma_aux_mode()) {
    queue_message(hssi_make_msg_hssi_constraint_check_6pack_msg_w(k_reasons[reason], signals));
  } else {
    post_error(hssi_make_msg_hssi_constraint_check_6pack_msg_e(k_reasons[reason], signals));
  }
}

// The groups come by value because they are sorted here by IP name, which gives the channel list a
// fixed order for groups with different names. The stable sort leaves groups of equal name as they
// were met.
void HSSI_FPLAN_IMPL::report_x1_over_capacity(std::vector<HSSI_FPLAN_INTERFACE*> groups, int usable) {
  if (m_run_counter > 0) return;
  std::stable_sort(groups.begin(), groups.end(), [](const HSSI_FPLAN_INTERFACE* a, const HSSI_FPLAN_INTERFACE* b) { return a->m_ip_name < b->m_ip_name; });
  std::string names;
  for (const HSSI_FPLAN_INTERFACE* g : groups) {
    // Channels fed through a master CGB are not part of the count that went over capacity, so they
    // are not named.
    if (!g->m_master_cgbs.empty()) continue;
    for (const HSSI_FPLAN_CHANNEL* ch : g->m_channels) names += ch->m_name + " ";
  }
  post_error(hssi_make_msg_hssi_illegal_x1_location_over_capacity(names, usable));
}

/*
 * Prepares the transceiver atoms of a netlist: it adds PMA_AUX and PMA_UC atoms for unused device
 * places, merges pairs of FXMM interfaces that name the same XCVR_RECONFIG_GROUP, and takes ground
 * off the inputs of test atoms. work() checks the master option and hands over to run(), which
 * first scans the atoms and starts editing after the scan. The scan fills the atom lists, the
 * reservation counts and the group records, and the later steps live off these. The records sit in
 * two containers with the same content, one that rejects duplicates and one sorted into groups by
 * name. Merging goes through the groups, aligns the inputs of each legal pair and then lets the
 * modification utility fuse the two atoms.
 */
#include "periph/hssi/hssi_preprocess_netlist.h"

#include <iterator>
#include <unordered_map>

#include "host/assign/acf.h"
#include "host/assign/hdb.h"
#include "host/device/hinf_device_data.h"
#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/bpm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_util.h"
#include "host/netlist/cut_compare_atoms.h"
#include "host/netlist/cut_hssi_netlist_util.h"
#include "host/netlist/cut_rw_hssi_pma_util.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_core_clock_op.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_netlist_util.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_preprocess_netlist"

namespace {

constexpr CDB_ATOM_BASIC_TYPE FXMM_IF_BASIC_TYPE = static_cast<CDB_ATOM_BASIC_TYPE>(119);
constexpr DEV_ELEMENT_ENUM CDR_PLL_ELEMENT = static_cast<DEV_ELEMENT_ENUM>(1946);

// An interface of these kinds already serves two roles. read_reconfig_group_assignments makes no
// record for it, neither from its own option nor from a member's, so these kinds do not reach the
// pair check while merging.
bool is_combined_kind(int kind) {
  return kind == HSSI_FXMM_IF_TYPE_TX_AND_RX || kind == HSSI_FXMM_IF_TYPE_MCGB_AND_LCPLL || kind == HSSI_FXMM_IF_TYPE_CDRPLL_AND_TX;
}

// The group option of an atom, or null.
HDB_OPTION* group_option(const CDB_ATOM_NODE* atom) { return CUT_ACF_ASSIGNMENT_UTIL::get_option_from_acf(atom, ACF_XCVR_RECONFIG_GROUP); }
bool is_string_option(const HDB_OPTION* option) { return CUT_ACF_ASSIGNMENT_UTIL::get_option_value_type(option) == HDB_VALUE_STRING; }

// The order of the arguments does not matter, because records are sorted by atom id and either
// kind may come first: (RX_ONLY, TX_ONLY) passes through the swapped half of the first test. Two
// interfaces of the same kind match no pair.
bool allowed_pair(int a, int b) {
  auto either = [&](int x, int y) { return (a == x && b == y) || (a == y && b == x); };
  return either(HSSI_FXMM_IF_TYPE_TX_ONLY, HSSI_FXMM_IF_TYPE_RX_ONLY) || either(HSSI_FXMM_IF_TYPE_MCGB_ONLY, HSSI_FXMM_IF_TYPE_LCPLL_ONLY) ||
         either(HSSI_FXMM_IF_TYPE_TX_ONLY, HSSI_FXMM_IF_TYPE_CDRPLL_ONLY);
}

// The line is passed in by the caller, so the internal error points at the method that received
// the wrong atom and not at this helper.
void check_fxmm_basic_type(const CDB_ATOM_NODE* atom, int line) {
  if (cdb_get_atom_basic_type(atom->get_atom_type()) != FXMM_IF_BASIC_TYPE) {
    hssi_internal_error("basic_type == CDB_ATOM_HSSI_FXMM_IF_ENUM", HSSI_SOURCE, line);
  }
}

// Both terms of a bit present on both atoms must be connected.
void check_connected(const CDB_ATOM_ITERM* t1, const CDB_ATOM_ITERM* t2, int line) {
  // A term that exists on one atom alone fails here too. Callers must therefore return early for a
  // bit that is absent on both, and must have established beforehand that the two interfaces use
  // the same bits.
  if (t1 == nullptr || t2 == nullptr || !cdb_is_connected(t1) || !cdb_is_connected(t2)) {
    hssi_internal_error("cdb_is_connected(iterm1) && cdb_is_connected(iterm2)", HSSI_SOURCE, line);
  }
}

// Calls `visit(port, bit)` for every bit of the physical input ports of a's type that both atoms
// have, while it answers true.
template <class VISIT>
void for_each_shared_input_bit(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b, VISIT visit) {
  // The port list comes from a's type alone, and a port that b does not implement is passed over,
  // so bits private to one atom are not visited. A false answer from visit ends the whole walk,
  // not just the current port.
  const WYS_PORT_MAP_ENTRY* map = WYS_INFO::get_port_map(a->get_atom_type());
  const int size = WYS_INFO::get_port_map_size(a->get_atom_type());
  for (int i = 0; i < size; ++i) {
    if (map[i].is_virtual != 0) continue;
    const auto port = static_cast<DB_INPUT_PORT_TYPE>(map[i].port_type_index);
    if (!a->implements(port) || !b->implements(port)) continue;
    for (int bit = 0; bit < map[i].size; ++bit) {
      if (!visit(port, static_cast<uint16_t>(bit))) return;
    }
  }
}

// Whether every bit that the two interfaces share is connected on both or absent on both. A user's
// interfaces may use different bits of one bus; such a pair cannot be aligned bit by bit.
bool shared_inputs_connected(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) {
  // Starts true so that two atoms without a common bit count as compatible. The lambda overwrites
  // the value at each bit, and since the walk stops at the first false, the last value written is
  // the answer for the whole pair.
  bool connected = true;
  for_each_shared_input_bit(a, b, [&](DB_INPUT_PORT_TYPE port, uint16_t bit) {
    const CDB_ATOM_ITERM* t1 = a->get_input_term_by_type(port, bit);
    const CDB_ATOM_ITERM* t2 = b->get_input_term_by_type(port, bit);
    connected = (t1 == nullptr && t2 == nullptr) || (t1 != nullptr && t2 != nullptr && cdb_is_connected(t1) && cdb_is_connected(t2));
    return connected;
  });
  return connected;
}


constexpr CDB_ATOM_TYPE ATOM_PMA_AUX = static_cast<CDB_ATOM_TYPE>(150);
constexpr CDB_ATOM_TYPE ATOM_PMA_UC = static_cast<CDB_ATOM_TYPE>(171);
constexpr DB_OUTPUT_PORT_TYPE OPORT_PMA_AUX = static_cast<DB_OUTPUT_PORT_TYPE>(9430);
constexpr DB_OUTPUT_PORT_TYPE OPORT_PMA_UC = static_cast<DB_OUTPUT_PORT_TYPE>(9562);
// Boundary-port partitions of this kind hold no FXMM interface of the design's own.
constexpr int BPM_KIND_SKIPPED = 3;
constexpr HDB_INSTANCE_NAME_FLAG NAME_FLAG_FITTER_INSERTED = static_cast<HDB_INSTANCE_NAME_FLAG>(0x4000);

bool option_enabled(const char* name) { return cfg_is_on(name, true); }
// The static keeps the first answer for the rest of the process, so a setting changed after the
// first call has no effect here. The other option functions below work the same way.
bool option_preprocessor() {
  static const bool on = option_enabled("hssi_rw_fpp_module_enable_netlist_preprocessor");
  return on;
}
bool option_insert_pma_aux() {
  static const bool on = option_enabled("hssi_rw_enable_insert_pma_aux_op");
  return on;
}
bool option_insert_pma_uc() {
  static const bool on = option_enabled("hssi_rw_enable_insert_pma_uc_op");
  return on;
}
bool option_merge_fxmm_if() {
  static const bool on = option_enabled("hssi_rw_enable_merge_fxmm_if_op");
  return on;
}
bool option_sweep_te_test_gnd() {
  static const bool on = option_enabled("hssi_rw_enable_sweep_te_test_atom_iterm_gnd_op");
  return on;
}

// The receive channel's atoms that the receive-transmit pairing connects the transmitter to.
constexpr CDB_ATOM_TYPE ATOM_TYPE_PAIR_SOURCE = static_cast<CDB_ATOM_TYPE>(699);
// This atom is read but not rewired: its input 8155 has to be grounded before the pairing connects
// the atom of the other type to the transmit buffer.
constexpr CDB_ATOM_TYPE ATOM_TYPE_PAIR_SINK = static_cast<CDB_ATOM_TYPE>(700);

// Whether a cluster of the utility (null: none) holds the atom.
bool clusters_hold(const CUT_HSSI_NETLIST_UTIL* clusters, const CDB_ATOM_NODE* atom) {
  // Without a clustering there is nothing that could be out of date, hence false. Otherwise one
  // hit under any cluster type is enough, because one outdated cluster makes the whole utility
  // unfit for reuse.
  if (clusters == nullptr) return false;
  for (int type = HINF_CLUSTER_TYPE_NONE + 1; type < HINF_CLUSTER_TYPE_MAX; ++type) {
    if (clusters->find_ancestor_cluster(static_cast<HINF_CLUSTER_TYPE_ENUM>(type), atom) != nullptr) return true;
  }
  return false;
}

// Whether a clustering rule of the device data joins the atoms of a connection from (source
// element, output port) to (destination element, input port).
bool clustering_rule_names(const HINF_DEVICE_DATA* data, DEV_ELEMENT_ENUM src_element, DB_OUTPUT_PORT_TYPE src_oport,
                           DEV_ELEMENT_ENUM dst_element, DB_INPUT_PORT_TYPE dst_iport) {
  // Both rule lists of the device data count, and all four parts of the connection have to match.
  // Pointers to the lists are iterated so that the vectors are not copied.
  for (const std::vector<HINF_CLUSTER_INFO>* list : {&data->get_netlist_clustering_infos(), &data->get_cluster_infos()}) {
    for (const HINF_CLUSTER_INFO& info : *list) {
      for (const HINF_CLUSTER_CONNECTION& k : info.connections) {
        if (k.src_element == src_element && k.src_oport == src_oport && k.dst_element == dst_element && k.dst_iport == dst_iport) return true;
      }
    }
  }
  return false;
}

// Takes the address of the caller's pointer so that it can be reset. The null left behind tells
// pair_rx_only_and_tx_only to build a new clustering the next time it needs one.
void drop_clusters(CUT_HSSI_NETLIST_UTIL** clusters) {
  CUT_HSSI_NETLIST_UTIL::destroy(*clusters);
  *clusters = nullptr;
}

}  // namespace

// The key is interface id, group name and kind; member atom and location take no part. An
// interface whose four members all name group "g0" therefore yields one record, that of the first
// member inserted. Ids instead of addresses keep the order independent of memory layout. The
// comparison reads the atoms, so records must not be looked up or inserted once a merge has
// deleted one of them; run() empties both containers before it collects again.
bool HSSI_RECONFIG_GROUP_RECORD_LESS::operator()(const HSSI_RECONFIG_GROUP_RECORD& a, const HSSI_RECONFIG_GROUP_RECORD& b) const {
  const CDB_ATOM_ID ia = a.fxmm_if_atom != nullptr ? a.fxmm_if_atom->get_id() : 0;
  const CDB_ATOM_ID ib = b.fxmm_if_atom != nullptr ? b.fxmm_if_atom->get_id() : 0;
  if (ia != ib) return ia < ib;
  if (a.group_name != b.group_name) return a.group_name < b.group_name;
  return a.kind < b.kind;
}

HSSI_PREPROCESS_NETLIST::HSSI_PREPROCESS_NETLIST(HINF_DEVICE_DATA* device_data, HSSI_DEVICE_INFO* device_info, CDB_ATOM_NETLIST* netlist,
                                                 AMM_ATOM_MOD_UTILITY* amu, BPM_BOUNDARY_PORT_MANAGER* bpm)
    : m_device_data(device_data),
      m_device_info(device_info),
      m_netlist(netlist),
      m_amu(amu),
      m_bpm(bpm),
      m_create_pma_aux_in_ip_partition(cfg_is_on("hssi_rw_create_pma_aux_in_ip_partition", true)) {}

// Both containers must be emptied together: insert_record adds to the groups only what the record
// set accepts as new, so a leftover record would keep its group from being filled again.
void HSSI_PREPROCESS_NETLIST::clear_reconfig_groups() {
  m_group_records.clear();
  m_groups.clear();
}

// The record set decides whether the key is new, and only then does the group get its copy. On a
// duplicate the record already stored stays as it is, with its member and location, and the caller
// learns of it through false.
bool HSSI_PREPROCESS_NETLIST::insert_record(const HSSI_RECONFIG_GROUP_RECORD& record) {
  if (!m_group_records.insert(record).second) return false;
  m_groups[record.group_name].insert(record);
  return true;
}

// A group can be named on the interface itself or on an atom reached from its output. The
// interface's own record is held back while the members are walked, so that a member naming the
// same group can supply a more exact record, or a member without an option can lend its location.
// False means that the interface and a member name different groups; the remaining members are
// still examined.
bool HSSI_PREPROCESS_NETLIST::read_reconfig_group_assignments(CUT_MSGR* msgr, CDB_ATOM_NODE* fxmm_if_atom, const HSSI_FXMM_PATH_ROW* rx_rows,
                                                              int rx_row_count, const HSSI_FXMM_PATH_ROW* tx_rows, int tx_row_count) {
  HSSI_ASSERT(fxmm_if_atom != 0);
  bool result = true;
  const HSSI_FXMM_UTIL* fxmm = HSSI_FXMM_UTIL::get_instance();
  const int kind = fxmm->classify_fxmm_interface(fxmm_if_atom);
  const std::string& path = fxmm_if_atom->get_string_hpath();

  // The interface's own record, pending until its key is in the set.
  const HDB_OPTION* own_option = group_option(fxmm_if_atom);
  std::string group;
  HSSI_RECONFIG_GROUP_RECORD own;
  bool own_pending = false;
  if (is_string_option(own_option)) {
    group = own_option->get_value_str();
    if (!is_combined_kind(kind)) {
      hssi_debug_printf("FOUND: set_instance_assignment -name XCVR_RECONFIG_GROUP %s -to %s", group.c_str(), path.c_str());
      // The interface stands in as its own member here, and gid -1 means that no location is known
      // yet. The member loop may fill the location in before the record is stored.
      own = {fxmm_if_atom, group, kind, fxmm_if_atom, -1, ""};
      own_pending = m_group_records.count(own) == 0;
    }
  }

  std::vector<CDB_ATOM_NODE*> members;
  switch (kind) {
    // This kind has a single member, found directly behind the interface's output, and so needs no
    // path table. The RX and TX kinds walk the row tables handed in by run().
    case HSSI_FXMM_IF_TYPE_CDRPLL_ONLY:
      if (CDB_ATOM_NODE* cdr = CUT_ATOM_UTIL::get_atom_via_driver_atom_iterm(fxmm_if_atom, DB_OPORT_FXMM_OUT, CDR_PLL_ELEMENT,
                                                                             DB_IPORT_RECONFIG_IN)) {
        members.push_back(cdr);
      }
      break;
    case HSSI_FXMM_IF_TYPE_RX_ONLY:
      fxmm->get_atom_nodes(fxmm_if_atom, rx_rows, rx_row_count, &members);
      break;
    case HSSI_FXMM_IF_TYPE_TX_ONLY:
      fxmm->get_atom_nodes(fxmm_if_atom, tx_rows, tx_row_count, &members);
      break;
    case HSSI_FXMM_IF_TYPE_TX_AND_RX:
      fxmm->get_atom_nodes(fxmm_if_atom, rx_rows, rx_row_count, &members);
      fxmm->get_atom_nodes(fxmm_if_atom, tx_rows, tx_row_count, &members);
      break;
    // For the remaining kinds no members are gathered, so their record can come only from the
    // option on the interface itself and carries no location. The combined kinds among them have
    // nothing pending.
    default:
      if (own_pending) insert_record(own);
      return result;
  }

  for (CDB_ATOM_NODE* member : members) {
    if (member == nullptr) continue;
    int location_gid = -1;
    const std::string location = fxmm->get_location_assignment(m_device_info, member, &location_gid);
    if (location_gid != -1) {
      hssi_debug_printf("INFO: Found location assignment %s for instance %s.", location.c_str(), member->get_string_hpath().c_str());
    }
    bool inserted = false;
    if (const HDB_OPTION* member_option = group_option(member)) {
      // A member skipped here does not store the pending own record either; that is left to a
      // later member.
      if (!is_string_option(member_option) || is_combined_kind(kind)) continue;
      const std::string& member_group = member_option->get_value_str();
      // The error names both assignments, and the loop goes on so that further conflicts on the
      // same interface are reported in the same run.
      if (own_option != nullptr && group != member_group) {
        MSG_POST* error = hssi_make_msg_hssi_xcvr_reconfig_group_conflicting_zsf_msg(path);
        // The assignment is named by its instance, the group by its name (the text reads so).
        error->add_msg(hssi_make_msg_hssi_xcvr_reconfig_group_zsf_fxmm_if(path, group));
        error->add_msg(hssi_make_msg_hssi_xcvr_reconfig_group_zsf_pin(member_group, member->get_string_hpath()));
        msgr->add(error);
        result = false;
        continue;
      }
      hssi_debug_printf("FOUND: set_instance_assignment -name XCVR_RECONFIG_GROUP %s -to %s", member_group.c_str(),
                        member->get_string_hpath().c_str());
      // When the interface and the member name the same group, this key equals that of the pending
      // own record. The member's record takes its place, carrying the member's path and location,
      // and the own record is then dropped.
      inserted = insert_record({fxmm_if_atom, member_group, kind, member, location_gid, location});
    } else if (own_pending) {
      // Reached when the member has no option of its own. The location of this member is all that
      // the own record takes over; its member atom remains the interface.
      if (location_gid != -1) {
        own.location_gid = location_gid;
        own.location = location;
      }
      inserted = insert_record(own);
    }
    if (inserted) own_pending = false;
  }
  return result;
}

// Each group ends in one of three ways. A single record is reported but does not fail the pass,
// more than two records fail it with one message per member, and exactly two are checked for a
// legal pair of kinds and merged. A failing group does not stop the others; the return value tells
// whether all went well.
bool HSSI_PREPROCESS_NETLIST::merge_fxmm_interfaces(CUT_MSGR* msgr) {
  bool ok = true;
  // Interfaces merged away in this run, by id, with the atom that absorbed them: a later group
  // that names one works on its survivor and never touches the deleted atom. The records' atoms
  // are all alive here; their ids are taken now, so that a record whose atom was merged away is
  // looked up by its pointer value and never read.
  std::unordered_map<const CDB_ATOM_NODE*, CDB_ATOM_ID> record_ids;
  for (const HSSI_RECONFIG_GROUP_RECORD& r : m_group_records) record_ids.emplace(r.fxmm_if_atom, r.fxmm_if_atom->get_id());
  std::unordered_map<CDB_ATOM_ID, CDB_ATOM_NODE*> survivors;
  auto live = [&](CDB_ATOM_NODE* record_atom) {
    CDB_ATOM_NODE* atom = record_atom;
    for (auto it = survivors.find(record_ids.at(record_atom)); it != survivors.end(); it = survivors.find(atom->get_id())) atom = it->second;
    return atom;
  };
  // The clusters that the receive-transmit pairing reads, made once for the pass and made again
  // only after an edit that may change them.
  CUT_HSSI_NETLIST_UTIL* clusters = nullptr;
  // The pairing acts only on a netlist with atoms of both pairing types; without them the clusters
  // are never made. Merging makes no such atoms, so one look per pass suffices.
  int pairing_atoms = -1;  // unknown
  auto pairing_may_act = [&] {
    // The netlist is searched the first time an aligned pair asks, so a pass in which no pair gets
    // that far does not pay for the walk.
    if (pairing_atoms < 0) {
      bool source = false;
      bool sink = false;
      hssi_for_each_atom(m_netlist, [&](CDB_ATOM_NODE* atom) {
        source = source || atom->get_atom_type() == ATOM_TYPE_PAIR_SOURCE;
        sink = sink || atom->get_atom_type() == ATOM_TYPE_PAIR_SINK;
      });
      pairing_atoms = source && sink ? 1 : 0;
    }
    return pairing_atoms == 1;
  };
  for (const auto& [name, records] : m_groups) {
    if (records.size() == 1) {
      msgr->add(hssi_make_msg_hssi_xcvr_reconfig_group_one_zsf_msg(name, records.begin()->member_atom->get_string_hpath()));
      continue;
    }
    if (records.size() > 2) {
      for (const HSSI_RECONFIG_GROUP_RECORD& r : records) {
        msgr->add(hssi_make_msg_hssi_xcvr_reconfig_group_zsf_invalid_msg(name, r.member_atom->get_string_hpath()));
      }
      ok = false;
      continue;
    }
    const HSSI_RECONFIG_GROUP_RECORD& first = *records.begin();
    const HSSI_RECONFIG_GROUP_RECORD& second = *std::next(records.begin());
    if (!allowed_pair(first.kind, second.kind)) {
      report_invalid_pair(msgr, first, second);
      ok = false;
      continue;
    }
    CDB_ATOM_NODE* fa = live(first.fxmm_if_atom);
    CDB_ATOM_NODE* sa = live(second.fxmm_if_atom);
    // Paths are taken before the merge deletes the absorbed atom.
    const std::string fa_path = fa->get_string_hpath();
    const std::string sa_path = sa->get_string_hpath();
    bool merged = false;
    // Two interfaces can share more than one group. The second such group finds the same surviving
    // atom on both sides and is reported as merged, since there is nothing left to do.
    if (fa == sa) {
      merged = true;  // an earlier group already made them one
    } else {
      const CUT_RW_HSSI_MERGE_LEGALITY legality{};
      bool aligned = false;
      // This test has to come first, because the later ones raise an internal error for a bit
      // connected on one side only, whereas a design with such a pair should get the ordinary
      // failure message. can_absorb is not symmetrical, so it is tried both ways round, and
      // alignment must use the order that succeeded. The equivalence test is the last resort and
      // has its own alignment.
      if (!shared_inputs_connected(fa, sa)) {
        hssi_debug_printf("FXMM_IF atoms %s and %s use different bits of an input.", fa_path.c_str(), sa_path.c_str());
      } else if (can_absorb(legality, sa, fa)) {
        aligned = align_inputs_for_merge(legality, sa, fa);
      } else if (can_absorb(legality, fa, sa)) {
        aligned = align_inputs_for_merge(legality, fa, sa);
      } else if (legality.are_two_atoms_equivalent(fa, sa, 0, nullptr)) {
        aligned = align_inputs_of_equivalent(legality, fa, sa);
      }
      if (aligned) {
        // Aligning edited the two interfaces' inputs; clusters holding them are out of date.
        if (clusters_hold(clusters, fa) || clusters_hold(clusters, sa)) drop_clusters(&clusters);
        // The pairing has to precede the merge: it finds the transmit and receive buffers through
        // the separate outputs of the two interfaces, and after the merge one of these atoms is
        // gone.
        if (pairing_may_act()) pair_rx_only_and_tx_only(first.kind, fa, second.kind, sa, &clusters);
        report_location_constraints(msgr, first, second);
        // Merging rewires only the two interfaces: clusters that hold neither stay true.
        const bool stale = clusters_hold(clusters, fa) || clusters_hold(clusters, sa);
        CDB_ATOM_NODE* kept = nullptr;
        const CDB_ATOM_ID sa_id = sa->get_id();
        merged = m_amu->merge_atoms({fa, sa}, fa, &kept);
        if (merged) survivors[sa_id] = fa;  // sa is deleted
        if (stale) drop_clusters(&clusters);
      }
    }
    if (merged) {
      hssi_debug_printf("FXMM_IF atoms WERE MERGED SUCCESSFULLY.");
      msgr->add(hssi_make_msg_hssi_xcvr_reconfig_group_merged_msg(fa_path, sa_path));
    } else {
      hssi_debug_printf("Failed to merge FXMM_IF atoms.");
      msgr->add(hssi_make_msg_hssi_xcvr_reconfig_group_merge_fail_msg(fa_path, sa_path));
      ok = false;
    }
  }
  // The clustering belongs to this pass. Groups that end early do so with continue, so this one
  // release serves them all.
  drop_clusters(&clusters);
  return ok;
}

// Tells whether a can take over b's inputs, without editing anything. Each shared bit is judged by
// the first class its port falls into. For a user input, a must be grounded while b may be driven:
// a grounded with b driven passes, the reverse fails, and the caller then tries the atoms in
// swapped order. The walk ends at the first bit that fails.
bool HSSI_PREPROCESS_NETLIST::can_absorb(const CUT_RW_HSSI_MERGE_LEGALITY& legality, CDB_ATOM_NODE* a, CDB_ATOM_NODE* b) const {
  check_fxmm_basic_type(a, __LINE__);
  check_fxmm_basic_type(b, __LINE__);
  if (!legality.are_atoms_equivalent({a, b}, 1, nullptr)) return false;
  bool answer = true;
  const CDB_ATOM_TYPE b_type = b->get_atom_type();
  for_each_shared_input_bit(a, b, [&](DB_INPUT_PORT_TYPE port, uint16_t bit) {
    const CDB_ATOM_ITERM* t1 = a->get_input_term_by_type(port, bit);
    const CDB_ATOM_ITERM* t2 = b->get_input_term_by_type(port, bit);
    if (t1 == nullptr && t2 == nullptr) return true;
    check_connected(t1, t2, __LINE__);
    if (legality.is_ignore_input_for_compare(b_type, port)) return true;
    if (legality.is_user_input_for_compare(b_type, port)) {
      answer = t1->is_gnd();
    } else if (legality.is_valid_for_compare(b_type, port, 0, 3)) {
      answer = CUT_SIGNAL(t1).is_equal_to(CUT_SIGNAL(t2));
    } else {
      // For a port in none of the classes one driver may win over ground, but two driven terms are
      // refused even if they carry the same signal.
      answer = t1->is_gnd() || t2->is_gnd();
    }
    return answer;
  });
  return answer;
}

// Expects that can_absorb(a, b) has answered true. It then gives both atoms the same driver on
// each shared bit, mostly by moving b's drivers onto a; b itself changes only where a is driven
// and b is grounded. The result is true in every case, since a broken precondition ends in an
// internal error.
bool HSSI_PREPROCESS_NETLIST::align_inputs_for_merge(const CUT_RW_HSSI_MERGE_LEGALITY& legality, CDB_ATOM_NODE* a, CDB_ATOM_NODE* b) {
  if (a == nullptr || b == nullptr) hssi_internal_error("atom1 && atom2", HSSI_SOURCE, __LINE__);
  check_fxmm_basic_type(a, __LINE__);
  check_fxmm_basic_type(b, __LINE__);
  const CDB_ATOM_TYPE b_type = b->get_atom_type();
  for_each_shared_input_bit(a, b, [&](DB_INPUT_PORT_TYPE port, uint16_t bit) {
    CDB_ATOM_ITERM* t1 = a->get_input_term_by_type(port, bit);
    CDB_ATOM_ITERM* t2 = b->get_input_term_by_type(port, bit);
    if (t1 == nullptr && t2 == nullptr) return true;
    check_connected(t1, t2, __LINE__);
    // The driver is copied onto the same bit it came from.
    auto take_from = [&](CDB_ATOM_ITERM* to, CDB_ATOM_ITERM* from, CDB_ATOM_NODE* to_atom) {
      m_amu->disconnect(to);
      m_amu->copy_driver(from, to_atom, DB_MAX_INPUT_PORT_TYPE, bit);
    };
    if (legality.is_user_input_for_compare(b_type, port)) {
      // can_absorb demanded ground on this side, so no user connection of a is overwritten when
      // b's driver is copied over.
      if (!t1->is_gnd()) hssi_internal_error("iterm1->is_gnd()", HSSI_SOURCE, __LINE__);
      if (!t2->is_gnd()) take_from(t1, t2, a);
    } else if (legality.is_ignore_input_for_compare(b_type, port)) {
      take_from(t1, t2, a);
    } else if (legality.is_valid_for_compare(b_type, port, 0, 3)) {
      // Equal already.
    } else if (t1->is_gnd() && !t2->is_gnd()) {
      take_from(t1, t2, a);
    } else if (!t1->is_gnd() && t2->is_gnd()) {
      take_from(t2, t1, b);
    }
    return true;
  });
  return true;
}

// The counterpart for pairs accepted by the equivalence test instead of can_absorb. Compared ports
// are left alone and checked first, and user inputs get no treatment of their own. Where both
// terms are driven differently nothing is changed, and the decision is left to merge_atoms. Atoms
// of another basic type pass through unedited.
bool HSSI_PREPROCESS_NETLIST::align_inputs_of_equivalent(const CUT_RW_HSSI_MERGE_LEGALITY& legality, CDB_ATOM_NODE* a, CDB_ATOM_NODE* b) {
  if (a == nullptr) hssi_internal_error("atom1", HSSI_SOURCE, __LINE__);
  if (b == nullptr) hssi_internal_error("atom2", HSSI_SOURCE, __LINE__);
  if (cdb_get_atom_basic_type(a->get_atom_type()) != FXMM_IF_BASIC_TYPE) return true;
  const CDB_ATOM_TYPE b_type = b->get_atom_type();
  for_each_shared_input_bit(a, b, [&](DB_INPUT_PORT_TYPE port, uint16_t bit) {
    if (legality.is_valid_for_compare(b_type, port, 0, 3)) return true;
    CDB_ATOM_ITERM* t1 = a->get_input_term_by_type(port, bit);
    CDB_ATOM_ITERM* t2 = b->get_input_term_by_type(port, bit);
    if (t1 == nullptr && t2 == nullptr) return true;
    check_connected(t1, t2, __LINE__);
    // An ignored port takes b's driver whatever a had, while any other port takes it only to
    // replace ground.
    if (legality.is_ignore_input_for_compare(b_type, port) || (t1->is_gnd() && !t2->is_gnd())) {
      m_amu->disconnect(t1);
      m_amu->copy_driver(t2, a, DB_MAX_INPUT_PORT_TYPE, bit);
    } else if (!t1->is_gnd() && t2->is_gnd()) {
      m_amu->disconnect(t2);
      m_amu->copy_driver(t1, b, DB_MAX_INPUT_PORT_TYPE, bit);
    }
    return true;
  });
  return true;
}

// For one TX_ONLY and one RX_ONLY interface, finds the receive buffer's channel cluster and lets
// output 9052 of its type 699 atom drive input 682 of the transmit buffer. Any missing piece, from
// the buffers to a single term, means that nothing is connected; this is no error and the result
// is still true.
bool HSSI_PREPROCESS_NETLIST::pair_rx_only_and_tx_only(int first_kind, CDB_ATOM_NODE* first_atom, int second_kind,
                                                      CDB_ATOM_NODE* second_atom, CUT_HSSI_NETLIST_UTIL** clusters) {
  CDB_ATOM_NODE* t = nullptr;
  CDB_ATOM_NODE* r = nullptr;
  // Sorts the two atoms by kind, since either may come first. A CDRPLL_ONLY and TX_ONLY pair
  // leaves r null and an MCGB_ONLY and LCPLL_ONLY pair leaves both null, so these return before a
  // clustering is built.
  for (const auto& [kind, atom] : {std::pair{first_kind, first_atom}, std::pair{second_kind, second_atom}}) {
    if (kind == HSSI_FXMM_IF_TYPE_TX_ONLY) t = atom;
    if (kind == HSSI_FXMM_IF_TYPE_RX_ONLY) r = atom;
  }
  if (t == nullptr || r == nullptr) return true;
  // Building goes through the caller's pointer, so the clustering outlives this call and serves
  // later groups until an edit makes it outdated.
  if (*clusters == nullptr) {
    PFLOW_ENV* env = PFLOW_ENV::get();
    *clusters = CUT_HSSI_NETLIST_UTIL::create(env->netlist(), env->cmp()->get_base_family(), env->user_family());
  }
  const CUT_HSSI_NETLIST_UTIL* util = *clusters;
  CDB_ATOM_NODE* tx = CUT_ATOM_UTIL::get_atom_via_driver_atom_iterm(t, DB_OPORT_FXMM_OUT, DEV_ELEMENT_HSSI_PMA_TX_BUF, DB_IPORT_RECONFIG_IN);
  CDB_ATOM_NODE* rx = CUT_ATOM_UTIL::get_atom_via_driver_atom_iterm(r, DB_OPORT_FXMM_OUT, DEV_ELEMENT_HSSI_PMA_RX_BUF, DB_IPORT_RECONFIG_IN);
  const CUT_HSSI_CLUSTER* cluster = util != nullptr && rx != nullptr ? util->find_ancestor_cluster(HINF_CLUSTER_TYPE_RX_CHANNEL, rx) : nullptr;
  CDB_ATOM_NODE* atom_699 = nullptr;
  CDB_ATOM_NODE* atom_700 = nullptr;
  if (cluster != nullptr) {
    for (CDB_ATOM_NODE* atom : cluster->get_atoms()) {
      if (atom->get_atom_type() == ATOM_TYPE_PAIR_SOURCE) atom_699 = atom;
      if (atom->get_atom_type() == ATOM_TYPE_PAIR_SINK) atom_700 = atom;
    }
  }
  if (tx != nullptr && atom_699 != nullptr && atom_700 != nullptr) {
    CDB_ATOM_ITERM* tx_in = tx->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(682), 0);
    CDB_ATOM_OTERM* out_9052 = atom_699->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(9052), 0);
    const CDB_ATOM_ITERM* in_8155 = atom_700->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(8155), 0);
    // Both inputs must be grounded, so a connection that the design already made on either side is
    // not replaced.
    if (tx_in != nullptr && out_9052 != nullptr && in_8155 != nullptr && tx_in->is_gnd() && in_8155->is_gnd()) {
      m_amu->disconnect(tx_in);
      // An inversion left over from the ground connection would otherwise apply to the new driver
      // as well.
      tx_in->clear_invert();
      out_9052->insert_fanout(tx_in);
      // The new connection joins clusters only through a clustering rule that names it; without
      // one the clustering stays true and the next group reuses it.
      if (clustering_rule_names(m_device_data, atom_699->get_default_dev_element(), out_9052->get_port_type(), tx->get_default_dev_element(),
                                tx_in->get_any_usage_as())) {
        drop_clusters(clusters);
      }
    }
  }
  return true;
}

void HSSI_PREPROCESS_NETLIST::report_location_constraints(CUT_MSGR* msgr, const HSSI_RECONFIG_GROUP_RECORD& first,
                                                          const HSSI_RECONFIG_GROUP_RECORD& second) const {
  // Purely informative: the pair is merged either way. One location alone cannot disagree with
  // anything, so the message needs a location on both records.
  if (first.location_gid == -1 || second.location_gid == -1) return;
  for (const HSSI_RECONFIG_GROUP_RECORD* r : {&first, &second}) {
    hssi_debug_printf("FOUND location constraint %s for XCVR_RECONFIG_GROUP id %s of HSSI FXMM interface %s", r->location.c_str(),
                      r->group_name.c_str(), r->member_atom->get_string_hpath().c_str());
  }
  hssi_debug_printf("FOUND location constraint and XCVR_RECONFIG_GROUP id of HSSI FXMM interface");
  // The two sub-messages speak of the group, so they take its name (the locations are in the
  // debug lines above).
  MSG_POST* info = hssi_make_msg_hssi_xcvr_reconfig_group_and_loc_zsf(first.group_name);
  info->add_msg(hssi_make_msg_hssi_xcvr_reconfig_group_and_loc_zsf_for_fxmm1(first.group_name, first.member_atom->get_string_hpath()));
  info->add_msg(hssi_make_msg_hssi_xcvr_reconfig_group_and_loc_zsf_for_fxmm2(second.group_name, second.member_atom->get_string_hpath()));
  msgr->add(info);
}

void HSSI_PREPROCESS_NETLIST::report_invalid_pair(CUT_MSGR* msgr, const HSSI_RECONFIG_GROUP_RECORD& first,
                                                  const HSSI_RECONFIG_GROUP_RECORD& second) const {
  const std::string& g = first.group_name;
  const std::string& f = first.member_atom->get_string_hpath();
  const std::string& s = second.member_atom->get_string_hpath();
  MSG_POST* error = nullptr;
  // Pairs of different kinds share one general message, for example TX_ONLY with MCGB_ONLY. Equal
  // kinds get a message of their own, such as the one for two transmitters, and the last branch
  // catches equal kinds without one.
  if (first.kind != second.kind) {
    error = hssi_make_msg_hssi_xcvr_reconfig_group_zsf_error_msg(g, f, s);
  } else if (first.kind == HSSI_FXMM_IF_TYPE_RX_ONLY) {
    error = hssi_make_msg_hssi_xcvr_reconfig_group_zsf_for_two_rx_msg(g, f, s);
  } else if (first.kind == HSSI_FXMM_IF_TYPE_TX_ONLY) {
    error = hssi_make_msg_hssi_xcvr_reconfig_group_zsf_for_two_tx_msg(g, f, s);
  } else if (first.kind == HSSI_FXMM_IF_TYPE_MCGB_ONLY) {
    error = hssi_make_msg_hssi_xcvr_reconfig_group_zsf_for_two_mcgb_msg(g, f, s);
  } else if (first.kind == HSSI_FXMM_IF_TYPE_LCPLL_ONLY) {
    error = hssi_make_msg_hssi_xcvr_reconfig_group_zsf_for_two_lcpll_msg(g, f, s);
  } else if (first.kind == HSSI_FXMM_IF_TYPE_CDRPLL_ONLY) {
    error = hssi_make_msg_hssi_xcvr_reconfig_group_zsf_for_two_cdrpll_msg(g, f, s);
  } else {
    error = hssi_make_msg_hssi_xcvr_reconfig_group_zsf_error_msg(g, f, s);
  }
  msgr->add(error);
}

// With the option off the netlist stays untouched and the step counts as successful.
bool HSSI_PREPROCESS_NETLIST::work() {
  GEN_PROFILER profiler("HSSI_PREPROCESS_NETLIST::work");
  if (!option_preprocessor()) return true;
  return run();
}

// The scan only collects, and the edits follow once it is over, so atoms are neither created nor
// deleted while the netlist is being walked. Messages gather in a local messenger and are posted
// together at the end, whatever the result.
bool HSSI_PREPROCESS_NETLIST::run() {
  bool result = true;
  CUT_MSGR msgr;
  const DEV_BASIC_INFO* basic = m_device_info->get_basic_info();
  const DEV_FAMILY_ENUM family = basic != nullptr ? basic->get_family_enum() : DEV_FAMILY_NONE;
  const HSSI_FXMM_PATH rx_paths = hssi_fxmm_receive_path(family);
  const HSSI_FXMM_PATH tx_paths = hssi_fxmm_transmit_path(family);
  m_inserted_atom_partition_ok = false;
  clear_reconfig_groups();

  BPM_BOUNDARY_PORT_MANAGER* bpm = CUT_UTIL::get_boundary_port_manager(false);
  // The manager stays open for the length of the scan, which asks it for partitions. Without a
  // manager no interface is read for assignments, and the merge step then finds no groups.
  if (bpm != nullptr) bpm->open();
  std::vector<CDB_ATOM_NODE*> pma_aux_atoms;
  std::vector<CDB_ATOM_NODE*> pma_uc_atoms;
  std::vector<CDB_ATOM_NODE*> te_test_atoms;
  CDB_ATOM_NODE* anchor = nullptr;
  CDB_ATOM_NODE* fxmm_related = nullptr;
  int aux_top = 0;
  int aux_bot = 0;
  hssi_for_each_atom(m_netlist, [&](CDB_ATOM_NODE* atom) {
    // The first atom of the transceiver section becomes the anchor, the fallback template for
    // inserted atoms.
    if (anchor == nullptr && m_device_info->is_element_in_section(atom->get_default_dev_element(), HINF_DEVICE_SECTION_HSSI)) {
      anchor = atom;
    }
    if (fxmm_related == nullptr && m_create_pma_aux_in_ip_partition) {
      // The flag can be raised by an atom even if the search goes on, and it is not lowered again
      // during the run. It later permits insertion where no template atom exists.
      bool flag = false;
      fxmm_related = HSSI_FXMM_UTIL::get_instance()->find_fxmm_related_atom(atom, &flag);
      if (flag) m_inserted_atom_partition_ok = true;
    }
    if (atom->is_hssi_pma_aux()) {
      pma_aux_atoms.push_back(atom);
    } else if (atom->is_hssi_pma_uc()) {
      pma_uc_atoms.push_back(atom);
    } else if (atom->is_te_test()) {
      te_test_atoms.push_back(atom);
      // The IP type tells which auxiliary blocks the test atom reserves; a user's netlist may lack
      // it, so the atom is named and the run fails instead of guessing the reservation.
      std::string str_val;
      if (!cga_current_interface()->get_string_data(atom, CGA_STRING_TE_TEST_ATOM_IP_TYPE, &str_val)) {
        msgr.add(hssi_make_msg_te_test_atom_without_ip_type(atom->get_string_hpath()));
        result = false;
      }
      if (str_val == "HSSI_AUX_TOP") ++aux_top;
      if (str_val == "HSSI_AUX_BOT") ++aux_bot;
    } else if (atom->is_hssi_fxmm_if() && bpm != nullptr) {
      const int index = bpm->get_partition_index(atom->get_instance_name()->get_short_hpath());
      if (index != -1 && bpm->get_partition_kind(index) != BPM_KIND_SKIPPED) {
        // The call stands to the left of && so that it runs even after an earlier failure; the
        // other way round, one bad interface would hide the errors of those that follow. The steps
        // after the scan use the same order.
        result = read_reconfig_group_assignments(&msgr, atom, rx_paths.data(), HSSI_FXMM_PATH_STEPS, tx_paths.data(), HSSI_FXMM_PATH_STEPS) && result;
      }
    }
  });
  if (bpm != nullptr) bpm->close();

  // Outside the IP partition mode no anchor is wanted. Within it, an atom related to an FXMM
  // interface steps in when the transceiver section has none.
  if (!m_create_pma_aux_in_ip_partition) {
    anchor = nullptr;
  } else if (anchor == nullptr) {
    anchor = fxmm_related;
  }
  const bool may_insert = m_inserted_atom_partition_ok || anchor != nullptr || !m_create_pma_aux_in_ip_partition;
  if (option_insert_pma_aux() && may_insert) {
    // A test atom of either IP type reserves one PMA_AUX place, but only the bottom type reserves
    // a PMA_UC place. With two top and one bottom test atoms, three places are held back here and
    // one in the PMA_UC step.
    result = insert_missing_atoms(DEV_ELEMENT_HSSI_PMA_AUX, pma_aux_atoms, anchor, aux_top + aux_bot) && result;
  }
  if (option_insert_pma_uc() && may_insert) {
    result = insert_missing_atoms(DEV_ELEMENT_HSSI_PMA_UC, pma_uc_atoms, anchor, aux_bot) && result;
  }
  if (option_merge_fxmm_if()) result = merge_fxmm_interfaces(&msgr) && result;
  if (option_sweep_te_test_gnd()) result = sweep_te_test_atom_gnd_iterms(te_test_atoms) && result;
  msgr.post();
  return result;
}

bool HSSI_PREPROCESS_NETLIST::insert_missing_atoms(DEV_ELEMENT_ENUM element, const std::vector<CDB_ATOM_NODE*>& atoms,
                                                   CDB_ATOM_NODE* anchor, int reserved) {
  const DEV_BASIC_INFO* basic = m_device_info->get_basic_info();
  const DEV_DIE_INFO* die = m_device_info->get_die_info();
  if (basic == nullptr || die == nullptr || basic->get_element_by_enum(element) == nullptr) return true;
  // Places still free on the die: with 6 instances, 2 atoms in the netlist and 1 reserved, 3 atoms
  // are created. A full or overbooked die gives zero or less, and nothing is inserted.
  const int count = die->get_num_instances(element) - static_cast<int>(atoms.size()) - reserved;
  if (count <= 0) return true;
  CDB_ATOM_NODE* template_atom = anchor;
  // An existing atom of the same kind is preferred as template; the anchor serves only when the
  // netlist has none.
  for (CDB_ATOM_NODE* atom : atoms) {
    if (atom != nullptr) {
      template_atom = atom;
      break;
    }
  }
  const CUT_RW_HSSI_PMA_UTIL pma_util(nullptr);
  for (int i = 0; i < count; ++i) {
    if (element == DEV_ELEMENT_HSSI_PMA_AUX) {
      // Creation may yield null when no partition is suitable. That place then stays empty and the
      // step still succeeds.
      if (CDB_ATOM_NODE* created = create_inserted_atom(ATOM_PMA_AUX, OPORT_PMA_AUX, i, template_atom, "PMA_AUX")) {
        pma_util.set_atom_parameters_for_hssi_pma_aux_atom(created);
      }
    } else {
      if (CDB_ATOM_NODE* created = create_inserted_atom(ATOM_PMA_UC, OPORT_PMA_UC, i, template_atom, "PMA_UC")) {
        pma_util.set_atom_parameters_for_hssi_pma_uc_atom(created);
      }
    }
  }
  return true;
}

// In IP partition mode a template atom is handed to the netlist utility together with a fixed
// name. Otherwise the atom gets a reserved name that ends in base name and index, such as
// "PMA_AUX2" for index 2, which keeps the names within one series apart.
CDB_ATOM_NODE* HSSI_PREPROCESS_NETLIST::create_inserted_atom(CDB_ATOM_TYPE type, DB_OUTPUT_PORT_TYPE oport, int index,
                                                            CDB_ATOM_NODE* template_atom, const std::string& base_name) {
  if (m_create_pma_aux_in_ip_partition && template_atom != nullptr) {
    return m_amu->create_atom(type, oport, template_atom, "FITTER_INSERTED_" + base_name);
  }
  // Reached in IP partition mode only without a template; the atom is then created under the
  // reserved name if the scan raised the partition flag, and not at all otherwise.
  if (m_create_pma_aux_in_ip_partition && !m_inserted_atom_partition_ok) return nullptr;
  HDB_INSTANCE_NAME* name = make_inserted_instance_name("VELMAR_RESERVED_FITTER_INSERTED_" + base_name + std::to_string(index));
  const ZSYM_SCOPED_SYMBOL symbol = DBS_TRANSLATOR::get_oport_symbol_by_type(oport);
  return m_amu->create_atom(type, hssi_get_output_port_type(symbol), name, 0);
}

// Roots the new name at the current action point of the netlist's name service and marks it as
// inserted by the fitter.
HDB_INSTANCE_NAME* HSSI_PREPROCESS_NETLIST::make_inserted_instance_name(const std::string& name) {
  HDB_NAME_SERVICE* ns = m_netlist->get_name_service();
  HSSI_ASSERT(ns != 0);
  HDB_ACTION_PT_INSTANCE* action_point = ns->get_current_action_point_instance();
  return HDB_INSTANCE_NAME::create_child(action_point->get_rooted_at(), name, NAME_FLAG_FITTER_INSERTED, 0, true,
                                         action_point->get_source_components());
}

// Inputs with a real driver keep it; only grounded ones are disconnected. The list includes test
// atoms whose IP type was missing, since the scan adds them before it checks the type.
bool HSSI_PREPROCESS_NETLIST::sweep_te_test_atom_gnd_iterms(const std::vector<CDB_ATOM_NODE*>& te_test_atoms) {
  for (CDB_ATOM_NODE* atom : te_test_atoms) {
    for (CDB_ATOM_ITERM* iterm : atom->get_iterms()) {
      if (iterm != nullptr && iterm->is_gnd()) m_amu->disconnect(iterm, nullptr);
    }
  }
  return true;
}

// HSSI_MODULE_KV: the design step. The manual PLL merge, the leaf cells, the clustering rules and
// the clusters and links they make, the PLL channel clusters, the PMA aux duplicates of the
// reference-clock dividers and the design-side constraints.
#include <algorithm>
#include <climits>
#include <initializer_list>
#include <map>
#include <set>
#include <unordered_map>

#include "host/assign/acf_variable_type.h"
#include "host/assign/hdb.h"
#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/fpp/fpp_design.h"
#include "host/netlist/amm.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cut_compare_atoms.h"
#include "host/netlist/cut_kolvanev_hssi.h"
#include "host/pcc/pcc_cluster_info.h"
#include "host/pcc/pcc_env.h"
#include "host/pcc/pcc_merge_atom_groups.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/pzic_module.h"
#include "host/pcc/pcc_user_descriptions.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_module_kv.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_utils.h"

// Runs one design step of the transceiver module: it repairs the netlist, applies PLL merges asked
// for by option, turns transceiver atoms into floorplanner cells, joins those cells by rule into
// channel and PLL clusters, and then adds links and placement requirements. create_design drives
// the sequence, and the stages hand work on through the netlist, the floorplanner design and
// member state such as m_hssi_atoms and m_netlist_shape_refused. Order matters: netlist edits come
// before the atoms are collected, leaf cells before clusters, and clusters before the
// reference-clock maps. A refused netlist shape ends the step early, because the closing steps
// assume complete channels. A reconfiguration operation can outlive a step, so a stamp of the
// netlist decides whether it may be reused.
#define HSSI_SOURCE "periph/hssi/hssi_module_kv_design"

using namespace hssi_kv;

namespace {

// The clustering rules for element 1888 and the later tracing of a channel's reference clock both
// read this one list, so an input added to it is clustered and traced alike.
constexpr const auto& k_refclk_mux_inputs = HSSI_KV_REFCLK_MUX_INPUTS;
// The TX CGB's inputs from a transmit PLL, in the order searched.
constexpr int k_cgb_pll_inputs[] = {6801, 6799, 6800, 6803};

// The option read once per process.
bool duplicate_bonded_tx_plls_option() {
  // The static fixes the value at the first call, so a change of the option later in the process
  // has no effect.
  static const bool on = cfg_is_on("ftv_module_hssi_duplicate_bonded_tx_plls", false);
  return on;
}

// The netlist state a reconfiguration operation was built from: an operation is reused only on
// the netlist it was built for, unchanged since (the manual merge, dummy channels and PMA aux
// copies change the netlist between two design steps).
struct RECONFIG_STAMP {
  // Stays false for a default stamp and for the stamp of a null netlist. The comparison asks for
  // it on both sides, so two empty stamps with equal zeros never count as a match.
  bool set = false;
  uint64_t serial = 0;
  uint64_t revision = 0;
  uint64_t connections = 0;
};
RECONFIG_STAMP s_reconfig_stamp;

RECONFIG_STAMP stamp_of(const CDB_ATOM_NETLIST* netlist) {
  RECONFIG_STAMP stamp;
  if (netlist != nullptr) stamp = {true, netlist->get_serial(), netlist->get_term_revision(), netlist->get_connection_revision()};
  return stamp;
}

// Destroys a left-over reconfiguration operation that was not built for the netlist as it is now.
void release_stale_reconfig_op(const CDB_ATOM_NETLIST* netlist) {
  if (HSSI_RECONFIG_OP::get_op() == nullptr) return;
  const RECONFIG_STAMP now = stamp_of(netlist);
  // All three numbers must agree. The serial tells one netlist from another, while the two
  // revisions catch edits to the same netlist, so an operation built before an edit is dropped
  // even though its netlist is still the current one.
  if (s_reconfig_stamp.set && now.set && s_reconfig_stamp.serial == now.serial && s_reconfig_stamp.revision == now.revision &&
      s_reconfig_stamp.connections == now.connections) {
    return;
  }
  hssi_debug_printf("%s reconfiguration operation built for another netlist: destroyed", HSSI_MODULE_KV::trace_prefix());
  HSSI_RECONFIG_OP::destroy();
  // The stamp is cleared together with the operation, so it cannot vouch for an operation that
  // another caller creates later.
  s_reconfig_stamp = {};
}

// Splits at every separator: n separators give n + 1 pieces.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // At least one piece is always pushed. "a,,b" gives "a", "" and "b", a trailing separator gives
  // a last empty piece, and an empty text gives one empty piece.
  for (;;) {
    const std::size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return pieces;
    start = at + 1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The design step.

bool HSSI_MODULE_KV::create_design() {
  // The result is dropped on purpose: the call makes the first design step read the option, even
  // on the GPIO-only path that does not use it.
  duplicate_bonded_tx_plls_option();
  GEN_PROFILER profiler("HSSI_MODULE_KV::create_design");
  hssi_debug_printf("%s create_design", trace_prefix());
  // Cleared for each step, since only the clustering stage sets it and an earlier refusal must not
  // end this step.
  m_netlist_shape_refused = false;
  const bool gpio_only = cfg_is_on("ftv_periphery_placement_module_hssi_enable_gpio_resource_only", false);
  CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  {
    // The braces end the operation's life before the manual merge starts to change the same
    // netlist.
    CUT_KOLVANEV_HSSI_NETLIST_OP op(netlist, get_amu());
    op.check_and_fix_netlist();
  }
  const std::string merge_list = cfg_get_value("fkv_merge_plls", "");
  hssi_debug_printf("Merge: %s", merge_list.c_str());
  // True only when the option is set and at least one of its groups names a kept path that is
  // found in the netlist. An option whose paths match nothing therefore leaves the automatic
  // merging below switched on.
  const bool manual_merge = !merge_list.empty() && apply_manual_pll_merge(merge_list);

  bool result = true;
  if (gpio_only) {
    hssi_debug_printf("%s skipped non gpio resource steps", trace_prefix());
  } else {
    // The merge groups receive raw pointers into this vector. Being static, it outlives the local
    // groups object and is built only once.
    static const std::vector<DEV_ELEMENT_ENUM> merge_elements = {element(1851), element(1892), element(1888), element(1887),
                                                                 element(1066), element(1157), element(1893)};
    CUT_KOLVANEV_HSSI_MERGE_LEGALITY checker;
    PCC_MERGE_ATOM_GROUPS groups("HSSI", &checker, merge_elements.data(), merge_elements.data() + merge_elements.size());
    collect_hssi_atoms();
    if (duplicate_bonded_tx_plls_option()) {
      duplicate_bonded_tx_plls();
      // The duplication works on the netlist, so the list gathered before it is out of date and is
      // gathered again before leaf cells are made from it.
      collect_hssi_atoms();
    }
    if (m_enable_merging) groups.add_atoms_from_design(netlist);
    bool ok = create_leaf_cells(&groups);
    if (ok) ok = create_clustered_and_linked_cells(&groups);
    if (ok && m_enable_merging && !manual_merge) {
      PCC_ENV::get()->set_current_fpp(m_fpp_design.get(), m_fpp_device.get());
      // A stale operation has to go first, because the test below builds a new one only when none
      // exists. When the old one still matches the netlist, the build is skipped and only the
      // group requirements are added to the new cells.
      release_stale_reconfig_op(netlist);
      if (HSSI_RECONFIG_OP::get_op() == nullptr) {
        HSSI_RECONFIG_OP::create();
        ok = HSSI_RECONFIG_OP::get_op()->build();
        // Taken after the build, so the stamp describes the netlist as the build left it and not
        // as it was found.
        s_reconfig_stamp = stamp_of(netlist);
      }
      if (ok) assign_reconfig_groups();
    }
    if (ok) groups.clear();
    result = ok;
  }
  // One floorplanner reference per design step: a second step without a cleanup between gives
  // back the reference it took before, so the floorplanner of the old design does not live on.
  if (m_hssi_err_msg != nullptr) {
    HSSI_ERROR_MESSAGE::release();
    m_hssi_err_msg = nullptr;
  }
  // A design whose shape was refused (named above) ends here: the closing steps read every
  // channel's CGB and the bonding links that the refusal left unmade.
  if (m_netlist_shape_refused) {
    release_stale_reconfig_op(netlist);
    return false;
  }
  // The region constraints are applied only after the pad step has succeeded, and neither runs
  // after a failed clustering. The steps below still run in that case, and the failure is carried
  // in the return value.
  if (result) result = remove_gpio_requirement_from_hssi_pads() && apply_region_constraints();

  // A left-over operation that this step did not build or check (merging off, a manual merge, the
  // GPIO-only path) must not run on this netlist after placement.
  release_stale_reconfig_op(netlist);
  collect_channel_refclk_mappings();
  add_requirements_for_dedicated_refclk();
  m_hssi_err_msg = HSSI_ERROR_MESSAGE::get(this, m_fpp_design.get(), m_fpp_device.get());
  hssi_debug_printf("%s create_design .. DONE", trace_prefix());
  return result;
}

// The manual PLL merge of "fkv_merge_plls": groups separated by "/", each a kept path and the
// paths merged into it separated by ",". The paths of the transceiver leaf atoms are mapped once;
// an atom a group deletes is found by no later group.
bool HSSI_MODULE_KV::apply_manual_pll_merge(const std::string& text) {
  CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  if (netlist == nullptr) return false;
  struct ENTRY {
    std::size_t position;
    CDB_ATOM_NODE* atom;
  };
  // One path can stand for several atoms, so each entry is a list. The position counts leaf atoms
  // in traversal order and later restores that order.
  std::unordered_map<std::string, std::vector<ENTRY>> by_path;
  const FPP_SYMBOL fxmm_symbol = element_symbol(1066);
  std::size_t position = 0;
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
    const FPP_SYMBOL symbol = get_atom_symbol(atom);
    if (!symbol || !is_leaf_element(symbol)) continue;
    by_path[atom->get_string_hpath()].push_back({position++, atom});
  }
  m_merge_deleted.clear();
  bool manual_merge = false;
  for (const std::string& group : split(text, '/')) {
    // The first comma splits the kept path from the rest. With "a,b,c/d", the first group keeps a
    // and merges b and c into it. The second group has no comma, so d is only a merge path, no
    // atom is kept, and the group is skipped below.
    const std::size_t comma = group.find(',');
    const std::string kept_path = comma == std::string::npos ? std::string() : group.substr(0, comma);
    std::vector<std::string> merge_paths = split(comma == std::string::npos ? group : group.substr(comma + 1), ',');
    // The atoms of the group in netlist order.
    std::vector<ENTRY> matched;
    const auto add_matches = [&](const std::string& path) {
      const auto it = by_path.find(path);
      if (it == by_path.end()) return;
      for (const ENTRY& e : it->second) {
        if (m_merge_deleted.count(e.atom->get_id()) == 0) matched.push_back(e);
      }
    };
    if (comma != std::string::npos) add_matches(kept_path);
    // Sorting and removing repeats means that a path written twice in a group adds its atoms only
    // once. Without this the same atom would be merged and deleted twice.
    std::sort(merge_paths.begin(), merge_paths.end());
    merge_paths.erase(std::unique(merge_paths.begin(), merge_paths.end()), merge_paths.end());
    for (const std::string& path : merge_paths) {
      // A kept path that is repeated among the merge paths is passed over, since its atoms were
      // already added above.
      if (comma == std::string::npos || path != kept_path) add_matches(path);
    }
    // The atoms were gathered path by path, so this puts them back in netlist order. The outcome
    // then does not depend on the order in which the option names the merge paths.
    std::sort(matched.begin(), matched.end(), [](const ENTRY& a, const ENTRY& b) { return a.position < b.position; });
    CDB_ATOM_NODE* kept = nullptr;
    std::vector<CDB_ATOM_NODE*> merge_atoms;
    std::vector<CDB_ATOM_NODE*> fxmm_atoms;
    for (const ENTRY& e : matched) {
      const std::string& path = e.atom->get_string_hpath();
      if (comma != std::string::npos && path == kept_path) {
        // When several atoms share the kept path, the last one in netlist order is kept. The
        // earlier ones are neither kept nor put on the merge list, so they stay in the netlist.
        kept = e.atom;
      } else {
        merge_atoms.push_back(e.atom);
      }
      if (get_atom_symbol(e.atom) == fxmm_symbol) fxmm_atoms.push_back(e.atom);
    }
    if (kept == nullptr) continue;
    // Set before the test for an empty merge list: finding the kept atom is enough to count as a
    // manual merge, which makes create_design leave out the automatic reconfiguration build.
    manual_merge = true;
    if (merge_atoms.empty()) continue;
    // The kept atom joins the list so that the detaching step sees the whole group. The loop below
    // then skips it, so it is not merged into itself.
    merge_atoms.push_back(kept);
    prepare_fxmm_for_pll_merge(fxmm_atoms, merge_atoms);
    for (CDB_ATOM_NODE* other : merge_atoms) {
      if (other != kept) merge_pll_pair(kept, other);
    }
  }
  m_merge_deleted.clear();
  return manual_merge;
}

// Passes the group to the shared detach helper along with a test for transceiver leaf atoms. It
// runs once per group, before the first PLL pair is merged and while all the atoms of the group
// still exist.
void HSSI_MODULE_KV::prepare_fxmm_for_pll_merge(const std::vector<CDB_ATOM_NODE*>& fxmm_atoms, const std::vector<CDB_ATOM_NODE*>& merge_list) {
  const auto is_leaf_atom = [this](const CDB_ATOM_NODE* atom) {
    const FPP_SYMBOL symbol = get_atom_symbol(const_cast<CDB_ATOM_NODE*>(atom));
    return symbol && is_leaf_element(symbol);
  };
  hssi_detach_fxmm_interfaces(get_amu(), fxmm_atoms, merge_list, is_leaf_atom, true);
}

// Merges one PLL into another in a fixed order: its fanouts move to the kept PLL first, then the
// driver of its input 3156 is looked up and perhaps deleted, and the PLL itself goes last.
// Deleting it earlier would lose the connections that the first two steps read.
void HSSI_MODULE_KV::merge_pll_pair(CDB_ATOM_NODE* kept, CDB_ATOM_NODE* other) {
  hssi_move_pll_fanouts(get_amu(), kept, other);
  // The reference-clock mux goes with the merged PLL only when that PLL is all it drives: a
  // driver shared with other atoms (another PLL, a core signal's other loads) keeps driving them.
  CDB_ATOM_NODE* driver = find_input_source_atom(other, iport(3156));
  if (driver != nullptr) {
    if (hssi_drives_only(driver, other)) {
      disconnect_and_delete_atom(driver);
    } else {
      hssi_debug_printf("%s merge keeps %s: it drives more than %s", trace_prefix(), driver->get_string_hpath().c_str(), other->get_string_hpath().c_str());
    }
  }
  // The id is recorded before the deletion because it is read from the atom.
  m_merge_deleted.insert(other->get_id());
  get_amu()->delete_atom(other);
}

// Takes an atom out of the netlist after cutting its fanouts, and records its id so that later
// groups of the same manual merge pass over it.
void HSSI_MODULE_KV::disconnect_and_delete_atom(CDB_ATOM_NODE* atom) {
  hssi_disconnect_fanouts(get_amu(), atom);
  m_merge_deleted.insert(atom->get_id());
  get_amu()->delete_atom(atom);
}

// ---------------------------------------------------------------------------------------------
// Leaf cells.

void HSSI_MODULE_KV::collect_hssi_atoms() {
  // Rebuilds the list from nothing, so it can be called again after the netlist has changed.
  // Without a netlist the list ends up empty, and no leaf cells are made from it.
  m_hssi_atoms.clear();
  CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  if (netlist == nullptr) return;
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
    const FPP_SYMBOL type = get_atom_symbol(atom);
    if (type && is_leaf_element(type)) m_hssi_atoms.emplace_back(atom, type);
  }
}

// Makes one floorplanner cell for each collected atom that has none yet, and with merging on hands
// each new cell to the merge groups. The caller must have filled m_hssi_atoms for the current
// netlist. It reports success in every case, even when a single cell could not be made.
bool HSSI_MODULE_KV::create_leaf_cells(PCC_MERGE_ATOM_GROUPS* groups) {
  static const bool ignore_zic_for_fxmm = cfg_is_on("ftv_kv_hssi_ignore_zic_for_fxmm", true);
  if (is_debug()) hssi_debug_printf("%s create_leaf_cells", trace_prefix());
  indent_trace_prefix();
  // The ports are registered before any leaf cell is created, so the exemption is in place when
  // the cells of element 1066 appear.
  if (ignore_zic_for_fxmm) {
    if (PZIC_MODULE* zic = find_zic_module()) {
      for (int port : {3354, 3360, 3362, 3363, 3351, 3383}) zic->register_ignored_iport(element_symbol(1066), iport(port));
    }
  }
  for (const auto& [atom, symbol] : m_hssi_atoms) {
    // The pads and I/O buffers that the device's strips hold are leaf elements too, but the I/O
    // module has made their cells already: an atom keeps the cell it has.
    if (m_fpp_design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(atom->get_id())) != nullptr) continue;
    if (is_debug()) hssi_debug_printf("%s Creating Leaf FPP_CELL for %s", trace_prefix(), atom->get_string_hpath().c_str());
    FPP_CELL* cell = create_cell(symbol, atom);
    if (m_enable_merging && cell != nullptr) groups->add_requirement(cell);
  }
  if (m_enable_merging && is_debug()) groups->print_debug_msgs();
  outdent_trace_prefix();
  if (is_debug()) hssi_debug_printf("%s create_leaf_cells .. DONE", trace_prefix());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Clustering rules.

void HSSI_MODULE_KV::init_clustering_rules(std::vector<PCC_CLUSTER_INFO>* cluster_infos) {
  // Builds fifteen rules and appends them in order, because the caller runs them in the order of
  // this vector. The first three carry a cluster type and join cells into that cluster. The others
  // have a null type, which refuse_lone_clustered_cells uses to tell them apart. The last argument
  // of a connection is false throughout the typed rules and true throughout the untyped ones.
  if (cluster_infos == nullptr) hssi_internal_error("cluster_infos != NULL", HSSI_SOURCE, __LINE__);
  const auto sym = [&](int e) { return element_symbol(e); };
  // One connection; a destination of element 1907 on one of its two expansion inputs becomes two
  // connections, to 3300 and to 7018.
  const auto add = [&](PCC_CLUSTER_INFO* info, FPP_SYMBOL src, int op, int dst_element, int ip, bool flag) {
    if (info == nullptr) hssi_internal_error("cluster_info != NULL", HSSI_SOURCE, __LINE__);
    if (dst_element == 1907 && (ip == 3300 || ip == 7018)) {
      for (int p : {3300, 7018}) info->add_connection(PCC_CLUSTERING_CONNECTION(src, oport(op), sym(1907), iport(p), flag));
      return;
    }
    info->add_connection(PCC_CLUSTERING_CONNECTION(src, oport(op), sym(dst_element), iport(ip), flag));
  };
  // Unlike add, this uses the connection form with an index on each port, both given as 0 here,
  // and it does not expand element 1907.
  const auto add_indexed = [&](PCC_CLUSTER_INFO* info, int src, int op, int dst, int ip) {
    info->add_connection(PCC_CLUSTERING_CONNECTION(sym(src), oport(op), 0, sym(dst), iport(ip), 0, true));
  };
  struct PORT {
    int element, port;
  };
  // A source that belongs to an output group stands for every member of the group.
  const std::vector<std::vector<PORT>> output_groups = {{{1897, 7837}, {1898, 7851}}, {{1895, 7795}, {1896, 7829}}};
  const auto add_table = [&](PCC_CLUSTER_INFO* info, const std::vector<PORT>& sources, const std::vector<PORT>& destinations) {
    for (const PORT& s : sources) {
      // A source outside the groups stands for itself. One that matches a group is replaced by the
      // whole group, itself included, so naming either member gives the same connections.
      std::vector<PORT> expanded{s};
      for (const std::vector<PORT>& g : output_groups) {
        if (std::any_of(g.begin(), g.end(), [&](const PORT& m) { return m.element == s.element && m.port == s.port; })) expanded = g;
      }
      for (const PORT& e : expanded) {
        for (const PORT& d : destinations) add(info, sym(e.element), e.port, d.element, d.port, true);
      }
    }
  };
  const FPP_SYMBOL none = FPP_NULL;
  PCC_CLUSTER_INFO r1(CDR_PLL_MUX_CLUSTER), r2(HSSI_RX_CHANNEL_CLUSTER), r3(HSSI_TX_CHANNEL_CLUSTER);
  PCC_CLUSTER_INFO r4(none), r5(none), r6(none), r7(none), r8(none), r9(none), r10(none), r11(none), r12(none), r13(none), r14(none), r15(none);
  add(&r1, sym(1888), 4513, 1851, 3156, false);
  add(&r2, IO_INPUT_BUFFER, 114, 1889, 6353, false);
  // Each row reads source element, output port, destination element, input port. The transmit and
  // aux tables below have the same layout.
  const int rx_rule[][4] = {{1889, 4778, 1851, 2897}, {1851, 4270, 1890, 3079}, {1890, 4198, 1895, 6834}, {1895, 7792, 1882, 6353},
                            {1895, 7796, 1890, 6750}, {1895, 7798, 1890, 5925}, {1896, 7833, 1895, 6837}, {1896, 7834, 1895, 6838},
                            {1882, 4778, 1896, 6843}, {1851, 4259, 1884, 3225}, {1885, 7686, 1882, 6515}, {1884, 7673, 1885, 6697},
                            {1882, 7526, 1886, 6325}};
  for (const auto& c : rx_rule) add(&r2, sym(c[0]), c[1], c[2], c[3], false);
  r3.add_connection(PCC_CLUSTERING_CONNECTION(sym(1891), oport(4778), IO_OUTPUT_BUFFER, iport(9), false));
  const int tx_rule[][4] = {{1893, 4778, 1891, 6353}, {1893, 7787, 1897, 6833}, {1897, 7835, 1893, 6353},
                            {1883, 4778, 1897, 6843}, {1898, 7792, 1883, 6353}, {1892, 7775, 1893, 3076}};
  for (const auto& c : tx_rule) add(&r3, sym(c[0]), c[1], c[2], c[3], false);
  add(&r4, sym(1897), 7791, 1882, 6473, true);
  add(&r4, sym(1893), 7788, 1889, 6781, true);
  add_indexed(&r4, 1883, 7576, 1882, 6509);
  add_indexed(&r4, 1882, 7522, 1883, 6575);
  for (int q : k_refclk_mux_inputs) add(&r5, sym(1894), 7790, 1888, q, true);
  // The five sources grow to seven, since 1897 and 1895 each bring in the other member of their
  // group. The three destinations give four connections per source, because input 7018 of element
  // 1907 also adds 3300. The rule therefore holds 7 x 4 = 28 connections.
  add_table(&r6, {{1897, 7837}, {1895, 7795}, {1893, 7787}, {1890, 7765}, {1892, 10551}}, {{1907, 7018}, {1853, 5928}, {1851, 3169}});
  // Rule 7 depends on two switches. The PMA clock switch wins when both are on and gives the
  // narrower source list, and with both off the rule is not added at all.
  bool rule7 = true;
  if (m_enable_pma_clock_to_clkbuf) {
    add_table(&r7, {{1893, 7787}, {1890, 7765}}, {{518, 71}});
  } else if (m_enable_hssi_to_clkbuf) {
    add_table(&r7, {{1896, 7829}, {1898, 7851}, {1897, 7837}, {1895, 7795}, {1893, 7787}, {1890, 7765}}, {{518, 71}});
  } else {
    rule7 = false;
  }
  for (int q : k_refclk_mux_inputs) add(&r8, sym(1905), 4427, 1888, q, true);
  for (int q : k_cgb_pll_inputs) add(&r9, sym(1851), 6890, 1892, q, true);
  for (int q : {6814, 6813, 6815, 6816}) add(&r10, sym(1892), 7776, 1892, q, true);
  // Eight inputs, 6009 to 6016, are fed from 1896, and eight outputs, 7047 to 7054, lead on to
  // 1898, so this rule gets sixteen indexed connections.
  for (int q = 6009; q <= 6016; ++q) add_indexed(&r11, 1896, 7801, 1854, q);
  for (int p = 7047; p <= 7054; ++p) add_indexed(&r11, 1854, p, 1898, 6883);
  add_table(&r12, {{518, 22}}, {{1898, 6888}, {1896, 6867}});
  if (m_enable_all_clkbuf_to_hssi) add_table(&r12, {{518, 22}}, {{1887, 6722}, {1066, 3361}, {1066, 3352}, {1891, 6770}, {1854, 5936}});
  const int aux_rule[][4] = {{1894, 7790, 1887, 6722}, {1894, 7790, 1887, 6724}, {1887, 7731, 1889, 6782}, {1887, 7731, 1891, 6782},
                             {1887, 7731, 1894, 6782}, {1887, 7729, 1157, 6986}, {1887, 7730, 1157, 6987}};
  for (const auto& c : aux_rule) add(&r13, sym(c[0]), c[1], c[2], c[3], true);
  for (int d : {1889, 1891, 1851}) add(&r14, sym(1066), 4620, d, 3361, true);
  for (int q : k_cgb_pll_inputs) add_indexed(&r15, 1902, 7916, 1892, q);
  // The rules are copied into the vector here, so a connection added to one of the local objects
  // after this point would be lost.
  for (PCC_CLUSTER_INFO* info : {&r1, &r2, &r3, &r4, &r5, &r6}) cluster_infos->push_back(*info);
  if (rule7) cluster_infos->push_back(r7);
  for (PCC_CLUSTER_INFO* info : {&r8, &r9, &r10, &r11, &r12, &r13, &r14, &r15}) cluster_infos->push_back(*info);
}

// ---------------------------------------------------------------------------------------------
// Clustered and linked cells.

bool HSSI_MODULE_KV::refuse_lone_clustered_cells(const std::vector<PCC_CLUSTER_INFO>& infos) {
  // Collects every cell type that a typed rule names as source or destination. Untyped rules are
  // left out, so a cell that appears only in those is not expected to have a cluster and is not
  // reported.
  std::set<FPP_SYMBOL> clustered;
  for (const PCC_CLUSTER_INFO& info : infos) {
    if (!info.type()) continue;
    for (const PCC_CLUSTERING_CONNECTION& c : info.connections()) {
      clustered.insert(c.src_type);
      clustered.insert(c.dst_type);
    }
  }
  bool refused = false;
  for (FPP_CELL* cell : m_fpp_design->get_cells()) {
    // A cell is reported only if it has no parent and no children, its type belongs in a cluster,
    // and it may not stand alone. All such cells are named before the function returns, so the
    // user sees the full list in one run.
    if (cell->parent() != nullptr || !cell->children().empty() || clustered.count(cell->type()) == 0 || may_stand_alone(cell->type())) continue;
    const CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(cell);
    if (atom == nullptr) continue;
    MSG_POST* msg = hssi_make_msg_unclustered_hssi_cell(atom->get_string_hpath(), pcc_user_text(cell->type()));
    msg->post();
    delete msg;
    refused = true;
  }
  return refused;
}

// Runs the clustering rules, checks that the resulting channels are complete, and then adds PLL
// channels, bonding links and the special cells. The checks run even after a failed rule so that
// the messages cover as much as possible, while the later stages hang on ok and stop at the first
// failure.
bool HSSI_MODULE_KV::create_clustered_and_linked_cells(PCC_MERGE_ATOM_GROUPS* groups) {
  if (is_debug()) hssi_debug_printf("%s create_clustered_and_linked_cells", trace_prefix());
  HSSI_KV_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL tx_util(get_amu());
  HSSI_KV_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL rx_util(get_amu());
  std::vector<PCC_CLUSTER_INFO> infos;
  init_clustering_rules(&infos);
  init_restrict();
  bool ok = true;
  // A rule fails where the user's netlist lacks part of a channel or PLL (a dropped block leaves its
  // neighbour alone). The other rules still run, so that what stays alone after all of them is
  // what the netlist lacks a partner for: that block is named, and the step never fails silently.
  for (const PCC_CLUSTER_INFO& info : infos) ok = cluster_cells(info) && ok;
  // Lone cells are searched for only after a rule has failed. If a rule failed but no lone cell is
  // found, the step still fails through ok, without being marked as a refused shape.
  const bool lone_named = !ok && refuse_lone_clustered_cells(infos);
  if (lone_named) m_netlist_shape_refused = true;
  // A PIPE interface joins its receive channel only through the RX PCS that drives it, and its
  // rule succeeds without it: one whose RX PCS the netlist lacks (or drives another PIPE) stands
  // alone, where the closing steps read its channel's RX PCS.
  if (!lone_named) {
    for (FPP_CELL* pipe : m_fpp_design->get_cells(element_symbol(1886))) {
      const CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(pipe);
      if (pipe->parent() != nullptr || atom == nullptr) continue;
      MSG_POST* msg = hssi_make_msg_unclustered_hssi_cell(atom->get_string_hpath(), pcc_user_text(pipe->type()));
      msg->post();
      delete msg;
      m_netlist_shape_refused = true;
    }
  }
  // A CDR PLL written without its reference-clock select mux has no reference clock (the PLL
  // channel and the transmit deskew read the PLL through its mux cluster): it is named, unless it
  // was named alone above.
  bool pll_named = false;
  for (FPP_CELL* pll : m_fpp_design->get_cells(element_symbol(1851))) {
    if (pll->ancestor(CDR_PLL_MUX_CLUSTER) != nullptr) continue;
    // A PLL with neither parent nor children was already reported by the search for lone cells, so
    // this avoids a second message for it.
    if (lone_named && pll->parent() == nullptr && pll->children().empty()) continue;
    const CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(pll);
    MSG_POST* msg = hssi_make_msg_unclustered_hssi_cell(atom != nullptr ? atom->get_string_hpath() : pll->name(), pcc_user_text(pll->type()));
    msg->post();
    delete msg;
    pll_named = true;
  }
  // The links back from receiver to transmitter have to exist before the partner check below,
  // which looks at the duplex ports in both directions.
  create_duplex_links(HSSI_RX_CHANNEL_CLUSTER);
  // The duplex pairs and every transmit channel's CGB are checked whatever failed before: the
  // closing steps pair every channel and read its CGB.
  const bool unpaired = !hssi_check_duplex_partners(m_fpp_design.get(), HSSI_TX_CHANNEL_CLUSTER, HSSI_RX_CHANNEL_CLUSTER,
                                                    OPORT_TX_DUPLEX_OUT, IPORT_RX_DUPLEX_IN, OPORT_RX_DUPLEX_OUT, IPORT_TX_DUPLEX_IN);
  // Later checks are skipped once an earlier one fails, since they assume what it established.
  // False can therefore mean "not checked" here, which does no harm because the earlier failure
  // already marks the shape as refused.
  const bool without_cgb = !unpaired &&
                           !hssi_check_tx_channels_have_cgb(m_fpp_design.get(), HSSI_TX_CHANNEL_CLUSTER,
                                                            element_symbol(DEV_ELEMENT_HSSI_PMA_TX_CGB), element_symbol(DEV_ELEMENT_HSSI_PMA_TX_SER));
  const bool two_transmitters =
      !unpaired && !without_cgb &&
      !hssi_check_tx_channels_hold_one_transmitter(m_fpp_design.get(), HSSI_TX_CHANNEL_CLUSTER,
                                                   {element_symbol(DEV_ELEMENT_HSSI_PMA_TX_SER), element_symbol(DEV_ELEMENT_HSSI_8G_TX_PCS)});
  const bool two_receivers =
      !unpaired && !hssi_check_rx_channels_hold_one_receiver(m_fpp_design.get(), HSSI_RX_CHANNEL_CLUSTER,
                                                             {element_symbol(DEV_ELEMENT_HSSI_PMA_RX_BUF), element_symbol(DEV_ELEMENT_HSSI_8G_RX_PCS)});
  m_netlist_shape_refused = m_netlist_shape_refused || pll_named || unpaired || without_cgb || two_transmitters || two_receivers;
  ok = ok && !m_netlist_shape_refused;
  const bool pll_channels = cfg_is_on("ftv_module_hssi_create_pll_channel_cluster_cells", true);
  if (pll_channels && ok) ok = create_pll_channel_clusters();
  if (ok) {
    // The two copies carry the merge group outward one level at a time, from element 1888 to its
    // mux cluster and from there to the PLL channel cluster. In the reverse order the outer
    // cluster would miss a group that the mux cluster had yet to receive.
    copy_merge_group_requirement_from_child(CDR_PLL_MUX_CLUSTER, element_symbol(1888));
    copy_merge_group_requirement_from_child(CDR_PLL_CHANNEL_CLUSTER, CDR_PLL_MUX_CLUSTER);
    ok = create_links_for_control_plane_bonding(element(1883), oport(7569), iport(6553), oport(7568), iport(6554), &tx_util) &&
         create_links_for_control_plane_bonding(element(1882), oport(7569), iport(6553), oport(7568), iport(6554), &rx_util);
  }
  if (m_pcie_support) ok = ok && create_special_cells_for_pcie_hip();
  const bool xn = cfg_is_on("ftv_module_hssi_enable_xn_restrictions", false);
  ok = ok && (!xn || create_special_cells_for_xn_restrictions());
  const bool cpri = cfg_is_on("ftv_module_hssi_kv_cpri_restrictions", true);
  ok = ok && (!cpri || create_special_cells_for_cpri());
  const bool pma_direct = cfg_is_on("ftv_module_hssi_kv_pma_direct_restrictions", true);
  ok = ok && (!(pma_direct && PFLOW_ENV::get()->user_family() == DEV_FAMILY_KOLVANEV) || create_special_cells_for_pma_direct());
  const bool power = cfg_is_on("ftv_module_hssi_enable_power_restrictions", true);
  ok = ok && (!power || create_special_cells_for_power_restrictions());
  if (ok && m_enable_hssi_pma_aux_duplication) ok = create_hssi_pma_aux_cells(groups);
  if (ok) add_output_rotation_restrictions();
  const bool iqtxrx = cfg_is_on("ftv_module_hssi_kv_iqtxrx_pclk_restrictions", true);
  ok = ok && (!iqtxrx || create_special_cells_for_iqtxrx_pclk_restrictions());
  if (is_debug()) hssi_debug_printf("%s create_clustered_and_linked_cells .. DONE", trace_prefix());
  // Pairs with init_restrict above. The function has no return statement between the two, so a new
  // early return would have to call this first.
  remove_restrict();
  return ok;
}

// Gives each receive channel a link back to every transmit channel that already links to it. A
// receiver that has an outgoing duplex link is passed over, so a second call adds nothing. Any
// other source type on the duplex input is an internal error.
void HSSI_MODULE_KV::create_duplex_links(FPP_SYMBOL cluster_type) {
  if (cluster_type != HSSI_RX_CHANNEL_CLUSTER) hssi_internal_error("cluster_type == HSSI_RX_CHANNEL_CLUSTER", HSSI_SOURCE, __LINE__);
  for (FPP_CELL* rx : std::vector<FPP_CELL*>(m_fpp_design->get_cells(cluster_type))) {
    const std::vector<FPP_LINK*> duplex_in = rx->get_links(IPORT_RX_DUPLEX_IN);
    if (duplex_in.empty() || rx->has_link(OPORT_RX_DUPLEX_OUT)) continue;
    for (const FPP_LINK* link : duplex_in) {
      FPP_CELL* src_cell = link->source_cell();
      if (src_cell == nullptr) continue;
      if (src_cell->type() != HSSI_TX_CHANNEL_CLUSTER) hssi_internal_error("src_cell->type() == src_cluster_type", HSSI_SOURCE, __LINE__);
      FPP_LINK::create(rx, OPORT_RX_DUPLEX_OUT, src_cell, IPORT_TX_DUPLEX_IN, 0);
    }
  }
}

// Copies the merge group from the first child of the given type to each parent cell. A parent that
// already has a group keeps it, and one without such a child, or whose first child has no group,
// is left unchanged.
void HSSI_MODULE_KV::copy_merge_group_requirement_from_child(FPP_SYMBOL parent_type, FPP_SYMBOL child_type) {
  for (FPP_CELL* cell : m_fpp_design->get_cells(parent_type)) {
    if (cell->has_requirement(MERGE_GROUP, FPP_SYMBOL::NULL_VALUE)) continue;
    std::vector<FPP_CELL*> children;
    cell->get_children(child_type, children);
    if (children.empty() || !children.front()->has_requirement(MERGE_GROUP, FPP_SYMBOL::NULL_VALUE)) continue;
    cell->add_requirement(children.front()->requirement(MERGE_GROUP, FPP_SYMBOL::NULL_VALUE));
  }
}

// ---------------------------------------------------------------------------------------------
// PLL channel clusters: a master CGB outside the TX channels goes with the CDR PLL that feeds it.

bool HSSI_MODULE_KV::create_pll_channel_clusters() {
  // For each element 1892 outside a cluster, follows its input 6801 back to an element 1851 and
  // puts both, with the mux cluster of the latter, into a new PLL channel cluster. It then gives
  // that cluster its own feedback source and repeats the slave channel's clock links onto it.
  // Cells that do not fit this pattern are skipped, and the only failure returned is a PLL that is
  // already taken.
  static const bool reroute_tx = cfg_is_on("ftv_module_hssi_always_reroute_tx_pld_clk_to_pll_channel", false);
  static const bool reroute_rx = cfg_is_on("ftv_module_hssi_always_reroute_rx_pld_clk_to_pll_channel", false);
  HSSI_KV_8G_TX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL tx_util(get_amu());
  HSSI_KV_8G_RX_PCS_CTRL_PLANE_BONDING_PARAM_UTIL rx_util(get_amu());
  PZIC_MODULE* zic = find_zic_module();
  const FPP_SYMBOL cgb_type = element_symbol(1892);
  const FPP_SYMBOL cdr_type = element_symbol(1851);
  const FPP_SYMBOL clock_in = m_symbol_table->lookup(iport(6801));
  const FPP_SYMBOL feedback_in = m_symbol_table->lookup(iport(3169));
  const FPP_SYMBOL feedback_out = m_symbol_table->lookup(oport(7787));
  const FPP_SYMBOL bonding_out = m_symbol_table->lookup(oport(7776));
  int counter = 0;
  // Works on a copy of the list, because the loop creates new cells in the same design.
  for (FPP_CELL* cgb : std::vector<FPP_CELL*>(m_fpp_design->get_cells(cgb_type))) {
    if (cgb->parent() != nullptr) continue;
    const FPP_LINK* clock_link = nullptr;
    for (const FPP_LINK* link : cgb->links()) {
      if (link->destination_cell() == cgb && link->destination_port() == clock_in) {
        clock_link = link;
        break;
      }
    }
    if (clock_link == nullptr) continue;
    FPP_CELL* pll = clock_link->source_cell();
    if (pll == nullptr || pll->type() != cdr_type) continue;
    FPP_CELL* src_cell = pll->ancestor(CDR_PLL_MUX_CLUSTER);
    HSSI_ASSERT(src_cell != NULL);
    // A mux cluster can belong to one PLL channel only. If a second master CGB is fed by the same
    // PLL, the cluster made for the first one is found here, and the step stops with a message.
    if (src_cell->ancestor(CDR_PLL_CHANNEL_CLUSTER) != nullptr) {
      MSG_POST* msg = hssi_make_msg_hssi_pll_master_cgb_conn_overflow(pll->cname());
      msg->post();
      delete msg;
      return false;
    }
    // The running number keeps the names apart. For a PLL named p, the first cluster is called the
    // type text followed by "0~p".
    FPP_CELL* cluster = create_cell(CDR_PLL_CHANNEL_CLUSTER, stl_sprintf("%s%d~%s", CDR_PLL_CHANNEL_CLUSTER.text().c_str(), counter, pll->cname()));
    ++counter;
    if (cluster == nullptr) continue;
    cluster->add_child(src_cell);
    cluster->add_child(cgb);
    // The PLL's feedback comes from a placeholder serializer inside its PLL channel.
    for (const FPP_LINK* link : pll->get_links(feedback_in)) {
      if (link->destination_cell() != pll || link->source_port() != feedback_out) continue;
      FPP_CELL* source = link->source_cell();
      FPP_CELL* feedback = create_cell(source->type(), stl_sprintf("%s~FEEDBACK", cluster->cname()));
      // The placeholder takes over the merge group of the serializer it stands in for, so it is
      // grouped as that one would be.
      if (source->has_requirement(MERGE_GROUP, FPP_SYMBOL::NULL_VALUE)) feedback->add_requirement(source->requirement(MERGE_GROUP, FPP_SYMBOL::NULL_VALUE));
      cluster->add_child(feedback);
      if (zic != nullptr) zic->register_cell(feedback);
      // The old links go before the new one is made, since the new link uses the same pair of
      // ports. The loop then has to stop, because the links it walks over have just been removed.
      pll->remove_all_links(feedback_out, feedback_in);
      FPP_LINK::create(feedback, feedback_out, pll, feedback_in, 0);
      break;
    }
    // The slave channels' PLD clocks are repeated onto the PLL channel.
    FPP_CELL* slave = hssi_first_link_destination_other_than_self(cgb, bonding_out);
    if (slave == nullptr) continue;
    // Once dummy channels fill the PLL channels of this netlist, the slaves' clocks stay put.
    if (dummy_channels_inserted()) continue;
    FPP_CELL* tx_channel = slave->ancestor(HSSI_TX_CHANNEL_CLUSTER);
    if (tx_channel == nullptr) hssi_internal_error("slave_tx_channel_cell != NULL", HSSI_SOURCE, __LINE__);
    // The transmit clock is repeated when its PCS is bonded or the option forces it. The receive
    // side below decides for itself in the same way, so one direction can be linked without the
    // other.
    if (reroute_tx || channel_pcs_is_bonded(tx_channel, element(1883), &tx_util)) link_pll_channel_cluster(cluster, tx_channel);
    std::vector<FPP_CELL*> rx_channels;
    hssi_find_link_destinations(tx_channel, OPORT_TX_DUPLEX_OUT, HSSI_RX_CHANNEL_CLUSTER, IPORT_RX_DUPLEX_IN, rx_channels);
    // A transmit channel without a receive partner is complete at this point, so the loop moves on
    // to the next CGB.
    if (rx_channels.empty()) continue;
    if (rx_channels.size() > 1) hssi_internal_error("Unable to find unique RX channel for a PLL channel", HSSI_SOURCE, __LINE__);
    if (reroute_rx || channel_pcs_is_bonded(rx_channels.front(), element(1882), &rx_util)) link_pll_channel_cluster(cluster, rx_channels.front());
  }
  return true;
}

// Repeats the clock links of a channel onto the PLL channel cluster: each link that enters the
// channel's PLD interface clock input gets a twin with the same source and the same destination
// port name, ending on the cluster. The original links stay in place.
void HSSI_MODULE_KV::link_pll_channel_cluster(FPP_CELL* pll_channel_cluster_cell, FPP_CELL* hssi_channel_cluster_cell) {
  if (pll_channel_cluster_cell == nullptr || hssi_channel_cluster_cell == nullptr) {
    hssi_internal_error("pll_channel_cluster_cell != NULL && hssi_channel_cluster_cell != NULL", HSSI_SOURCE, __LINE__);
  }
  std::vector<FPP_LINK*> links;
  // The first pair belongs to the transmit rule and the second to the receive rule, so a channel
  // cluster normally matches one of them and the empty list of the other is skipped.
  for (const auto& [e, p] : {std::pair{1898, 6888}, {1896, 6867}}) {
    std::vector<FPP_CELL*> pld_interface_cell_list;
    hssi_channel_cluster_cell->get_children(element_symbol(e), pld_interface_cell_list);
    if (pld_interface_cell_list.empty()) continue;
    HSSI_ASSERT(pld_interface_cell_list.size() == 1);
    for (FPP_LINK* link : pld_interface_cell_list.front()->get_links(iport_enum_to_symbol(element_symbol(e), iport(p), 0).second)) links.push_back(link);
  }
  // The links are created only after both lists have been read, so no link made here can be picked
  // up and repeated again.
  for (const FPP_LINK* link : links) {
    FPP_LINK::create(link->source_cell(), link->source_port(), pll_channel_cluster_cell, link->destination_port(), 0);
  }
}

// Looks for the PCS among the direct children of the channel and asks the parameter utility about
// its atom. A channel without that PCS counts as not bonded, and more than one is a broken
// precondition.
bool HSSI_MODULE_KV::channel_pcs_is_bonded(FPP_CELL* channel_cell, DEV_ELEMENT_ENUM pcs_type, HSSI_KV_CTRL_PLANE_BONDING_PARAM_UTIL* param_util) {
  HSSI_ASSERT(param_util != NULL);
  std::vector<FPP_CELL*> pcs_cell_list;
  channel_cell->get_children(element_symbol(pcs_type), pcs_cell_list);
  if (pcs_cell_list.empty()) return false;
  HSSI_ASSERT(pcs_cell_list.size() == 1);
  CDB_ATOM_NODE* pcs_atom = get_atom_from_fpp_cell(pcs_cell_list.front());
  HSSI_ASSERT(pcs_atom != NULL);
  return param_util->is_bonded(pcs_atom);
}

// ---------------------------------------------------------------------------------------------
// PMA aux duplicates: a reference-clock divider whose input 6782 nothing drives gets a copy of
// the PMA aux block that serves the channels it clocks.

bool HSSI_MODULE_KV::create_hssi_pma_aux_cells(PCC_MERGE_ATOM_GROUPS* groups) {
  // Works back from each reference-clock cluster to the aux block in use: from the cluster to the
  // mux clusters it feeds, to the receive channels around them, through their PLLs and CGBs to the
  // transmit channels, and from all those channels to the aux cells that drive them. The copy is
  // then made both in the netlist and in the floorplanner design.
  const FPP_SYMBOL divider_type = element_symbol(1894);
  const FPP_SYMBOL aux_type = element_symbol(1887);
  const FPP_SYMBOL refclk_out = m_symbol_table->lookup(oport(7790));
  const FPP_SYMBOL mux_in = m_symbol_table->lookup(iport(6728));
  const FPP_SYMBOL pll_out = m_symbol_table->lookup(oport(6890));
  const FPP_SYMBOL cgb_in = m_symbol_table->lookup(iport(6801));
  const FPP_SYMBOL aux_out = m_symbol_table->lookup(oport(7731));
  const FPP_SYMBOL aux_in = m_symbol_table->lookup(iport(6782));
  const std::vector<FPP_CELL*> refclk_clusters = m_fpp_design->get_cells(HSSI_REFCLK_CLUSTER);
  for (FPP_CELL* refclk : refclk_clusters) {
    FPP_CELL* divider = get_unique_descendant_cell(refclk, divider_type);
    CDB_ATOM_NODE* refclk_divider_atom = get_atom_from_fpp_cell(divider);
    if (refclk_divider_atom == nullptr) hssi_internal_error("refclk_divider_atom != NULL", HSSI_SOURCE, __LINE__);
    const CDB_ATOM_ITERM* in = refclk_divider_atom->get_input_term_by_type(iport(6782), 0);
    // A divider whose input is already driven needs no copy. duplicate_atom connects this same
    // input, so a divider served once is passed over if the step runs again.
    if (in != nullptr && in->get_source() != nullptr) continue;
    std::vector<FPP_CELL*> mux_clusters;
    hssi_find_link_destinations(refclk, refclk_out, CDR_PLL_MUX_CLUSTER, mux_in, mux_clusters);
    std::vector<FPP_CELL*> channels;
    hssi_collect_ancestor_cells(&channels, mux_clusters, HSSI_RX_CHANNEL_CLUSTER);
    // The PLL's clock leaves the CDR PLL inside the mux cluster and enters the CGB itself; the PMA
    // aux clock enters the channels' buffers (links stay on the cells the port mapping names).
    std::vector<FPP_CELL*> plls;
    for (FPP_CELL* mux_cluster : mux_clusters) mux_cluster->get_descendants(element_symbol(1851), plls);
    std::vector<FPP_CELL*> cgbs;
    hssi_find_link_destinations_of_cells(plls, pll_out, element_symbol(1892), cgb_in, cgbs);
    hssi_collect_ancestor_cells(&channels, cgbs, HSSI_TX_CHANNEL_CLUSTER);
    // Both the channels and everything inside them are searched, because the aux link may end on a
    // buffer within the channel instead of on the channel cluster.
    std::vector<FPP_CELL*> members = channels;
    for (FPP_CELL* channel : channels) channel->get_descendants(FPP_NULL, members);
    std::vector<FPP_CELL*> aux_cells;
    hssi_find_link_sources_of_cells(members, aux_in, aux_type, aux_out, aux_cells);
    if (aux_cells.empty()) continue;
    // Several aux cells may be found when the channels are served by different ones, and the first
    // of them is the one copied.
    FPP_CELL* aux = aux_cells.front();
    CDB_ATOM_NODE* hssi_pma_aux_atom = get_atom_from_fpp_cell(aux);
    if (hssi_pma_aux_atom == nullptr) hssi_internal_error("hssi_pma_aux_atom != NULL", HSSI_SOURCE, __LINE__);
    CDB_ATOM_NODE* copy = duplicate_atom(hssi_pma_aux_atom, refclk_divider_atom);
    FPP_CELL* copy_cell = create_cell(aux_type, copy);
    // The new cell starts without links, so it is given the incoming links of the original, and
    // the link to the divider is then added as its output.
    hssi_copy_incoming_links(aux, copy_cell);
    // The copy's clock enters the divider, where the device routes the PMA aux line (input 6782
    // of the divider block), not the reference-clock cluster around it.
    FPP_LINK::create_unless_exists(copy_cell, aux_out, divider, iport_enum_to_symbol(divider_type, iport(6782), 0).second, 0);
    if (groups != nullptr) groups->add_requirement(copy_cell, hssi_pma_aux_atom, 1);
  }
  return true;
}

// Copies an atom in the netlist and connects output 7731 of the copy to input 6782 of the user.
// The output terminal is created when the copy comes without one, so the connection has a source
// in either case.
CDB_ATOM_NODE* HSSI_MODULE_KV::duplicate_atom(CDB_ATOM_NODE* atom, CDB_ATOM_NODE* user) {
  std::vector<CDB_ATOM_NODE*> dup_atom_list;
  duplicate_atoms({atom}, dup_atom_list);
  HSSI_ASSERT(dup_atom_list.size() == 1);
  CDB_ATOM_NODE* copy = dup_atom_list.front();
  CDB_ATOM_OTERM* out = copy->get_output_term_by_type(oport(7731), 0);
  if (out == nullptr) out = get_amu()->create_oterm(copy, oport(7731), 0);
  get_amu()->connect(out, user, iport(6782), 0);
  return copy;
}

// ---------------------------------------------------------------------------------------------
// Design-side constraints.

bool HSSI_MODULE_KV::assign_reconfig_groups() {
  hssi_add_fxmm_interface_group_requirements(m_fpp_design.get(), element_symbol(1066), HSSI_FXMM_INTERFACE_GROUP);
  return true;
}

// Pads that ended up inside a transceiver channel or reference-clock cluster exchange their GPIO
// requirement for an HSSI one, while other pads keep theirs. It depends on finished clusters,
// because membership is read from the ancestors of each cell.
bool HSSI_MODULE_KV::remove_gpio_requirement_from_hssi_pads() {
  hssi_debug_printf("%s remove_gpio_requirement_from_hssi_pads", trace_prefix());
  HSSI_ASSERT(m_fpp_design != NULL);
  // Has the same name, null value and count as the requirement looked for below, so that removing
  // it takes off the GPIO demand.
  const FPP_REQUIREMENT gpio(GPIO, FPP_SYMBOL::NULL_VALUE, 1, 0);
  for (FPP_CELL* cell : m_fpp_design->get_cells()) {
    HSSI_ASSERT(cell != NULL);
    if (cell->type() != IO_CLUSTER || !cell->has_requirement(GPIO, FPP_SYMBOL::NULL_VALUE)) continue;
    HSSI_ASSERT(!cell->has_requirement(PROGRAMMING_PAD));
    HSSI_ASSERT(!cell->has_requirement(JTAG_PAD ));
    if (cell->ancestor(HSSI_TX_CHANNEL_CLUSTER) == nullptr && cell->ancestor(HSSI_RX_CHANNEL_CLUSTER) == nullptr &&
        cell->ancestor(HSSI_REFCLK_CLUSTER) == nullptr) {
      continue;
    }
    cell->remove_requirement(gpio);
    // The test keeps a cell that already asks for an HSSI resource from asking for a second one.
    if (!cell->has_requirement(HSSI, FPP_SYMBOL::NULL_VALUE)) cell->add_requirement(FPP_REQUIREMENT(HSSI, FPP_SYMBOL::NULL_VALUE, 1, 0));
  }
  hssi_debug_printf("%s remove_gpio_requirement_from_hssi_pads .. DONE", trace_prefix());
  return true;
}

// Only stores the box, since the cell for the atom may not exist yet. The entry is keyed by atom
// id, so a second call for the same atom replaces the first box.
void HSSI_MODULE_KV::add_region_constraint(CDB_ATOM_NODE* atom, const FPP_BBOX& box) {
  HSSI_ASSERT(atom != NULL);
  m_region_constraints[atom->get_id()] = {atom, box};
}

// Moves the stored boxes onto the cells, which are found through the atom id as payload. It must
// run after the leaf cells are made, because an atom without a cell is an internal error. The list
// is emptied afterwards, so each box is applied once.
bool HSSI_MODULE_KV::apply_region_constraints() {
  for (const auto& [id, entry] : m_region_constraints) {
    FPP_CELL* cell = m_fpp_design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(id));
    if (cell == nullptr) hssi_internal_error("Cannot find cell for given atom", HSSI_SOURCE, __LINE__);
    cell->set_region(FPP_REGION_CONSTRAINT(entry.second, "", nullptr));
  }
  m_region_constraints.clear();
  return true;
}

// Rebuilds the two maps from a reference-clock cluster id to the channels it clocks. A transmit
// channel is traced through its CGB to the PLL atom that feeds it, and a receive channel starts
// from the CDR PLL inside it. A channel whose PLL has no cell is left out of the maps.
void HSSI_MODULE_KV::collect_channel_refclk_mappings() {
  m_tx_refclk_channels.clear();
  m_rx_refclk_channels.clear();
  const FPP_SYMBOL cgb_type = element_symbol(1892);
  const FPP_SYMBOL cdr_type = element_symbol(1851);
  for (FPP_CELL* cell : std::vector<FPP_CELL*>(m_fpp_design->get_cells())) {
    HSSI_ASSERT(cell != NULL);
    if (cell->type() == HSSI_TX_CHANNEL_CLUSTER) {
      std::vector<FPP_CELL*> cgbs;
      cell->get_descendants(cgb_type, cgbs);
      // Exactly one CGB per transmit channel is required here. The shape checks of the clustering
      // stage refuse a channel without one, and create_design returns before this call when they
      // do.
      if (cgbs.size() != 1) hssi_internal_error("No CGB in channel", HSSI_SOURCE, __LINE__);
      FPP_CELL* tx_cgb_cell = cgbs.front();
      HSSI_ASSERT(tx_cgb_cell != NULL);
      CDB_ATOM_NODE* tx_cgb_atom = get_atom_from_fpp_cell(tx_cgb_cell);
      HSSI_ASSERT(tx_cgb_atom != NULL);
      CDB_ATOM_NODE* pll_atom = find_tx_pll_atom_of_cgb(tx_cgb_atom);
      FPP_CELL* pll_cell = pll_atom != nullptr ? m_fpp_design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(pll_atom->get_id())) : nullptr;
      if (pll_cell != nullptr) collect_channel_refclk_mappings_for_cell(pll_cell, cell, true);
    } else if (cell->type() == HSSI_RX_CHANNEL_CLUSTER) {
      if (FPP_CELL* cdr = cell->descendant(cdr_type)) collect_channel_refclk_mappings_for_cell(cdr, cell, false);
    }
  }
  for (const auto* map : {&m_tx_refclk_channels, &m_rx_refclk_channels}) {
    const char* kind = map == &m_tx_refclk_channels ? "TX" : "RX";
    for (const auto& [id, channels] : *map) {
      hssi_debug_printf("INFO:collect_channel_refclk_mappings REFCLK ID %d drives %d %s cls.", id, static_cast<int>(channels.size()), kind);
    }
  }
}

// Finds the reference clocks of one PLL and enters the channel under each of them. The netlist
// gives the path from the PLL to its mux, and the floorplanner links give the path from the mux
// inputs to the dividers. A PLL of any type other than the two handled here adds nothing.
void HSSI_MODULE_KV::collect_channel_refclk_mappings_for_cell(FPP_CELL* pll_cell, FPP_CELL* channel_cell, bool tx) {
  const FPP_SYMBOL divider_type = element_symbol(1894);
  // A link stays on the cells that the port mapping names: the divider's clock leaves its
  // reference-clock cluster and enters the mux's CDR PLL mux cluster on the mux's collapsed input.
  const FPP_SYMBOL_PAIR refclk_out = oport_enum_to_symbol(divider_type, oport(7790), 0);
  std::vector<FPP_CELL*> sources;
  CDB_ATOM_NODE* pll_atom = get_atom_from_fpp_cell(pll_cell);
  // Takes the atom that drives the given port, finds its cell and gathers the link sources on each
  // listed input. A null atom, a missing driver or a driver without a cell simply yields no
  // sources, so callers need not test for these.
  const auto collect = [&](CDB_ATOM_NODE* select, int port, const auto& inputs) {
    CDB_ATOM_NODE* source = select != nullptr ? find_input_source_atom(select, iport(port)) : nullptr;
    FPP_CELL* mux = source != nullptr ? m_fpp_design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(source->get_id())) : nullptr;
    if (mux == nullptr) return;
    for (int q : inputs) {
      const FPP_SYMBOL_PAIR in = iport_enum_to_symbol(mux->type(), iport(q), 0);
      // The port mapping names the cell type that carries the link, so the search climbs from the
      // mux to the enclosing cell of that type and skips the input if there is none.
      if (FPP_CELL* holder = mux->ancestor(in.first)) hssi_find_link_sources(holder, in.second, refclk_out.first, refclk_out.second, sources);
    }
  };
  if (pll_cell->type() == element_symbol(1851)) {
    collect(pll_atom, 3156, k_refclk_mux_inputs);
  } else if (pll_cell->type() == element_symbol(1902)) {
    constexpr int expansion_inputs[] = {3300, 7018};
    // This PLL type is one step further from its clocks: input 6988 leads to an atom in between,
    // and input 3261 of that atom leads to the mux.
    collect(pll_atom != nullptr ? find_input_source_atom(pll_atom, iport(6988)) : nullptr, 3261, expansion_inputs);
  }
  for (FPP_CELL* source : sources) {
    // A link source may be the divider itself or a cluster that holds it, and both forms are
    // brought down to the divider.
    FPP_CELL* divider = source->type() == divider_type ? source : source->descendant(divider_type);
    // The parent's id becomes the map key, so a divider without a parent is skipped, as is one
    // outside a reference-clock cluster or one whose parent has the id INT_MAX.
    if (divider == nullptr || divider->ancestor(HSSI_REFCLK_CLUSTER) == nullptr || divider->parent() == nullptr || divider->parent()->id() == INT_MAX) continue;
    (tx ? m_tx_refclk_channels : m_rx_refclk_channels)[divider->parent()->id()].insert(channel_cell);
  }
}

// Asks for a dedicated reference-clock location for each reference-clock cluster that has a pad
// without a location assignment of its own. The option is read once per process and is on by
// default.
void HSSI_MODULE_KV::add_requirements_for_dedicated_refclk() {
  static const bool add = cfg_is_on("hssi_module_add_dedicated_refclk_constraint", true);
  if (!add) return;
  const FPP_SYMBOL negative = FPP_SYMBOL::use("NEGATIVE_PAD");
  for (FPP_CELL* refclk : m_fpp_design->get_cells(HSSI_REFCLK_CLUSTER)) {
    if (refclk == nullptr) continue;
    std::vector<FPP_CELL*> pads;
    refclk->get_descendants(IO_PAD, pads);
    for (FPP_CELL* io_pad_cell : pads) {
      HSSI_ASSERT(io_pad_cell != NULL);
      CDB_ATOM_NODE* atom = get_atom_from_fpp_cell(io_pad_cell);
      if (atom == nullptr) hssi_internal_error("IO_PAD Cell with no IO_PAD atom", HSSI_SOURCE, __LINE__);
      // A pad for which a location assignment is found adds no requirement, so the user's choice
      // of pin stands.
      if (HDB_OPTION::generic_placement_resolution(atom->get_instance_name(), ACF_LOCATION, false, 1) != nullptr) continue;
      // The negative pad of a pair is passed over, which leaves the requirement to the other pad.
      if (io_pad_cell->has_requirement(negative)) continue;
      FPP_CELL* refclk_divider_cell = refclk->descendant(element_symbol(1894));
      HSSI_ASSERT(refclk_divider_cell != NULL);
      // The requirement goes on the divider and not on the pad, so every cluster that gets this
      // far must contain a divider.
      refclk_divider_cell->add_requirement(FPP_REQUIREMENT(HSSI_DEDICATED_REFCLK, FPP_SYMBOL::NULL_VALUE, 1, 0));
    }
  }
}

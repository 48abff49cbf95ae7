#include "host/flow/flow.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <optional>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "host/assign/acf.h"
#include "host/assign/dloc.h"
#include "host/base/cfg.h"
#include "host/base/fio.h"
#include "host/base/gen.h"
#include "host/device/dev_device.h"
#include "host/device/dev_die_info.h"
#include "host/device/dygr_place_info.h"
#include "host/device/dygr_route_info.h"
#include "host/devices/part_table.h"
#include "host/device/dev_device_db_dump.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_design_dump.h"
#include "host/fpp/fpp_device_dump.h"
#include "host/fpp/fpp_placer.h"
#include "host/fpp/fpp_verifier.h"
#include "host/netlist/amm.h"
#include "host/netlist/design_file.h"
#include "host/netlist/design_file_writer.h"
#include "host/netlist/bpm.h"
#include "host/periph/cio.h"
#include "host/periph/cio_module.h"
#include "host/periph/rcf.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_strip_clusters.h"
#include "host/pcc/pcc_env.h"
#include "host/pcc/pcc_merge_log.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pcc_port_rotation_log.h"
#include "host/pcc/pcc_re_paths.h"
#include "host/pcc/pflow_env.h"
#include "host/periph/logdb.h"
#include "host/periph/tdb.h"
#include "host/flow/flow_timing.h"

namespace {

using CREATE_MODULE_FN = PCC_MODULE* (*)(DEV_FAMILY_ENUM);

// The flow's own message, registered while the library is loaded.
constexpr uint32_t k_ignored_location_msg_id = 170101u;
const uint32_t k_flow_msg_ids[] = {k_ignored_location_msg_id};
const MSG_POST_TYPE k_flow_msg_types[] = {MSG_POST_TYPE_WARNING};
const MSG_ID_REGISTRAR k_flow_msg_registrar(k_flow_msg_ids, k_flow_msg_types, 1);

// Where an assignment was written, as " (FILE:LINE)", or "".
std::string assignment_source(const HDB_ASSIGNMENT& a) {
  if (a.get_source_file().empty()) return "";
  return " (" + a.get_source_file() + (a.get_source_line() > 0 ? ":" + std::to_string(a.get_source_line()) : "") + ")";
}

void post_ignored_location(const HDB_ASSIGNMENT& a, const std::string& why) {
  MSG_W message(nullptr);
  message.fill_args("Ignored location assignment %1!s! to %2!s!%3!s!: %4!s!/WFLOW_IGNORED_LOCATION_ASSIGNMENT", a.get_option()->get_value_str().c_str(),
                    a.get_target()->get_string_hpath().c_str(), assignment_source(a).c_str(), why.c_str());
  message.set_id(k_ignored_location_msg_id);
  message.post();
}

// The blocks of the current device that a location assignment may name, by name: the PLLs, the
// master CGBs and the PMA auxiliary and microcontroller blocks, as a pin assignment names a pad.
struct ASSIGNABLE_BLOCK {
  int gid;
  DEV_ELEMENT_ENUM element;
};

std::unordered_map<std::string, ASSIGNABLE_BLOCK> assignable_blocks_by_name() {
  std::unordered_map<std::string, ASSIGNABLE_BLOCK> blocks;
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
  if (die == nullptr) return blocks;
  for (DEV_ELEMENT_ENUM element : {DEV_ELEMENT_LC_PLL, DEV_ELEMENT_CDR_PLL, DEV_ELEMENT_HSSI_TX_PLL_3, DEV_ELEMENT_HSSI_PMA_MASTER_CGB_RW,
                                   DEV_ELEMENT_HSSI_PMA_AUX, DEV_ELEMENT_HSSI_PMA_UC}) {
    for (int i = 0; i < die->get_num_instances(element); ++i) {
      const int gid = die->get_instance_global_id(element, i);
      if (gid != DEV_ILLEGAL_GLOBAL_ID) blocks.emplace(die->get_name(gid), ASSIGNABLE_BLOCK{gid, element});
    }
  }
  return blocks;
}

bool is_pll_element(DEV_ELEMENT_ENUM element) {
  return element == DEV_ELEMENT_LC_PLL || element == DEV_ELEMENT_CDR_PLL || element == DEV_ELEMENT_HSSI_TX_PLL_3;
}

// A location assignment that names neither a pin nor a block location of the part is ignored, and
// the user is told which one and where it was written.
void report_ignored_location_assignments(const PART_RECORD& part) {
  const ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
  const ACF_REVISION_MANAGER* revision = acf != nullptr ? acf->get_revision_manager() : nullptr;
  if (revision == nullptr) return;
  const DLOC_TRANSLATOR* pins = dloc_get_translator(part.part);
  std::optional<std::unordered_map<std::string, ASSIGNABLE_BLOCK>> blocks;
  for (const std::unique_ptr<HDB_ASSIGNMENT>& a : revision->get_assignments()) {
    const HDB_OPTION* option = a->get_option();
    if (a->is_global() || option->get_variable_type() != ACF_LOCATION || pins->parse(option->get_value_str(), nullptr, nullptr)) continue;
    if (!blocks) blocks = assignable_blocks_by_name();
    if (blocks->count(option->get_value_str()) != 0) continue;
    post_ignored_location(*a, std::string("part ") + part.name + " has no such pin");
  }
}

// Each location assignment that names a block location, with the atom it names (null when the
// instance is no atom) and the block.
struct BLOCK_ASSIGNMENT {
  const HDB_ASSIGNMENT* assignment;
  CDB_ATOM_NODE* atom;
  ASSIGNABLE_BLOCK block;
};

std::vector<BLOCK_ASSIGNMENT> block_assignments() {
  std::vector<BLOCK_ASSIGNMENT> found;
  const ACF_MANAGER* acf = ACF_MANAGER::get_acf_manager();
  const ACF_REVISION_MANAGER* revision = acf != nullptr ? acf->get_revision_manager() : nullptr;
  CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
  if (revision == nullptr || netlist == nullptr) return found;
  std::optional<std::unordered_map<std::string, ASSIGNABLE_BLOCK>> blocks;
  std::unordered_map<const HDB_INSTANCE_NAME*, CDB_ATOM_NODE*> atoms;
  for (const std::unique_ptr<HDB_ASSIGNMENT>& a : revision->get_assignments()) {
    const HDB_OPTION* option = a->get_option();
    if (a->is_global() || option->get_variable_type() != ACF_LOCATION) continue;
    if (!blocks) blocks = assignable_blocks_by_name();
    const auto block = blocks->find(option->get_value_str());
    if (block == blocks->end()) continue;
    if (atoms.empty()) {
      for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) atoms.emplace(atom->get_instance_name(), atom);
    }
    const auto atom = atoms.find(a->get_target());
    found.push_back({a.get(), atom != atoms.end() ? atom->second : nullptr, block->second});
  }
  return found;
}

// An atom assigned to a block of its own kind is located there before the module builds its
// design: the module's rules read the atom's location index (PMA aux merging groups the atoms
// located on one block).
void locate_assigned_atoms() {
  for (const BLOCK_ASSIGNMENT& b : block_assignments()) {
    if (b.atom != nullptr && b.atom->get_default_dev_element() == b.block.element) b.atom->set_location_index(b.block.gid);
  }
}

// Location assignments that name a block location: each fixes its atom's cell there before the
// placer runs, so the placer keeps it and the verifier checks it. An assignment whose atom has no
// cell of that location's kind is ignored with a warning (once, in the first round).
void place_assigned_blocks(FPP_DESIGN* design, FPP_DEVICE* device, bool warn) {
  if (design == nullptr || device == nullptr) return;
  for (const BLOCK_ASSIGNMENT& b : block_assignments()) {
    FPP_CELL* cell = b.atom != nullptr ? design->get_cell_by_payload(static_cast<FPP_PAYLOAD>(b.atom->get_id())) : nullptr;
    FPP_LOCATION* location = device->get_location_by_payload(b.block.gid);
    if (cell == nullptr || location == nullptr || location->type() != cell->type()) {
      if (warn) {
        post_ignored_location(*b.assignment,
                              std::string("the location is a site of another kind of ") + (is_pll_element(b.block.element) ? "PLL" : "block") + " than the instance");
      }
      continue;
    }
    if (cell->location() == nullptr) cell->place(location);
  }
}

// Hard blocks that a design may hold but a part may lack, with the user's word for each. An atom
// of one of them on a part without a site for it is refused here, as the fitter refuses it before
// the periphery placement: the transceiver module builds cells only for the elements the part has
// and would otherwise drop the atom without a word. Answers whether every such atom has a site.
constexpr uint32_t k_no_site_msg_id = 170103u;
const uint32_t k_no_site_msg_ids[] = {k_no_site_msg_id};
const MSG_POST_TYPE k_no_site_msg_types[] = {MSG_POST_TYPE_ERROR};
const MSG_ID_REGISTRAR k_no_site_msg_registrar(k_no_site_msg_ids, k_no_site_msg_types, 1);

bool check_hard_block_sites(const PART_RECORD& part, const CDB_ATOM_NETLIST* netlist) {
  static constexpr std::pair<DEV_ELEMENT_ENUM, const char*> k_hard_blocks[] = {{DEV_ELEMENT_HSSI_GEN3_PCIE_HIP, "PCI Express hard IP"}};
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
  const DYGR_PLACE_INFO* place = die != nullptr && die->get_dygr_die_info() != nullptr ? die->get_dygr_die_info()->get_place_info() : nullptr;
  if (netlist == nullptr || place == nullptr) return true;
  bool ok = true;
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
    for (const auto& [element, text] : k_hard_blocks) {
      if (atom == nullptr || atom->get_default_dev_element() != element || place->get_num_element(element) > 0) continue;
      MSG_E message(nullptr);
      message.fill_args("Can't place %1!s! %2!s!: part %3!s! has no %1!s! site/EFLOW_NO_SITE", text, atom->get_string_hpath().c_str(), part.name);
      message.set_id(k_no_site_msg_id);
      message.post();
      ok = false;
    }
  }
  return ok;
}

// The plug-in stays loaded for the rest of the process once loaded, as the host keeps its
// plug-ins: the library's process-wide objects stay valid until the process ends.
CREATE_MODULE_FN load_factory(const std::string& path, void** plugin, std::string* error) {
  gen_set_host_application(true);
  // A name without a directory is still a path of the user's: dlopen would search the library
  // path for it instead.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    *error = "cannot load the plug-in " + path + ": " + (reason != nullptr ? reason : "unknown reason");
    return nullptr;
  }
  *plugin = handle;
  void* symbol = dlsym(handle, "hssi_fpp_create_module");
  if (symbol == nullptr) {
    *error = "the plug-in " + path + " has no hssi_fpp_create_module";
    return nullptr;
  }
  return reinterpret_cast<CREATE_MODULE_FN>(symbol);
}

// The fixed parts, with the generated TERMOLAV sizes in place of the first.
// Runs `body` and records its time as a phase of the report; answers what `body` answers.
template <class F>
auto run_phase(FLOW_REPORT* report, std::string name, int round, F&& body) {
  const double start = flow_now();
  if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
    body();
    report->phases.push_back({std::move(name), round, flow_now() - start});
  } else {
    auto result = body();
    report->phases.push_back({std::move(name), round, flow_now() - start});
    return result;
  }
}

// The total time since the run's start and the peak resident sizes of this process and of the
// waited-for children (the design-reading process), in KB.
void update_totals(FLOW_REPORT* report) {
  report->total_seconds = flow_now() - report->started;
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) == 0) report->peak_memory_kb = static_cast<std::size_t>(usage.ru_maxrss);
  if (::getrusage(RUSAGE_CHILDREN, &usage) == 0) report->reader_peak_memory_kb = static_cast<std::size_t>(usage.ru_maxrss);
}

std::size_t posted_errors() {
  const std::vector<MSG_RECORD>& log = msg_log();
  return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const MSG_RECORD& m) { return m.type == MSG_POST_TYPE_ERROR; }));
}

// Runs the module's steps in the host's order and records each answer and its time.
class STEP_RUNNER {
 public:
  STEP_RUNNER(PCC_MODULE* module, FLOW_REPORT* report, std::string* device_dump, std::string* design_dump, void* plugin)
      : m_module(module), m_report(report), m_device_dump(device_dump), m_design_dump(design_dump), m_plugin(plugin) {}

  // A step of the module or the flow, timed and recorded with its answer.
  template <class F>
  bool timed(const char* name, F&& body) {
    const double start = flow_now();
    const bool result = body();
    const double took = flow_now() - start;
    m_report->steps.push_back({name, result, took});
    m_report->phases.push_back({std::string("step ") + name, m_round, took});
    return result;
  }
  // The flow's own work in the current round, timed as a phase.
  template <class F>
  auto phase(const char* name, F&& body) {
    return run_phase(m_report, name, m_round, std::forward<F>(body));
  }

  // A module step; one that fails must have said why: a failure with no error posted since the
  // compilation or its round began is a fault of the module, reported as an internal error. An
  // error of an earlier step of the round explains the failures that follow from it (a PLL output
  // dropped with its error leaves channels that later steps cannot build).
  bool step(const char* name, bool (PCC_MODULE::*op)()) {
    const bool result = timed(name, [&] { return (m_module->*op)(); });
    if (!result && posted_errors() == m_errors_before_round) {
      MSG_INTERNAL_ERROR::report(std::string("step ") + name + " failed without posting an error", "HOST", "host/flow/flow", __LINE__);
    }
    return result;
  }

  // The whole compilation; false when a step failed.
  bool run() {
    m_errors_before_round = posted_errors();
    if (!step("netlist_read_assignments", &PCC_MODULE::netlist_read_assignments)) return false;
    if (!step("netlist_legalize_without_design", &PCC_MODULE::netlist_legalize_without_design)) return false;
    bool ok = step("create_device", &PCC_MODULE::create_device);
    // The periphery layer's transceiver columns over the module's channel locations.
    if (ok) phase("strip_clusters", [&] { pcc_make_strip_clusters(m_module->get_fpp_device(), DMGR_UTILITY::get_current_device()); });
    if (m_device_dump != nullptr) {
      phase("dump_device", [&] { *m_device_dump = fpp_dump_device(*m_module->get_fpp_device()) + m_module->device_dump_notes(); });
    }
    ok = ok && step("validate_device", &PCC_MODULE::validate_device) && step("alter_device", &PCC_MODULE::alter_device);
    if (ok) ok = run_rounds();
    // The device steps' state is released whatever became of them.
    const bool cleaned = step("cleanup_device", &PCC_MODULE::cleanup_device);
    return ok && cleaned;
  }

 private:
  enum ROUND : int { ROUND_FAILED, ROUND_DONE, ROUND_AGAIN };


  // One placement round, and a second when the post-placement passes of the first added atoms
  // that have no cell yet: the module builds a fresh design with them and the placer places it.
  bool run_rounds() {
    pcc_clear_dummy_channels();
    m_report->dummy_channels.clear();
    m_report->rotations.clear();
    m_report->fxmm_moves.clear();
    m_report->merges.clear();
    for (int round = 1;; ++round) {
      const double start = flow_now();
      m_round = round;
      m_report->rounds = round;
      m_report->floorplan.clear();
      phase("reset_design", [&] { m_module->reset_design(); });
      const ROUND result = run_design_steps(round);
      const bool cleaned = step("cleanup_design", &PCC_MODULE::cleanup_design);
      m_round = 0;
      m_report->round_seconds.push_back(flow_now() - start);
      if (result != ROUND_AGAIN || !cleaned) return result == ROUND_DONE && cleaned;
    }
  }

  ROUND run_design_steps(int round) {
    m_errors_before_round = posted_errors();
    // The I/O module's cells come first: the transceiver module builds around them.
    pcc_clear_port_rotations();
    pcc_clear_extracted_re_paths();
    PCC_LOGDB_MERGE_LOG::records().clear();
    pcc_clear_bonded_groups();
    m_report->bonded_groups.clear();
    const bool pads_placed = phase("io_design", [&] {
      CIO_PERIPH_MODULE::create_design(m_module->get_fpp_design(), PFLOW_ENV::get()->netlist());
      const std::size_t errors = posted_errors();
      CIO_PERIPH_MODULE::place_assigned_pads(m_module->get_fpp_design(), m_module->get_fpp_device());
      return posted_errors() == errors;
    });
    // A pin assignment that cannot be honoured ends the round before the design is built.
    if (!pads_placed) return ROUND_FAILED;
    if (round == 1) phase("locate_assigned_atoms", [&] { locate_assigned_atoms(); });
    const bool created = step("create_design", &PCC_MODULE::create_design);
    if (created) phase("place_assigned_blocks", [&] { place_assigned_blocks(m_module->get_fpp_design(), m_module->get_fpp_device(), round == 1); });
    copy_reconfig_log();
    if (m_design_dump != nullptr) phase("dump_design", [&] { *m_design_dump = fpp_dump_design(*m_module->get_fpp_design()); });
    if (!(created && step("validate_design", &PCC_MODULE::validate_design) &&
          step("alter_design", &PCC_MODULE::alter_design) &&
          step("netlist_legalize_with_design", &PCC_MODULE::netlist_legalize_with_design) &&
          step("auto_promote_io_std", &PCC_MODULE::auto_promote_io_std) &&
          step("pre_placement_legality_checks", &PCC_MODULE::pre_placement_legality_checks))) {
      return ROUND_FAILED;
    }
    FPP_DESIGN* design = m_module->get_fpp_design();
    FLOORPLAN_SNAPSHOT before = phase("floorplan_snapshot", [&] { return snapshot(*design); });
    if (!step("add_optional_constraints", &PCC_MODULE::add_optional_constraints)) return ROUND_FAILED;
    // Which cells were placed before the floorplan is all the round needs of the snapshot later;
    // the rest is let go before the placer runs.
    std::vector<bool> placed_before;
    phase("record_floorplan", [&] {
      record_floorplan(*design, before);
      placed_before.reserve(before.locations.size());
      for (const FPP_LOCATION* location : before.locations) placed_before.push_back(location != nullptr);
      before = FLOORPLAN_SNAPSHOT();
      if (round > 1) hold_first_round_locations(design);
    });
    FPP_PLACEMENT_VERIFIER verifier;
    phase("verify_fixed", [&] { verifier.record_fixed(*design); });
    FPP_PLACE_RESULT placed;
    if (!timed("place", [&] { return fpp_place_design(m_module, &placed); })) {
      m_report->placement = placed.gave_up ? "gave up: no placement of " + placed.failed_cell_user_name + " found within the search's budget"
                                           : "failed: " + placed.failed_cell_user_name + " could not be placed";
      clear_placement_records();
      step("failed_placement_postop", &PCC_MODULE::failed_placement_postop);
      return ROUND_FAILED;
    }
    // Every placement is checked by the verifier, which shares no code with the placer.
    const std::vector<FPP_VIOLATION> violations = phase("verify", [&] { return verifier.verify(*m_module->get_fpp_device(), *design); });
    if (!violations.empty()) {
      MSG_INTERNAL_ERROR::report("the placement breaks the device's rules:\n" + fpp_format_violations(violations), "HOST", "host/flow/flow",
                                 __LINE__);
    }
    // The cells placed in this round: by the module's floorplan, held from the first round or by
    // the placer (a root that the floorplan fixed leaves its children to the placer).
    const CDB_ATOM_ID newest = phase("record_placement", [&] {
      int newly_placed = 0;
      std::size_t index = 0;
      for (const FPP_CELL* cell : design->get_cells()) {
        const bool was = index < placed_before.size() && placed_before[index];
        ++index;
        if (cell->location() != nullptr && !was) ++newly_placed;
      }
      m_report->placement = "placed " + std::to_string(newly_placed) + " cells, routed " + std::to_string(placed.links_routed) + " links";
      record_placement(*design);
      commit_atom_locations(*design);
      if (round == 1) remember_first_round_locations(*design);
      return newest_atom_id();
    });
    const bool post_processed = step("modify_placement", &PCC_MODULE::modify_placement) &&
                                step("post_process_legal_placement", &PCC_MODULE::post_process_legal_placement);
    if (post_processed) run_timing_deskew(*design);
    const bool again = phase("record_post_placement", [&] {
      for (const PCC_PORT_ROTATION& r : pcc_port_rotations()) {
        m_report->rotations.push_back({r.instance, r.logical_port, r.physical_port, r.parameters, round});
      }
      record_post_placement_writes(round);
      for (const PCC_BONDED_GROUP& g : pcc_bonded_groups()) m_report->bonded_groups.push_back({g.master, g.chain});
      m_report->dummy_channels.clear();
      for (const PCC_DUMMY_CHANNEL& d : pcc_dummy_channels()) m_report->dummy_channels.push_back({d.instance, d.master});
      return post_processed && round == 1 && has_new_atom_without_cell(*design, newest);
    });
    if (!post_processed) return ROUND_FAILED;
    if (again) return ROUND_AGAIN;
    return step("post_placement_annotation_op", &PCC_MODULE::post_placement_annotation_op) &&
                   step("generate_post_placement_report", &PCC_MODULE::generate_post_placement_report)
               ? ROUND_DONE
               : ROUND_FAILED;
  }

  // The host hands a legal placement back to the netlist: each placed atom learns the device block
  // (gid) its cell sits on, which the post-placement rules read (a 10G RX PCS finds its channel's
  // 10G TX PCS through the blocks' common parent).
  static void commit_atom_locations(const FPP_DESIGN& design) {
    CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
    if (netlist == nullptr) return;
    for (const FPP_CELL* cell : design.get_cells()) {
      if (cell->payload() == FPP_NO_PAYLOAD || cell->location() == nullptr || cell->location()->gid() == FPP_NO_GID) continue;
      if (CDB_ATOM_NODE* atom = netlist->find_atom(static_cast<CDB_ATOM_ID>(cell->payload())); atom != nullptr) {
        atom->set_location_index(cell->location()->gid());
      }
    }
  }

  // Where the first round put each atom's cell. The device lives for the whole compilation, so
  // its locations stay valid from round to round.
  // Held as pairs sorted by payload (a map's node per cell cost three times as much); a payload
  // met twice keeps its last cell's location.
  void remember_first_round_locations(const FPP_DESIGN& design) {
    m_first_round_locations.clear();
    m_first_round_locations.reserve(design.get_cells().size());
    for (const FPP_CELL* cell : design.get_cells()) {
      if (cell->payload() != FPP_NO_PAYLOAD && cell->location() != nullptr) m_first_round_locations.emplace_back(cell->payload(), cell->location());
    }
    std::stable_sort(m_first_round_locations.begin(), m_first_round_locations.end(),
                     [](const FIRST_ROUND_LOCATION& a, const FIRST_ROUND_LOCATION& b) { return a.first < b.first; });
    // Of equal payloads the last one made stands, as it would in a map.
    std::size_t kept = 0;
    for (const FIRST_ROUND_LOCATION& p : m_first_round_locations) {
      if (kept > 0 && m_first_round_locations[kept - 1].first == p.first) {
        m_first_round_locations[kept - 1] = p;
      } else {
        m_first_round_locations[kept++] = p;
      }
    }
    m_first_round_locations.resize(kept);
    m_first_round_locations.shrink_to_fit();
  }
  // A later round keeps each surviving atom's cell where the first round put it: the cell is
  // placed there before the placer runs, so that no new cell (a copy) can take its place. New
  // cells and cells placed already (assigned pads) are left alone.
  // Answers how many cells it placed.
  int hold_first_round_locations(FPP_DESIGN* design) const {
    int held = 0;
    for (FPP_CELL* cell : design->get_cells()) {
      if (cell->payload() == FPP_NO_PAYLOAD || cell->location() != nullptr) continue;
      const auto it = std::lower_bound(m_first_round_locations.begin(), m_first_round_locations.end(), cell->payload(),
                                       [](const FIRST_ROUND_LOCATION& p, FPP_PAYLOAD payload) { return p.first < payload; });
      if (it == m_first_round_locations.end() || it->first != cell->payload()) continue;
      design->place(cell, it->second);
      ++held;
    }
    return held;
  }

  // On RW parts the host's timing flow follows the post-placement step: it builds the timing
  // netlist of the placed routes and runs the plug-in's transmit-deskew operation over it.
  void run_timing_deskew(const FPP_DESIGN& design) {
    m_report->timing_deskew_ran = false;
    m_report->timing_deskew.clear();
    PFLOW_ENV* env = PFLOW_ENV::get();
    if (env->base_family() != DEV_FAMILY_RW || env->netlist() == nullptr || m_plugin == nullptr) return;
    TDB_NETLIST timing;
    phase("timing_netlist", [&] { flow_build_placed_timing_netlist(*env->netlist(), design, &timing); });
    std::string error;
    m_report->timing_deskew_ran = timed("timing_deskew", [&] {
      return flow_run_tx_deskew(m_plugin, env->netlist(), &timing, env->amu(), &m_report->timing_deskew, &error);
    });
    if (!m_report->timing_deskew_ran) MSG_INTERNAL_ERROR::report(error, "HOST", "host/flow/flow", __LINE__);
  }

  // Atom ids count up and are never reused: the atoms made after `newest` are the new ones.
  static CDB_ATOM_ID newest_atom_id() {
    CDB_ATOM_ID newest = 0;
    if (const CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist()) {
      for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) newest = std::max(newest, atom->get_id());
    }
    return newest;
  }
  static bool has_new_atom_without_cell(const FPP_DESIGN& design, CDB_ATOM_ID newest) {
    const CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
    if (netlist == nullptr) return false;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
      if (atom->get_id() > newest && design.get_cell_by_payload(atom->get_id()) == nullptr) return true;
    }
    return false;
  }

  // What the post-placement pass wrote into the netlist and the chip database.
  void record_post_placement_writes(int round) {
    m_report->re_paths = pcc_extracted_re_paths().size();
    for (const PCC_FXMM_BIT_MOVE& m : pcc_fxmm_bit_moves()) {
      m_report->fxmm_moves.push_back({m.instance, m.source, m.port, m.from_bit, m.to_bit, round});
    }
    m_report->voltages.clear();
    if (const CDB_CHIP_DB_ENTRY* chip = PFLOW_ENV::get()->chip_db_entry()) {
      for (const auto& [key, millivolts] : chip->power_region_voltages()) m_report->voltages.push_back({key.first, key.second, millivolts});
    }
    m_report->deskew.clear();
    if (const CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist()) {
      for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
        // The TERMOLAV setting is integer parameter 523, the RW serializer's enumeration 8957.
        int setting = 0;
        if (cga_current_interface()->get_int_data(atom, static_cast<CGA_INT_DATA_ENUM>(523), &setting) ||
            cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(8957), &setting)) {
          m_report->deskew.push_back({atom->get_string_hpath(), setting});
        }
      }
    }
    for (const PCC_LOGDB_MERGE_RECORD& r : PCC_LOGDB_MERGE_LOG::records()) m_report->merges.push_back({r.location, r.kept, r.merged, round});
  }

  // The reconfiguration records of the logging database (written in the design step).
  void copy_reconfig_log() {
    m_report->reconfig_log.clear();
    if (const LOGDB_DATABASE* database = LOGDB_DATABASE::get_database()) {
      for (const LOGDB_DATABASE_ENTRY& e : database->entries(LOGDB_ENTRY_RECONFIG)) m_report->reconfig_log.push_back(e.texts);
    }
  }

  // Each cell's location and region box before a step.
  struct FLOORPLAN_SNAPSHOT {
    std::vector<const FPP_LOCATION*> locations;
    std::vector<std::optional<FPP_BBOX>> regions;
  };
  static FLOORPLAN_SNAPSHOT snapshot(const FPP_DESIGN& design) {
    FLOORPLAN_SNAPSHOT s;
    s.locations.reserve(design.get_cells().size());
    s.regions.reserve(design.get_cells().size());
    for (const FPP_CELL* cell : design.get_cells()) {
      s.locations.push_back(cell->location());
      s.regions.push_back(cell->region() != nullptr ? std::optional<FPP_BBOX>(cell->region()->box) : std::nullopt);
    }
    return s;
  }
  // The placements and regions that changed since the snapshot (cells made since then count
  // when they are placed or constrained).
  void record_floorplan(const FPP_DESIGN& design, const FLOORPLAN_SNAPSHOT& before) {
    m_report->floorplan.clear();
    const CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
    std::size_t i = 0;
    for (const FPP_CELL* cell : design.get_cells()) {
      const FPP_LOCATION* was = i < before.locations.size() ? before.locations[i] : nullptr;
      const std::optional<FPP_BBOX> had = i < before.regions.size() ? before.regions[i] : std::nullopt;
      ++i;
      const std::optional<FPP_BBOX> has = cell->region() != nullptr ? std::optional<FPP_BBOX>(cell->region()->box) : std::nullopt;
      const bool moved = cell->location() != nullptr && cell->location() != was;
      const bool bounded = has.has_value() && has != had;
      if (!moved && !bounded) continue;
      const auto instance_of = [&](const FPP_CELL* c) -> const CDB_ATOM_NODE* {
        return netlist != nullptr && c->payload() != FPP_NO_PAYLOAD ? netlist->find_atom(static_cast<CDB_ATOM_ID>(c->payload())) : nullptr;
      };
      const CDB_ATOM_NODE* atom = instance_of(cell);
      std::string pin = moved ? pin_of(cell->location()) : "";
      std::string location = moved ? std::string(cell->location()->name()) : "";
      // A cluster the floorplan placed (a channel) is named by the user's pin instance in it, on
      // the pin site of its location that the pin takes (the positive one of a pair), as the
      // placements name that pin: the cluster's own location name is the placer's, not the user's.
      const FPP_SYMBOL io_pad = FPP_SYMBOL::lookup("IO_PAD"), negative = FPP_SYMBOL::lookup("NEGATIVE_PAD");
      if (atom == nullptr && io_pad != FPP_SYMBOL::NULL_VALUE) {
        std::vector<FPP_CELL*> pads;
        cell->get_descendants(io_pad, pads);
        for (const FPP_CELL* pad : pads) {
          if ((negative != FPP_SYMBOL::NULL_VALUE && pad->has_requirement(negative)) || instance_of(pad) == nullptr) continue;
          atom = instance_of(pad);
          break;
        }
        if (atom != nullptr && moved && pin.empty()) {
          for (const FPP_LOCATION* site : cell->location()->descendants(io_pad)) {
            if ((negative == FPP_SYMBOL::NULL_VALUE || !site->has_resource(negative)) && !pin_of(site).empty()) {
              pin = pin_of(site);
              location = site->name();
              break;
            }
          }
        }
      }
      const std::string instance = atom != nullptr ? atom->get_string_hpath() : cell->name();
      if (moved) m_report->floorplan.push_back({instance, location, pin, ""});
      if (bounded) {
        const FPP_BBOX& b = *has;
        m_report->floorplan.push_back({instance, "", "", "(" + std::to_string(b.x1) + ", " + std::to_string(b.y1) + ") to (" +
                                                          std::to_string(b.x2) + ", " + std::to_string(b.y2) + ")"});
      }
    }
  }
  // The name of the pad at the location, or "".
  std::string pin_of(const FPP_LOCATION* location) const {
    const DEV_DEVICE* device = m_module->get_device();
    const DEV_PAD_INFO* pads = device != nullptr ? device->get_pad_info() : nullptr;
    const DEV_PAD* pad = pads != nullptr && location->gid() != FPP_NO_GID ? pads->get_pad_by_global_id(location->gid()) : nullptr;
    return pad != nullptr && pad->is_valid_string_enum(DEV_PAD_STRING_IC_DESIGN_NAME) ? pad->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME) : "";
  }

  void clear_placement_records() {
    m_report->placements.clear();
    m_report->routes.clear();
    m_report->route_nodes.clear();
    m_report->texts.clear();
  }

  // The cells that stand for the user's atoms, where they went, and every route. Texts are pooled
  // once however many records name them: a cell type's name and a port's ".PORT" by symbol, a
  // location's name by location, a cell's name by cell (an atom's cell named as its atom shares
  // the placement's text), a named routing node's name by node; their text ids are kept in arrays
  // indexed by those ids. A link and a location's node are written from those pieces rather than
  // held whole. A first pass sizes every record and text, so that each array and the text pool
  // is allocated once.
  void record_placement(const FPP_DESIGN& design) {
    clear_placement_records();
    FLOW_TEXTS& texts = m_report->texts;
    const CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
    const DEV_DEVICE* device = m_module->get_device();
    const DEV_PAD_INFO* pads = device != nullptr ? device->get_pad_info() : nullptr;
    auto atom_of = [&](const FPP_CELL* cell) -> const CDB_ATOM_NODE* {
      if (netlist == nullptr || cell->payload() == FPP_NO_PAYLOAD || cell->location() == nullptr) return nullptr;
      return netlist->find_atom(static_cast<CDB_ATOM_ID>(cell->payload()));
    };
    auto pad_of_cell = [&](const FPP_CELL* cell) -> const DEV_PAD* {
      const DEV_PAD* pad = pads != nullptr && cell->location()->gid() != FPP_NO_GID ? pads->get_pad_by_global_id(cell->location()->gid()) : nullptr;
      return pad != nullptr && pad->is_valid_string_enum(DEV_PAD_STRING_IC_DESIGN_NAME) ? pad : nullptr;
    };
    auto pin_of_pad = [](const DEV_PAD* pad) { return pad != nullptr ? pad->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME) : std::string(); };
    // Per id: not met yet, met in the sizing pass, or the id of its pooled text.
    static constexpr FLOW_TEXT_ID k_unseen = UINT32_MAX;
    static constexpr FLOW_TEXT_ID k_sized = UINT32_MAX - 1;
    // A cell named as its atom: its text is the placement's, pooled with the placement.
    static constexpr FLOW_TEXT_ID k_placement = UINT32_MAX - 2;
    const auto slot_in = [](std::vector<FLOW_TEXT_ID>& slots, std::size_t id) -> FLOW_TEXT_ID& {
      if (id >= slots.size()) slots.resize(std::max(id + 1, 2 * slots.size()), k_unseen);
      return slots[id];
    };
    std::vector<FLOW_TEXT_ID> type_text;      // by cell type symbol
    std::vector<FLOW_TEXT_ID> port_text;      // ".PORT" by port symbol
    std::vector<FLOW_TEXT_ID> location_text;  // by location id
    std::vector<FLOW_TEXT_ID> cell_text;      // by cell id
    std::vector<FLOW_TEXT_ID> node_name_text;  // by node id, for nodes named apart from a location
    if (const FPP_DEVICE* fpp_device = m_module->get_fpp_device(); fpp_device != nullptr) {
      location_text.assign(fpp_device->locations().size(), k_unseen);
    }

    std::size_t text_count = 0;
    std::size_t text_bytes = 0;
    // Sizes the text of a slot met for the first time; `length` says how long it is.
    const auto size_slot = [&](FLOW_TEXT_ID& slot, auto length) {
      if (slot != k_unseen) return;
      slot = k_sized;
      ++text_count;
      text_bytes += length();
    };
    // The text of a slot, pooled when the sizing pass met it.
    const auto text_of = [&](FLOW_TEXT_ID& slot, auto text) -> FLOW_TEXT_ID {
      if (slot == k_sized) slot = texts.add(text());
      return slot;
    };
    const auto port_suffix = [](FPP_SYMBOL port) { return "." + port.text(); };
    // A node named by its location and port, or by its own name ("#ID" when it has neither).
    const auto by_location = [](const FPP_RR_NODE* node) { return node->name().empty() && node->location() != nullptr; };
    const auto own_name = [](const FPP_RR_NODE* node) { return !node->name().empty() ? node->name() : "#" + std::to_string(node->id()); };
    const auto size_cell = [&](const FPP_CELL* cell) { size_slot(slot_in(cell_text, static_cast<std::size_t>(cell->id())), [&] { return cell->name().size(); }); };
    const auto size_port = [&](FPP_SYMBOL port) { size_slot(slot_in(port_text, port.id()), [&] { return 1 + port.text().size(); }); };
    const auto size_location = [&](const FPP_LOCATION* location) {
      size_slot(slot_in(location_text, static_cast<std::size_t>(location->id())), [&] { return location->name().size(); });
    };
    const auto cell_piece = [&](const FPP_CELL* cell) { return text_of(cell_text[static_cast<std::size_t>(cell->id())], [&] { return std::string_view(cell->name()); }); };
    const auto port_piece = [&](FPP_SYMBOL port) { return text_of(port_text[port.id()], [&] { return port_suffix(port); }); };
    const auto location_piece = [&](const FPP_LOCATION* location) {
      return text_of(location_text[static_cast<std::size_t>(location->id())], [&] { return location->name(); });
    };

    std::size_t placements = 0;
    std::size_t routes = 0;
    std::size_t route_nodes = 0;
    for (const FPP_CELL* cell : design.get_cells()) {
      const CDB_ATOM_NODE* atom = atom_of(cell);
      if (atom == nullptr) continue;
      ++placements;
      const std::string& instance = atom->get_string_hpath();
      const std::size_t pin_size = pin_of_pad(pad_of_cell(cell)).size();
      text_count += static_cast<std::size_t>(!instance.empty()) + static_cast<std::size_t>(pin_size != 0);
      text_bytes += instance.size() + pin_size;
      if (cell->name() == instance) slot_in(cell_text, static_cast<std::size_t>(cell->id())) = k_placement;
      size_location(cell->location());
      size_slot(slot_in(type_text, cell->type().id()), [&] { return cell->type().text().size(); });
    }
    for (const FPP_LINK* link : design.get_links()) {
      if (link->route().empty()) continue;
      ++routes;
      size_cell(link->source_cell());
      size_cell(link->destination_cell());
      size_port(link->source_port());
      size_port(link->destination_port());
      route_nodes += link->route().size();
      for (const FPP_RR_NODE* node : link->route()) {
        if (by_location(node)) {
          size_location(node->location());
          size_port(node->port());
        } else {
          size_slot(slot_in(node_name_text, static_cast<std::size_t>(node->id())), [&] { return own_name(node).size(); });
        }
      }
    }
    texts.reserve(text_count, text_bytes);
    m_report->placements.reserve(placements);
    m_report->routes.reserve(routes);
    m_report->route_nodes.reserve(route_nodes);

    for (const FPP_CELL* cell : design.get_cells()) {
      const CDB_ATOM_NODE* atom = atom_of(cell);
      if (atom == nullptr) continue;
      FLOW_PLACEMENT placement;
      placement.instance = texts.add(atom->get_string_hpath());
      // A link to the cell names it by the same text when the cell bears its atom's name.
      if (static_cast<std::size_t>(cell->id()) < cell_text.size() && cell_text[static_cast<std::size_t>(cell->id())] == k_placement) {
        cell_text[static_cast<std::size_t>(cell->id())] = placement.instance;
      }
      placement.type = text_of(type_text[cell->type().id()], [&] { return cell->type().text(); });
      placement.location = location_piece(cell->location());
      placement.pin = texts.add(pin_of_pad(pad_of_cell(cell)));
      m_report->placements.push_back(placement);
    }
    for (const FPP_LINK* link : design.get_links()) {
      if (link->route().empty()) continue;
      FLOW_ROUTE route;
      route.source = {cell_piece(link->source_cell()), port_piece(link->source_port())};
      route.destination = {cell_piece(link->destination_cell()), port_piece(link->destination_port())};
      route.first_node = static_cast<uint32_t>(m_report->route_nodes.size());
      for (const FPP_RR_NODE* node : link->route()) {
        if (by_location(node)) {
          m_report->route_nodes.push_back({location_piece(node->location()), port_piece(node->port())});
        } else {
          m_report->route_nodes.push_back({text_of(node_name_text[static_cast<std::size_t>(node->id())], [&] { return own_name(node); }), 0});
        }
      }
      route.node_count = static_cast<uint32_t>(m_report->route_nodes.size() - route.first_node);
      m_report->routes.push_back(route);
    }
    texts.shrink_to_fit();
  }

  PCC_MODULE* m_module;
  FLOW_REPORT* m_report;
  std::string* m_device_dump;
  std::string* m_design_dump;
  void* m_plugin;
  // The errors posted before the compilation, then before the current round.
  std::size_t m_errors_before_round = 0;
  int m_round = 0;  // the round running, 0 outside the rounds
  using FIRST_ROUND_LOCATION = std::pair<FPP_PAYLOAD, FPP_LOCATION*>;
  std::vector<FIRST_ROUND_LOCATION> m_first_round_locations;  // sorted by payload
};

// Writes the device database of the current device with its family's transceiver tables.
bool write_device_db_dump(const std::string& path, const PART_RECORD& part, std::string* error) {
  HINF_DEVICE_DATA* data = hinf_device_data_create(DEV_FAMILY_MANAGER::get_base_family_enum(part.family), part.family);
  const std::string text = dev_dump_device_db(*DMGR_UTILITY::get_current_device(), data);
  hinf_device_data_destroy(data);
  std::string reason;
  if (fio_write_output(path, text, &reason)) return true;
  *error = "cannot write the device database dump " + path + ": " + reason;
  return false;
}

FLOW_EXIT_STATUS bad_input(FLOW_REPORT* report, const std::string& reason) {
  report->error = reason;
  report->exit_status = FLOW_EXIT_BAD_INPUT;
  return report->exit_status;
}

// Control characters and bytes that are not UTF-8 become \u escapes (a stray byte as the
// character of its value, the interpreter's NUL C0 80 as \u0000), so the report always parses.
void json_escape(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = gen_utf8_sequence_length(text.data() + i, text.size() - i);
    if (c == 0xc0 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
      out += "\\u0000";
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(text.substr(i, n));
      i += n - 1;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f || n == 0) {
          char buf[8];
          std::snprintf(buf, sizeof(buf), "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

const char* type_name(MSG_POST_TYPE type) {
  switch (type) {
    case MSG_POST_TYPE_ERROR:
      return "error";
    case MSG_POST_TYPE_WARNING:
      return "warning";
    default:
      return "info";
  }
}

void json_message(std::string& out, const MSG_RECORD& m) {
  out += "{\"type\": \"";
  out += type_name(m.type);
  out += "\", \"id\": " + std::to_string(m.id) + ", \"text\": ";
  json_escape(out, m.text);
  out += ", \"sub_messages\": [";
  for (std::size_t i = 0; i < m.subs.size(); ++i) {
    if (i != 0) out += ", ";
    json_message(out, m.subs[i]);
  }
  out += "], \"critical\": ";
  out += m.level == 1 ? "true" : "false";
  if (!m.atoms.empty()) {
    out += ", \"atoms\": [";
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
      if (i != 0) out += ", ";
      json_escape(out, m.atoms[i]);
    }
    out += "]";
  }
  out += "}";
}

// What the text report prints of a name or text that comes from the design or the user: one
// printable line (control characters, line ends included, as "\xHH"), so that no name can add
// or forge a line of the report.
std::string shown(const std::string& text) { return gen_printable(text); }

// The text report on its way out: rows gather in a buffer that is handed to the sink whenever
// it passes 64 KB, so that a report of any size is never held whole.
class REPORT_TEXT {
 public:
  explicit REPORT_TEXT(const FLOW_TEXT_SINK& sink) : m_sink(sink) { m_text.reserve(k_piece + 4096); }
  REPORT_TEXT(const REPORT_TEXT&) = delete;
  REPORT_TEXT& operator=(const REPORT_TEXT&) = delete;
  std::string& text() { return m_text; }
  // After each row: hands the buffer on once it is full.
  void row_done() {
    if (m_text.size() >= k_piece) flush();
  }
  void flush() {
    if (m_text.empty()) return;
    m_sink(m_text);
    m_text.clear();
  }

 private:
  static constexpr std::size_t k_piece = std::size_t{1} << 16;
  const FLOW_TEXT_SINK& m_sink;
  std::string m_text;
};

// What the floorplan committed: "floorplan: N", then one row per placement or region.
void floorplan_table(REPORT_TEXT& r, const std::vector<FLOW_FLOORPLAN_ENTRY>& entries) {
  std::string& out = r.text();
  out += "floorplan: " + std::to_string(entries.size()) + "\n";
  for (const FLOW_FLOORPLAN_ENTRY& e : entries) {
    if (!e.region.empty()) {
      out += "  " + shown(e.instance) + "  region " + e.region + "\n";
    } else {
      out += "  " + shown(e.instance) + "  " + shown(e.location) + (e.pin.empty() ? "" : "  " + shown(e.pin)) + "\n";
    }
    r.row_done();
  }
}

// A name as shown(): the text itself when it is printable ASCII already (most names are), else
// its printable form made in `scratch`.
std::string_view shown_in(std::string_view text, std::string& scratch) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 && c < 0x7f;
  });
  if (plain) return text;
  scratch = shown(std::string(text));
  return scratch;
}

// The cells placed as a table: a header and one row per cell, in aligned columns.
void placement_table(REPORT_TEXT& r, const std::vector<FLOW_PLACEMENT>& placements, const FLOW_TEXTS& texts) {
  std::size_t w[3] = {std::strlen("instance"), std::strlen("cell type"), std::strlen("location")};
  std::string scratch;
  for (const FLOW_PLACEMENT& p : placements) {
    w[0] = std::max(w[0], shown_in(texts[p.instance], scratch).size());
    w[1] = std::max(w[1], shown_in(texts[p.type], scratch).size());
    w[2] = std::max(w[2], shown_in(texts[p.location], scratch).size());
  }
  std::string& out = r.text();
  out += "placed cells: " + std::to_string(placements.size()) + "\n";
  auto row = [&w, &out, &r](std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
    out += "  ";
    out += a;
    out.append(w[0] - a.size() + 2, ' ');
    out += b;
    out.append(w[1] - b.size() + 2, ' ');
    out += c;
    if (!d.empty()) {
      out.append(w[2] - c.size() + 2, ' ');
      out += d;
    }
    out += '\n';
    r.row_done();
  };
  row("instance", "cell type", "location", "pin");
  std::string shown_fields[4];
  for (const FLOW_PLACEMENT& p : placements) {
    row(shown_in(texts[p.instance], shown_fields[0]), shown_in(texts[p.type], shown_fields[1]),
        shown_in(texts[p.location], shown_fields[2]), shown_in(texts[p.pin], shown_fields[3]));
  }
}

// The ports moved after placement: "rotations: N", then one row per port moved, led by the round
// that moved it.
void rotation_table(REPORT_TEXT& r, const std::vector<FLOW_ROTATION>& rotations) {
  std::string& out = r.text();
  out += "rotations: " + std::to_string(rotations.size()) + "\n";
  for (const FLOW_ROTATION& rot : rotations) {
    out += "  round " + std::to_string(rot.round) + "  " + shown(rot.instance) + "  " + shown(rot.logical_port) + " -> " +
           shown(rot.physical_port);
    for (std::size_t i = 0; i < rot.parameters.size(); ++i) out += (i == 0 ? "  " : ", ") + shown(rot.parameters[i]);
    out += "\n";
    r.row_done();
  }
}

// What the post-placement pass wrote: the FXMM bus bits moved, the supply voltages, the deskew
// settings and the merges, each "NAME: N" with a row per entry; a bit move and a merge lead with
// the round that made it.
void post_placement_tables(REPORT_TEXT& r, const FLOW_REPORT& report) {
  std::string& out = r.text();
  out += "fxmm bits moved: " + std::to_string(report.fxmm_moves.size()) + "\n";
  for (const FLOW_FXMM_MOVE& m : report.fxmm_moves) {
    out += "  round " + std::to_string(m.round) + "  " + shown(m.instance) + "  " + shown(m.port) + "/" + std::to_string(m.from_bit) +
           " -> " + shown(m.port) + "/" + std::to_string(m.to_bit) + "  from " + shown(m.source) + "\n";
    r.row_done();
  }
  out += "voltages: " + std::to_string(report.voltages.size()) + "\n";
  for (const FLOW_VOLTAGE& v : report.voltages) {
    out += "  supply " + std::to_string(v.supply) + " region " + std::to_string(v.region) + ": " + std::to_string(v.millivolts) + " mV\n";
    r.row_done();
  }
  auto settings = [&out, &r](const char* title, const std::vector<FLOW_DESKEW>& rows) {
    out += std::string(title) + ": " + std::to_string(rows.size()) + "\n";
    for (const FLOW_DESKEW& d : rows) {
      out += "  " + shown(d.instance) + "  clk_divtx_deskew " + std::to_string(d.setting) + "\n";
      r.row_done();
    }
  };
  settings("deskew settings", report.deskew);
  if (report.timing_deskew_ran) settings("timing deskew", report.timing_deskew);
  out += "merges: " + std::to_string(report.merges.size()) + "\n";
  for (const FLOW_MERGE& m : report.merges) {
    out += "  round " + std::to_string(m.round) + "  " + shown(m.location) + "  " + shown(m.kept) + " <-";
    for (std::size_t i = 0; i < m.merged.size(); ++i) out += (i == 0 ? " " : ", ") + shown(m.merged[i]);
    out += "\n";
    r.row_done();
  }
  out += "routing-element paths: " + std::to_string(report.re_paths) + "\n";
}

// The logging database's reconfiguration records: "reconfig log: N", then a row per record with
// its texts separated by " | ".
void reconfig_log_table(REPORT_TEXT& r, const std::vector<std::vector<std::string>>& rows) {
  std::string& out = r.text();
  out += "reconfig log: " + std::to_string(rows.size()) + "\n";
  for (const std::vector<std::string>& row : rows) {
    out += " ";
    for (std::size_t i = 0; i < row.size(); ++i) out += (i == 0 ? " " : " | ") + row[i];
    out += "\n";
    r.row_done();
  }
}

// The bonded groups after the fix-up: "bonded groups: N", then a row per group with its master
// and chain; then "dummy channels: N" with a row per copy.
void bonding_table(REPORT_TEXT& r, const std::vector<FLOW_BONDED_GROUP>& groups, const std::vector<FLOW_DUMMY_CHANNEL>& dummies) {
  std::string& out = r.text();
  out += "bonded groups: " + std::to_string(groups.size()) + "\n";
  for (const FLOW_BONDED_GROUP& g : groups) {
    out += "  master " + shown(g.master) + "  chain";
    for (std::size_t i = 0; i < g.chain.size(); ++i) out += (i == 0 ? " " : ", ") + shown(g.chain[i]);
    out += "\n";
    r.row_done();
  }
  out += "dummy channels: " + std::to_string(dummies.size()) + "\n";
  for (const FLOW_DUMMY_CHANNEL& d : dummies) {
    out += "  " + shown(d.instance) + "  in the channel of " + shown(d.master) + "\n";
    r.row_done();
  }
}

}  // namespace

std::string flow_format_times(const FLOW_REPORT& report) {
  std::string out;
  char line[256];
  for (const FLOW_PHASE_RECORD& p : report.phases) {
    const std::string round = p.round > 0 ? "round " + std::to_string(p.round) + " " : "";
    std::snprintf(line, sizeof(line), "time %s%s: %.3f s\n", round.c_str(), p.name.c_str(), p.seconds);
    out += line;
  }
  for (std::size_t i = 0; i < report.round_seconds.size(); ++i) {
    std::snprintf(line, sizeof(line), "time round %zu: %.3f s\n", i + 1, report.round_seconds[i]);
    out += line;
  }
  std::snprintf(line, sizeof(line), "time total: %.3f s\npeak memory: %zu MB (design reader: %zu MB)\n", report.total_seconds,
                (report.peak_memory_kb + 1023) / 1024, (report.reader_peak_memory_kb + 1023) / 1024);
  return out + line;
}

namespace {

// The result's word, by exit status.
const char* verdict(FLOW_EXIT_STATUS status) {
  static const char* const k_words[] = {"success", "failed", "bad input", "internal error"};
  return k_words[status];
}


}  // namespace

std::string flow_default_plugin_path() {
  if (const char* env = std::getenv("HSSI_PLUGIN"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path dir = exe.parent_path();
    for (const std::filesystem::path& candidate :
         {dir / "libhssi.so", dir / ".." / "periph" / "hssi" / "libhssi.so", dir / ".." / "lib" / "libhssi.so"}) {
      if (std::filesystem::exists(candidate, ec)) return candidate.lexically_normal().string();
    }
  }
  return "libhssi.so";  // the dynamic loader's own search
}

FLOW_DESIGN::FLOW_DESIGN() = default;
FLOW_DESIGN::~FLOW_DESIGN() = default;
FLOW_DESIGN::FLOW_DESIGN(FLOW_DESIGN&&) noexcept = default;
FLOW_DESIGN& FLOW_DESIGN::operator=(FLOW_DESIGN&&) noexcept = default;

FLOW_TEXT_ID FLOW_TEXTS::add(std::string_view text) {
  if (text.empty()) return 0;
  if (m_pool.size() + text.size() > UINT32_MAX || m_begin.size() > UINT32_MAX) {
    MSG_INTERNAL_ERROR::report("the report's texts fit their pool", "HOST", "host/flow/flow", __LINE__);
  }
  m_pool += text;
  m_begin.push_back(static_cast<uint32_t>(m_pool.size()));
  return static_cast<FLOW_TEXT_ID>(m_begin.size() - 2);
}

void FLOW_TEXTS::reserve(std::size_t texts, std::size_t bytes) {
  m_begin.reserve(texts + 2);
  m_pool.reserve(bytes);
}

void FLOW_TEXTS::clear() {
  m_pool.clear();
  m_begin.assign(2, 0);
}

void FLOW_TEXTS::shrink_to_fit() {
  m_pool.shrink_to_fit();
  m_begin.shrink_to_fit();
}

double flow_now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void flow_add_phase(FLOW_REPORT* report, const std::string& name, double seconds) {
  report->phases.push_back({name, 0, seconds});
  update_totals(report);
}

FLOW_EXIT_STATUS flow_run(const FLOW_OPTIONS& options, FLOW_REPORT* report) {
  *report = FLOW_REPORT();
  report->started = flow_now();
  FLOW_DESIGN design;
  if (!options.design_path.empty()) {
    if (!options.design_reader) return bad_input(report, "cannot read " + options.design_path + ": design files are not supported yet");
    std::string error;
    const double start = flow_now();
    const bool read = options.design_reader(options.design_path, &design, &error);
    // The reader's time less the hand-over, which the reader may tell apart.
    const double took = flow_now() - start;
    report->phases.push_back({"read_design", 0, took - design.hand_over_seconds});
    if (design.hand_over_seconds > 0) report->phases.push_back({"hand_over_design", 0, design.hand_over_seconds});
    if (!read) return bad_input(report, error);
    report->design = design.name + " (" + std::to_string(design.atom_count) + " atoms, " +
                     std::to_string(design.assignment_count) + " assignments)";
  }
  // Options before the plug-in loads, since it reads some while it loads; after the design's own,
  // so that the command line wins.
  for (const auto& [name, value] : options.settings) cfg_set_value(name, value);

  std::string part_name = options.part.empty() ? design.part : options.part;
  if (part_name.empty()) return bad_input(report, "no part given (use --part NAME)");
  if (!options.part.empty() && !design.part.empty() && design.part != options.part) {
    return bad_input(report, "the design targets part " + design.part + ", not " + options.part);
  }
  const PART_RECORD* part = find_part(part_name);
  if (part == nullptr) return bad_input(report, "unknown part '" + part_name + "' (known parts: " + known_part_names() + ")");
  report->part = part->name;
  report->family = part->family;

  // The directory itself is made by whatever writes into it first.
  if (!options.db_dir.empty()) gen_set_db_dir_path(options.db_dir);

  std::string error;
  const std::string plugin = options.plugin_path.empty() ? flow_default_plugin_path() : options.plugin_path;
  void* plugin_handle = nullptr;
  CREATE_MODULE_FN create_module = run_phase(report, "load_plugin", 0, [&] { return load_factory(plugin, &plugin_handle, &error); });
  if (create_module == nullptr) return bad_input(report, error);

  // The compilation's environment: device, families, netlist and chip entry, context name.
  run_phase(report, "make_device", 0, [&] { make_current_device(*part); });
  run_phase(report, "check_location_assignments", 0, [&] { report_ignored_location_assignments(*part); });
  if (!options.dump_device_db_path.empty() &&
      !run_phase(report, "dump_device_db", 0, [&] { return write_device_db_dump(options.dump_device_db_path, *part, &error); })) {
    return bad_input(report, error);
  }
  std::string device_dump;
  std::string design_dump;
  if (!design.netlist) design.netlist = std::make_unique<CDB_ATOM_NETLIST>();
  if (!design.chip) design.chip = std::make_unique<CDB_CHIP_DB_ENTRY>(design.netlist.get());
  if (!design.bpm) design.bpm = std::make_unique<BPM_BOUNDARY_PORT_MANAGER>();
  AMM_ATOM_MOD_UTILITY amu(design.netlist.get());
  PFLOW_ENV* env = PFLOW_ENV::get();
  env->reset();
  env->set_base_family(DEV_FAMILY_MANAGER::get_base_family_enum(part->family));
  env->set_user_family(part->family);
  env->set_netlist(design.netlist.get());
  env->set_chip_db_entry(design.chip.get());
  env->set_amu(&amu);
  env->set_bpm(design.bpm.get());
  // The fitter's services that the modules' steps call: the default I/O-standard changer and
  // the router's constraint parser.
  CIO_DEFAULT_IO_STD_CHANGER io_std_changer;
  env->set_default_io_std_changer(&io_std_changer);
  RCF_INTERFACE_WRAPPER router_constraints;
  env->set_dynamic_router_constraints(&router_constraints);
  PCC_ENV::get()->get_context()->set_name(design.name.empty() ? part->name : design.name);

  PCC_MODULE* module = nullptr;
  try {
    module = run_phase(report, "create_module", 0, [&] { return create_module(part->family); });
    if (module == nullptr) {
      report->module_name = "none";
      report->placement = "no transceiver placement module for this device";
    } else {
      report->module_name = module->name();
      if (!run_phase(report, "check_hard_block_sites", 0, [&] { return check_hard_block_sites(*part, design.netlist.get()); })) {
        report->placement = "not run: the design holds a hard block that the part has no site for";
        report->exit_status = FLOW_EXIT_DESIGN_FAILED;
      } else if (module->is_required()) {
        // The core's side of the placer's device and the I/O module's clusters exist before the
        // transceiver module builds its own.
        run_phase(report, "core_and_io_device", 0, [&] {
          fpp_make_core_routing(module->get_fpp_device());
          CIO_PERIPH_MODULE::create_device(module->get_fpp_device(), DMGR_UTILITY::get_current_device());
        });
        const std::size_t errors = posted_errors();
        const bool ok = STEP_RUNNER(module, report, options.dump_device_path.empty() ? nullptr : &device_dump,
                                    options.dump_design_path.empty() ? nullptr : &design_dump, plugin_handle)
                            .run();
        // A posted error fails the compilation, whatever the steps answered.
        if (!ok || posted_errors() > errors) report->exit_status = FLOW_EXIT_DESIGN_FAILED;
      } else {
        report->placement = "module not required";
      }
      run_phase(report, "delete_module", 0, [&] { delete module; });
      module = nullptr;
    }
  } catch (const HOST_INTERNAL_ERROR& e) {
    report->error = e.what();
    report->exit_status = FLOW_EXIT_INTERNAL_ERROR;
    delete module;
  } catch (const CFG_BAD_VALUE& e) {
    bad_input(report, e.what());
    delete module;
  }
  env->reset();
  const bool dumps_written = run_phase(report, "write_dumps", 0, [&] {
    if (!options.dump_device_path.empty() && !device_dump.empty() && !fio_write_output(options.dump_device_path, device_dump, &error)) {
      error = "cannot write the device dump " + options.dump_device_path + ": " + error;
      return false;
    }
    if (!options.dump_design_path.empty() && !design_dump.empty() && !fio_write_output(options.dump_design_path, design_dump, &error)) {
      error = "cannot write the design dump " + options.dump_design_path + ": " + error;
      return false;
    }
    return true;
  });
  if (!dumps_written) return bad_input(report, error);
  // The final netlist, also after a failed compilation (it shows what the steps had changed).
  if (!options.write_netlist_path.empty() && report->exit_status != FLOW_EXIT_INTERNAL_ERROR) {
    const bool written = run_phase(report, "write_netlist", 0, [&] {
      std::string text;
      return hssi_design_file_write_text(*design.netlist, design.name, report->part, design.chip->get_default_io_standard(),
                                         design.assignments, design.options, &text, &error) &&
             fio_write_output(options.write_netlist_path, text, &error);
    });
    if (!written) return bad_input(report, "cannot write the netlist " + options.write_netlist_path + ": " + error);
  }
  // The netlist and what holds it, released in the reverse order of their making.
  run_phase(report, "release_design", 0, [&] {
    design.bpm.reset();
    design.chip.reset();
    design.netlist.reset();
  });
  update_totals(report);
  return report->exit_status;
}

void flow_write_report(const FLOW_REPORT& report, const std::vector<MSG_RECORD>& messages, const FLOW_TEXT_SINK& sink) {
  REPORT_TEXT r(sink);
  std::string& out = r.text();
  out += "part: " + shown(report.part) + "\nfamily: " + std::to_string(report.family) + "\nmodule: " + shown(report.module_name) + "\n";
  if (!report.design.empty()) out += "design: " + shown(report.design) + "\n";
  for (const FLOW_STEP_RECORD& s : report.steps) out += "step " + s.name + ": " + (s.result ? "ok" : "failed") + "\n";
  if (!report.placement.empty()) out += "placement: " + shown(report.placement) + "\n";
  if (report.rounds > 0) out += "rounds: " + std::to_string(report.rounds) + "\n";
  if (report.rounds > 0) floorplan_table(r, report.floorplan);
  if (!report.placements.empty()) placement_table(r, report.placements, report.texts);
  if (report.rounds > 0) rotation_table(r, report.rotations);
  if (report.rounds > 0) post_placement_tables(r, report);
  if (report.rounds > 0) bonding_table(r, report.bonded_groups, report.dummy_channels);
  if (report.rounds > 0 || !report.reconfig_log.empty()) reconfig_log_table(r, report.reconfig_log);
  int counts[3] = {0, 0, 0};
  for (const MSG_RECORD& m : messages) ++counts[m.type];
  out += "messages: " + std::to_string(counts[MSG_POST_TYPE_ERROR]) + " errors, " + std::to_string(counts[MSG_POST_TYPE_WARNING]) +
         " warnings, " + std::to_string(counts[MSG_POST_TYPE_INFO]) + " infos\n";
  if (report.exit_status == FLOW_EXIT_BAD_INPUT) {
    out += "result: bad input: " + shown(report.error) + "\n";
  } else if (report.exit_status == FLOW_EXIT_INTERNAL_ERROR) {
    out += "result: " + shown(report.error) + "\n";
  } else {
    out += std::string("result: ") + verdict(report.exit_status) + "\n";
  }
  r.flush();
}

std::string flow_format_report(const FLOW_REPORT& report, const std::vector<MSG_RECORD>& messages) {
  std::string text;
  flow_write_report(report, messages, [&text](std::string_view piece) { text += piece; });
  return text;
}

namespace {

// One array element: an object of text fields, after the separator of its place in the array.
void json_text_object(std::string& out, bool first, std::initializer_list<std::pair<const char*, std::string_view>> fields) {
  out += first ? "\n    {" : ",\n    {";
  bool lead = true;
  for (const auto& [name, value] : fields) {
    out += lead ? "\"" : ", \"";
    out += name;
    out += "\": ";
    json_escape(out, value);
    lead = false;
  }
  out += "}";
}

// The post-placement pass's writes as the arrays "fxmm_moves", "voltages", "deskew" and "merges".
void json_post_placement_writes(std::string& out, const FLOW_REPORT& report) {
  out += ",\n  \"fxmm_moves\": [";
  for (std::size_t i = 0; i < report.fxmm_moves.size(); ++i) {
    const FLOW_FXMM_MOVE& m = report.fxmm_moves[i];
    out += i == 0 ? "\n    {\"instance\": " : ",\n    {\"instance\": ";
    json_escape(out, m.instance);
    out += ", \"source\": ";
    json_escape(out, m.source);
    out += ", \"port\": ";
    json_escape(out, m.port);
    out += ", \"from_bit\": " + std::to_string(m.from_bit) + ", \"to_bit\": " + std::to_string(m.to_bit) + ", \"round\": " +
           std::to_string(m.round) + "}";
  }
  out += report.fxmm_moves.empty() ? "]" : "\n  ]";
  out += ",\n  \"voltages\": [";
  for (std::size_t i = 0; i < report.voltages.size(); ++i) {
    const FLOW_VOLTAGE& v = report.voltages[i];
    out += i == 0 ? "\n    " : ",\n    ";
    out += "{\"supply\": " + std::to_string(v.supply) + ", \"region\": " + std::to_string(v.region) +
           ", \"millivolts\": " + std::to_string(v.millivolts) + "}";
  }
  out += report.voltages.empty() ? "]" : "\n  ]";
  for (const auto& [name, settings] : {std::pair{"deskew", &report.deskew}, std::pair{"timing_deskew", &report.timing_deskew}}) {
    out += std::string(",\n  \"") + name + "\": [";
    for (std::size_t i = 0; i < settings->size(); ++i) {
      out += i == 0 ? "\n    {\"instance\": " : ",\n    {\"instance\": ";
      json_escape(out, (*settings)[i].instance);
      out += ", \"setting\": " + std::to_string((*settings)[i].setting) + "}";
    }
    out += settings->empty() ? "]" : "\n  ]";
  }
  out += ",\n  \"merges\": [";
  for (std::size_t i = 0; i < report.merges.size(); ++i) {
    const FLOW_MERGE& m = report.merges[i];
    out += i == 0 ? "\n    {\"location\": " : ",\n    {\"location\": ";
    json_escape(out, m.location);
    out += ", \"kept\": ";
    json_escape(out, m.kept);
    out += ", \"merged\": [";
    for (std::size_t j = 0; j < m.merged.size(); ++j) {
      if (j != 0) out += ", ";
      json_escape(out, m.merged[j]);
    }
    out += "], \"round\": " + std::to_string(m.round) + "}";
  }
  out += report.merges.empty() ? "]" : "\n  ]";
  out += ",\n  \"reconfig_log\": [";
  for (std::size_t i = 0; i < report.reconfig_log.size(); ++i) {
    out += i == 0 ? "\n    [" : ",\n    [";
    for (std::size_t j = 0; j < report.reconfig_log[i].size(); ++j) {
      if (j != 0) out += ", ";
      json_escape(out, report.reconfig_log[i][j]);
    }
    out += "]";
  }
  out += report.reconfig_log.empty() ? "]" : "\n  ]";
}

// The phases' times as "phases" (name, round, seconds), "round_seconds", "total_seconds", and the
// peak memory in KB, of this process and of the design reader's.
void json_times(std::string& out, const FLOW_REPORT& report) {
  char number[32];
  auto seconds = [&number](double value) {
    std::snprintf(number, sizeof(number), "%.6f", value);
    return std::string(number);
  };
  out += ",\n  \"phases\": [";
  for (std::size_t i = 0; i < report.phases.size(); ++i) {
    out += i == 0 ? "\n    {\"name\": " : ",\n    {\"name\": ";
    json_escape(out, report.phases[i].name);
    out += ", \"round\": " + std::to_string(report.phases[i].round) + ", \"seconds\": " + seconds(report.phases[i].seconds) + "}";
  }
  out += report.phases.empty() ? "]" : "\n  ]";
  out += ",\n  \"round_seconds\": [";
  for (std::size_t i = 0; i < report.round_seconds.size(); ++i) out += (i == 0 ? "" : ", ") + seconds(report.round_seconds[i]);
  out += "],\n  \"total_seconds\": " + seconds(report.total_seconds);
  out += ",\n  \"peak_memory_kb\": " + std::to_string(report.peak_memory_kb);
  out += ",\n  \"reader_peak_memory_kb\": " + std::to_string(report.reader_peak_memory_kb);
}

}  // namespace

void flow_write_json_report(const FLOW_REPORT& report, const std::vector<MSG_RECORD>& messages, const FLOW_TEXT_SINK& sink) {
  REPORT_TEXT r(sink);
  std::string& out = r.text();
  out += "{\n  \"part\": ";
  json_escape(out, report.part);
  out += ",\n  \"family\": " + std::to_string(report.family) + ",\n  \"module\": ";
  json_escape(out, report.module_name);
  if (!report.design.empty()) {
    out += ",\n  \"design\": ";
    json_escape(out, report.design);
  }
  out += ",\n  \"steps\": [";
  for (std::size_t i = 0; i < report.steps.size(); ++i) {
    out += i == 0 ? "\n    " : ",\n    ";
    out += "{\"name\": ";
    json_escape(out, report.steps[i].name);
    out += std::string(", \"result\": ") + (report.steps[i].result ? "true" : "false");
    char seconds[32];
    std::snprintf(seconds, sizeof(seconds), "%.6f", report.steps[i].seconds);
    out += std::string(", \"seconds\": ") + seconds + "}";
  }
  out += report.steps.empty() ? "]" : "\n  ]";
  json_times(out, report);
  out += ",\n  \"placement\": ";
  json_escape(out, report.placement);
  out += ",\n  \"rounds\": " + std::to_string(report.rounds) + ",\n  \"placements\": [";
  for (std::size_t i = 0; i < report.placements.size(); ++i) {
    const FLOW_PLACEMENT& p = report.placements[i];
    const FLOW_TEXTS& t = report.texts;
    json_text_object(out, i == 0, {{"instance", t[p.instance]}, {"type", t[p.type]}, {"location", t[p.location]}, {"pin", t[p.pin]}});
    r.row_done();
  }
  out += report.placements.empty() ? "],\n  \"floorplan\": [" : "\n  ],\n  \"floorplan\": [";
  for (std::size_t i = 0; i < report.floorplan.size(); ++i) {
    const FLOW_FLOORPLAN_ENTRY& e = report.floorplan[i];
    json_text_object(out, i == 0, {{"instance", e.instance}, {"location", e.location}, {"pin", e.pin}, {"region", e.region}});
    r.row_done();
  }
  out += report.floorplan.empty() ? "],\n  \"routes\": [" : "\n  ],\n  \"routes\": [";
  std::string text;  // a link's or node's name, put together from its pieces
  for (std::size_t i = 0; i < report.routes.size(); ++i) {
    out += i == 0 ? "\n    {\"link\": " : ",\n    {\"link\": ";
    const FLOW_ROUTE& route = report.routes[i];
    const auto piece = [&](const FLOW_ROUTE_NODE& n) {
      text.append(report.texts[n.name]);
      text.append(report.texts[n.port]);
    };
    text.clear();
    piece(route.source);
    text += " -> ";
    piece(route.destination);
    json_escape(out, text);
    out += ", \"nodes\": [";
    for (uint32_t j = 0; j < route.node_count; ++j) {
      if (j != 0) out += ", ";
      text.clear();
      piece(report.route_nodes[route.first_node + j]);
      json_escape(out, text);
    }
    out += "]}";
    r.row_done();
  }
  out += report.routes.empty() ? "]" : "\n  ]";
  out += ",\n  \"rotations\": [";
  for (std::size_t i = 0; i < report.rotations.size(); ++i) {
    const FLOW_ROTATION& rot = report.rotations[i];
    out += i == 0 ? "\n    {\"instance\": " : ",\n    {\"instance\": ";
    json_escape(out, rot.instance);
    out += ", \"logical_port\": ";
    json_escape(out, rot.logical_port);
    out += ", \"physical_port\": ";
    json_escape(out, rot.physical_port);
    out += ", \"parameters\": [";
    for (std::size_t j = 0; j < rot.parameters.size(); ++j) {
      if (j != 0) out += ", ";
      json_escape(out, rot.parameters[j]);
    }
    out += "], \"round\": " + std::to_string(rot.round) + "}";
    r.row_done();
  }
  out += report.rotations.empty() ? "]" : "\n  ]";
  json_post_placement_writes(out, report);
  r.row_done();
  out += ",\n  \"bonded_groups\": [";
  for (std::size_t i = 0; i < report.bonded_groups.size(); ++i) {
    const FLOW_BONDED_GROUP& g = report.bonded_groups[i];
    out += i == 0 ? "\n    {\"master\": " : ",\n    {\"master\": ";
    json_escape(out, g.master);
    out += ", \"chain\": [";
    for (std::size_t j = 0; j < g.chain.size(); ++j) {
      if (j != 0) out += ", ";
      json_escape(out, g.chain[j]);
    }
    out += "]}";
    r.row_done();
  }
  out += report.bonded_groups.empty() ? "]" : "\n  ]";
  out += ",\n  \"dummy_channels\": [";
  for (std::size_t i = 0; i < report.dummy_channels.size(); ++i) {
    out += i == 0 ? "\n    {\"instance\": " : ",\n    {\"instance\": ";
    json_escape(out, report.dummy_channels[i].instance);
    out += ", \"master\": ";
    json_escape(out, report.dummy_channels[i].master);
    out += "}";
    r.row_done();
  }
  out += report.dummy_channels.empty() ? "]" : "\n  ]";
  out += ",\n  \"messages\": [";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    out += i == 0 ? "\n    " : ",\n    ";
    json_message(out, messages[i]);
    r.row_done();
  }
  out += messages.empty() ? "],\n" : "\n  ],\n";
  out += "  \"verdict\": ";
  json_escape(out, verdict(report.exit_status));
  out += ",\n  \"exit_status\": " + std::to_string(report.exit_status) + ",\n  \"error\": ";
  json_escape(out, report.error);
  out += "\n}\n";
  r.flush();
}

std::string flow_format_json_report(const FLOW_REPORT& report, const std::vector<MSG_RECORD>& messages) {
  std::string text;
  flow_write_json_report(report, messages, [&text](std::string_view piece) { text += piece; });
  return text;
}

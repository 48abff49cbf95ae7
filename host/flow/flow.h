// The fitter loop: one compilation as the host runs it. Load the plug-in, make the current device
// and families for a part, ask the factory for the module, run the module's steps in the host's
// order, delete the module, and report.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/msg/msg.h"

class BPM_BOUNDARY_PORT_MANAGER;
class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;
struct DESIGN_ASSIGNMENT;

enum FLOW_EXIT_STATUS : int {
  FLOW_EXIT_SUCCESS = 0,
  FLOW_EXIT_DESIGN_FAILED = 1,  // a check, a step or the placement failed
  FLOW_EXIT_BAD_INPUT = 2,      // unknown part, unreadable file, bad option syntax
  FLOW_EXIT_INTERNAL_ERROR = 3,
};

// What a design file gives the flow.
struct FLOW_DESIGN {
  FLOW_DESIGN();
  ~FLOW_DESIGN();
  FLOW_DESIGN(FLOW_DESIGN&&) noexcept;
  FLOW_DESIGN& operator=(FLOW_DESIGN&&) noexcept;
  std::string name;  // names the compilation (dump files); the file's base name by default
  std::string part;  // the part the design targets ("" when it names none)
  std::unique_ptr<CDB_ATOM_NETLIST> netlist;
  std::unique_ptr<CDB_CHIP_DB_ENTRY> chip;  // holds the netlist; made by the flow when absent
  std::unique_ptr<BPM_BOUNDARY_PORT_MANAGER> bpm;
  std::size_t atom_count = 0;
  std::size_t assignment_count = 0;
  // The file's assignments and option settings, written back with the final netlist.
  std::vector<DESIGN_ASSIGNMENT> assignments;
  std::vector<std::pair<std::string, std::string>> options;
  // How long taking the reading process's result over into this process's netlist took (0 when
  // the reader does not tell).
  double hand_over_seconds = 0;
};

// Reads a design file; false with a one-line reason on error. The design-file reader installs
// itself here.
using FLOW_DESIGN_READER = std::function<bool(const std::string& path, FLOW_DESIGN* design, std::string* error)>;

struct FLOW_OPTIONS {
  std::string part;         // the part; may come from the design instead
  std::string design_path;  // optional design file
  std::string plugin_path;  // libhssi.so; empty: flow_default_plugin_path()
  std::string db_dir;       // empty: "<project>/db"
  std::vector<std::pair<std::string, std::string>> settings;  // option settings, applied in order
  std::string dump_device_db_path;  // when set: the device database, written once the part's device is made
  std::string dump_device_path;     // when set: the placer's device, written after create_device
  std::string dump_design_path;     // when set: the placer's design after create_design (the last round's)
  std::string write_netlist_path;   // when set: the atom netlist as a design file, written after the run
  FLOW_DESIGN_READER design_reader;
};

struct FLOW_STEP_RECORD {
  std::string name;
  bool result;
  double seconds = 0;  // how long the step took
};

// A phase of the run and its time: a module step ("step NAME") or the flow's own work around the
// steps (reading the design, making the device, the verifier, the report's records, the outputs).
// `round` is the placement round it belongs to, 0 outside the rounds.
struct FLOW_PHASE_RECORD {
  std::string name;
  int round = 0;
  double seconds = 0;
};

// The texts of the report's largest records (placements and routes): held once each in one pool,
// a record holding their ids. Id 0 is "".
using FLOW_TEXT_ID = uint32_t;
class FLOW_TEXTS {
 public:
  FLOW_TEXT_ID add(std::string_view text);
  std::string_view operator[](FLOW_TEXT_ID id) const {
    return std::string_view(m_pool).substr(m_begin[id], m_begin[id + 1] - m_begin[id]);
  }
  // Room for `texts` texts of `bytes` in all, so that adding that many allocates nothing.
  void reserve(std::size_t texts, std::size_t bytes);
  void clear();
  void shrink_to_fit();

 private:
  std::string m_pool;
  std::vector<uint32_t> m_begin = {0, 0};  // text i is [m_begin[i], m_begin[i + 1]) of the pool
};

// A cell of the user's design and where the placer put it (texts of FLOW_REPORT::texts).
struct FLOW_PLACEMENT {
  FLOW_TEXT_ID instance = 0;  // the atom's hierarchical name
  FLOW_TEXT_ID type = 0;      // the cell type
  FLOW_TEXT_ID location = 0;
  FLOW_TEXT_ID pin = 0;       // the pad's name when the location is a pad, else ""
};

// What the module committed before the placer ran (its floorplan): a cell it placed, with the
// pad's name when the location is a pad, or a region it gave a cell ("(x1, y1) to (x2, y2)").
struct FLOW_FLOORPLAN_ENTRY {
  std::string instance;  // the atom's hierarchical name, else the cell's name
  std::string location;  // "" for a region
  std::string pin;
  std::string region;    // "" for a placement
};

// A routing node's name as two texts of FLOW_REPORT::texts, written one after the other: a
// location's name and ".PORT", or the node's own name and "". The pieces are pooled once each,
// where the whole names would be one text per node.
struct FLOW_ROUTE_NODE {
  FLOW_TEXT_ID name = 0;
  FLOW_TEXT_ID port = 0;
};
// A routed link, "SOURCE.PORT -> DESTINATION.PORT" (cell names and ".PORT" texts, each pooled
// once), and its routing nodes, source to destination: nodes [first_node, first_node +
// node_count) of FLOW_REPORT::route_nodes.
struct FLOW_ROUTE {
  FLOW_ROUTE_NODE source;
  FLOW_ROUTE_NODE destination;
  uint32_t first_node = 0;
  uint32_t node_count = 0;
};

// An input port that the module moved after placement to match the route: the atom, the port
// the user's netlist named, the port the route reaches, and the parameters rewritten.
struct FLOW_ROTATION {
  std::string instance;
  std::string logical_port;
  std::string physical_port;
  std::vector<std::string> parameters;
  int round = 1;  // the placement round whose post-placement pass made it
};

// What the post-placement pass wrote: an FXMM interface bus bit moved into the slice of its
// source's channel; a supply voltage per power region; a transmit-clock deskew setting (parameter
// 523) of an atom; atoms merged into one at a location.
struct FLOW_FXMM_MOVE {
  std::string instance;
  std::string source;
  std::string port;
  int from_bit = 0;
  int to_bit = 0;
  int round = 1;
};
struct FLOW_VOLTAGE {
  int supply = 0;
  int region = 0;
  int millivolts = 0;
};
struct FLOW_DESKEW {
  std::string instance;
  int setting = 0;
};
struct FLOW_MERGE {
  std::string location;
  std::string kept;
  std::vector<std::string> merged;
  int round = 1;
};

// A bonded channel group after the post-placement fix-up: its master and the chain in placement
// order.
struct FLOW_BONDED_GROUP {
  std::string master;
  std::vector<std::string> chain;
};

// A dummy channel added after placement: the copy's first atom and the master clock block whose
// channel it fills.
struct FLOW_DUMMY_CHANNEL {
  std::string instance;
  std::string master;
};

struct FLOW_REPORT {
  std::string part;
  int family = 0;
  std::string module_name;  // "none" when the factory made no module
  std::vector<FLOW_STEP_RECORD> steps;
  // Every phase of the run in the order it ran; together they cover the run from reading the
  // design to writing the outputs. `round_seconds` holds each round's whole time.
  std::vector<FLOW_PHASE_RECORD> phases;
  std::vector<double> round_seconds;
  double total_seconds = 0;        // from the start of the run to the last phase recorded
  double started = 0;              // when the run started, in seconds of the steady clock
  std::size_t peak_memory_kb = 0;  // this process's peak resident size
  std::size_t reader_peak_memory_kb = 0;  // the design-reading process's peak resident size
  std::string design;       // "NAME (N atoms, M assignments)" when a design was read
  std::string placement;    // what became of the placement run
  int rounds = 0;           // placement rounds run (a second when post-placement work added atoms)
  std::vector<FLOW_PLACEMENT> placements;  // of the last round, in design order
  std::vector<FLOW_ROUTE> routes;          // of the last round, in link order
  std::vector<FLOW_ROUTE_NODE> route_nodes;  // the routes' nodes, route after route
  FLOW_TEXTS texts;                        // the placements' and routes' texts
  // What add_optional_constraints committed in the last round, in design order.
  std::vector<FLOW_FLOORPLAN_ENTRY> floorplan;
  // What the post-placement passes rewrote: every round's, in the order they were made. A later
  // round builds its design from the netlist that the earlier rounds rewrote, so each of them
  // stays in the final netlist.
  std::vector<FLOW_ROTATION> rotations;
  std::vector<FLOW_FXMM_MOVE> fxmm_moves;
  std::vector<FLOW_VOLTAGE> voltages;      // after the last round, by supply and region
  std::vector<FLOW_DESKEW> deskew;         // after the last round, in netlist order
  // The timing step after placement on RW parts: whether it ran (in the last round), and the
  // settings that the transmit-deskew operation wrote from the timing walk, in order.
  bool timing_deskew_ran = false;
  std::vector<FLOW_DESKEW> timing_deskew;
  std::vector<FLOW_MERGE> merges;          // every round's, in the order they were made
  // The fixed routing-element paths handed to the router after the last round's placement.
  std::size_t re_paths = 0;
  // The logging database's reconfiguration records (six texts each: controller id, controller
  // unit, logical interface id, interface type, "Channel" or "FXMM", pad or FXMM name), in order.
  std::vector<std::vector<std::string>> reconfig_log;
  std::vector<FLOW_BONDED_GROUP> bonded_groups;     // of the last round
  std::vector<FLOW_DUMMY_CHANNEL> dummy_channels;   // of every round, in the order they were added
  FLOW_EXIT_STATUS exit_status = FLOW_EXIT_SUCCESS;
  std::string error;        // the one-line reason of a bad input or the internal error's text
};

// Runs one compilation. Posted messages are printed as they are posted (msg_set_output).
FLOW_EXIT_STATUS flow_run(const FLOW_OPTIONS& options, FLOW_REPORT* report);

// Adds a phase that the caller timed after the run (writing the report), and brings the total
// time (since the run's start) and the peak memory figures up to now.
void flow_add_phase(FLOW_REPORT* report, const std::string& name, double seconds);

// Seconds on the steady clock, for timing phases.
double flow_now();

// libhssi.so: $HSSI_PLUGIN when set, else next to the running program or in the build tree's
// periph/hssi beside it.
std::string flow_default_plugin_path();

// The report as text: "part: NAME", "family: N", "module: NAME", then one line per step, the
// placement with a table of the cells placed, the message counts and the result.
std::string flow_format_report(const FLOW_REPORT& report, const std::vector<MSG_RECORD>& messages);
// Receives a report piece by piece, in order.
using FLOW_TEXT_SINK = std::function<void(std::string_view)>;
// The same text handed to `sink` in pieces of about 64 KB as it is made, never held whole.
void flow_write_report(const FLOW_REPORT& report, const std::vector<MSG_RECORD>& messages, const FLOW_TEXT_SINK& sink);
// The run's times as text: "time NAME: S s" per phase (led by "round N" inside a round),
// "time round N: S s", "time total: S s" and "peak memory: N MB (design reader: M MB)".
std::string flow_format_times(const FLOW_REPORT& report);
// The same as a JSON object, with every posted message, the placements, the routes, the steps'
// and phases' times, each round's time, the total time and the peak memory.
std::string flow_format_json_report(const FLOW_REPORT& report, const std::vector<MSG_RECORD>& messages);
// The same handed to `sink` in pieces of about 64 KB as it is made.
void flow_write_json_report(const FLOW_REPORT& report, const std::vector<MSG_RECORD>& messages, const FLOW_TEXT_SINK& sink);

// Derives one-line mutations of design files and compiles each with hssi-fit: a design that the
// reader accepts is compiled or refused, never stopped by an internal error.
//
// Every design is read and written again as its netlist (one atom, connection, parameter per
// line); the mutations edit that text:
//   drop-connection  a `connect` or `tie` line removed
//   move-dst         a connection's destination moved to the same port of the next atom of the
//                    same type (that term's old driver removed)
//   move-src         a connection's source moved to the same port of the next atom of the same type
//   drop-atom        an atom removed with every line that names it or an atom below it
//   lone-atom        one atom of a transceiver type added on its own
//   param-range      an integer or enumeration parameter set to a value out of every range
// Each mutant must end with exit status 0, 1 or 2 (never 3, never a signal), and a failed compile
// (1) must post an error naming one of the design's atoms (or a capacity error of the design).
//
// Usage: design_mutants --fit HSSI_FIT --work DIR [--jobs N] [--sample N | --per-design N] [--seed S] [--shard K/M]
//                       [--timeout SECONDS] [--list] DESIGN...
// Exits 0 when every mutant ran as it should, 1 naming each one that did not (its file kept in
// DIR), 2 on bad usage.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/assign/acf.h"
#include "host/base/cfg.h"
#include "host/netlist/design_file.h"
#include "host/netlist/design_file_writer.h"
#include "host/netlist/wys_info.h"

namespace {

namespace fs = std::filesystem;

struct DESIGN {
  std::string path;
  std::string name;
  std::vector<std::string> lines;                    // the written netlist, one command a line
  std::vector<std::string> atoms;                    // declared atom paths in order
  std::map<std::string, std::string> atom_type;      // path -> type name
};

struct MUTANT {
  std::size_t design = 0;
  std::string kind;
  std::string what;
  std::set<std::size_t> dropped;
  std::map<std::size_t, std::string> replaced;
  std::vector<std::string> added;
};

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string join(const std::vector<std::string>& w) {
  std::string out;
  for (const std::string& s : w) out += (out.empty() ? "" : " ") + s;
  return out;
}

// The atom path of a term "PATH:PORT" or "PATH:PORT/BIT" (paths may hold ':' of a unit name).
std::string term_atom(const std::string& term) { return term.substr(0, term.rfind(':')); }
std::string term_port(const std::string& term) { return term.substr(term.rfind(':')); }

// Whether a line is simple enough to edit word by word (no quoting of the writer's).
bool plain(const std::string& line) { return line.find_first_of("{}\\\"") == std::string::npos; }

bool read_design(const std::string& path, DESIGN* out, std::string* error) {
  DESIGN_FILE file;
  bool ok = hssi_design_file_read(path, &file, error);
  std::string text;
  if (ok)
    ok = hssi_design_file_write_text(*file.netlist, file.name, file.part, file.chip->get_default_io_standard(), file.assignments,
                                     file.options, &text, error);
  ACF_MANAGER::destroy_acf_manager();
  cfg_reset();
  if (!ok) return false;
  out->path = path;
  out->name = file.name;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    out->lines.push_back(line);
    const std::vector<std::string> w = words(line);
    if (w.size() == 3 && w[0] == "atom" && plain(line)) {
      out->atoms.push_back(w[1]);
      out->atom_type[w[1]] = w[2];
    }
  }
  return true;
}

// The next atom after `path` (cyclically) of the same type; empty when it is the only one.
std::string next_of_type(const DESIGN& d, const std::string& path) {
  const auto type = d.atom_type.find(path);
  if (type == d.atom_type.end()) return "";
  std::size_t at = 0;
  while (at < d.atoms.size() && d.atoms[at] != path) ++at;
  for (std::size_t k = 1; k < d.atoms.size(); ++k) {
    const std::string& other = d.atoms[(at + k) % d.atoms.size()];
    if (d.atom_type.at(other) == type->second) return other;
  }
  return "";
}

bool names_atom(const std::string& word, const std::string& path) {
  return word == path || word.rfind(path + ":", 0) == 0 || word.rfind(path + "|", 0) == 0;
}

void derive(const DESIGN& d, std::size_t index, std::vector<MUTANT>* out) {
  auto add = [&](std::string kind, std::string what) -> MUTANT& {
    MUTANT m;
    m.design = index;
    m.kind = std::move(kind);
    m.what = std::move(what);
    out->push_back(std::move(m));
    return out->back();
  };
  // The line that drives each destination term.
  std::map<std::string, std::size_t> driver;
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    const std::vector<std::string> w = words(d.lines[i]);
    if (!plain(d.lines[i]) || w.empty()) continue;
    if (w[0] == "connect" && w.size() >= 3) driver[w[2]] = i;
    if ((w[0] == "tie" || w[0] == "unconnected") && w.size() >= 2) driver[w[1]] = i;
  }
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    const std::string& line = d.lines[i];
    if (!plain(line)) continue;
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    if ((w[0] == "connect" && w.size() >= 3) || (w[0] == "tie" && w.size() >= 2)) add("drop-connection", line).dropped.insert(i);
    if (w[0] == "connect" && w.size() >= 3) {
      const std::string dst = next_of_type(d, term_atom(w[2]));
      if (!dst.empty()) {
        std::vector<std::string> moved = w;
        moved[2] = dst + term_port(w[2]);
        MUTANT& m = add("move-dst", line + "  ->  " + moved[2]);
        m.replaced[i] = join(moved);
        const auto old = driver.find(moved[2]);
        if (old != driver.end() && old->second != i) m.dropped.insert(old->second);
      }
      const std::string src = next_of_type(d, term_atom(w[1]));
      if (!src.empty()) {
        std::vector<std::string> moved = w;
        moved[1] = src + term_port(w[1]);
        add("move-src", line + "  ->  " + moved[1]).replaced[i] = join(moved);
      }
    }
    if (w[0] == "param" && w.size() == 5 && (w[2] == "enum" || w[2] == "int")) {
      std::vector<std::string> changed = w;
      changed[4] = "1000000007";
      add("param-range", line + "  ->  " + changed[4]).replaced[i] = join(changed);
    }
  }
  std::vector<std::vector<std::string>> line_words;
  line_words.reserve(d.lines.size());
  for (const std::string& line : d.lines) line_words.push_back(words(line));
  for (const std::string& atom : d.atoms) {
    MUTANT& m = add("drop-atom", atom);
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
      const std::vector<std::string>& w = line_words[i];
      for (std::size_t k = 1; k < w.size(); ++k)
        if (names_atom(w[k], atom)) {
          m.dropped.insert(i);
          break;
        }
    }
  }
  for (const WYS_ATOM_TYPE_INFO& type : WYS_INFO::get_types()) {
    const std::string name = type.name;
    if (name.rfind("hssi_", 0) != 0) continue;
    add("lone-atom", name).added.push_back("atom " + d.name + "|mutant_lone " + name);
  }
}

std::string text_of(const DESIGN& d, const MUTANT& m) {
  std::string text;
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    if (m.dropped.count(i) != 0) continue;
    const auto r = m.replaced.find(i);
    text += (r != m.replaced.end() ? r->second : d.lines[i]) + "\n";
  }
  for (const std::string& line : m.added) text += line + "\n";
  return text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether a failed compile's output holds an error that names one of the mutant's atoms, or one
// that counts the whole design against the part (a capacity error names no instance).
bool error_names_atom(const std::string& output, const std::vector<std::string>& atoms) {
  std::istringstream in(output);
  bool in_error = false;
  for (std::string line; std::getline(in, line);) {
    // A message starts at column 0; its sub-messages are indented under it.
    if (!line.empty() && line[0] != ' ') in_error = line.rfind("Error", 0) == 0;
    if (!in_error) continue;
    if (line.rfind("Error (178000): Design requires ", 0) == 0 || line.rfind("Error (13217): There are ", 0) == 0 ||
        line.rfind("Error (11997): Design has ", 0) == 0)
      return true;
    for (const std::string& atom : atoms)
      if (line.find(atom) != std::string::npos) return true;
  }
  return false;
}

struct RUN {
  pid_t pid = 0;
  std::size_t mutant = 0;
  fs::path dir;
  std::chrono::steady_clock::time_point start;
  bool killed = false;
};

struct OPTIONS {
  std::string fit;
  fs::path work;
  int jobs = 2;
  long sample = -1;
  long per_design = -1;
  unsigned seed = 1;
  int shard = 0, shards = 1;
  int timeout = 900;
  bool list = false;
  std::vector<std::string> designs;
};

int usage(const char* why) {
  std::fprintf(stderr, "design_mutants: %s\nusage: design_mutants --fit HSSI_FIT --work DIR [--jobs N] [--sample N --seed S] "
                       "[--per-design N] [--shard K/M] [--timeout SECONDS] [--list] DESIGN...\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  OPTIONS o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--list") o.list = true;
    else if (arg == "--fit" && has_value) o.fit = argv[++i];
    else if (arg == "--work" && has_value) o.work = argv[++i];
    else if (arg == "--jobs" && has_value) o.jobs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--sample" && has_value) o.sample = std::atol(argv[++i]);
    else if (arg == "--per-design" && has_value) o.per_design = std::atol(argv[++i]);
    else if (arg == "--seed" && has_value) o.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    else if (arg == "--timeout" && has_value) o.timeout = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--shard" && has_value) {
      if (std::sscanf(argv[++i], "%d/%d", &o.shard, &o.shards) != 2 || o.shards < 1 || o.shard < 0 || o.shard >= o.shards)
        return usage("--shard needs K/M with 0 <= K < M");
    } else if (arg.rfind("--", 0) == 0) return usage(("unknown or incomplete argument " + arg).c_str());
    else o.designs.push_back(arg);
  }
  if (o.designs.empty() || (!o.list && (o.fit.empty() || o.work.empty()))) return usage("needs --fit, --work and designs");

  std::vector<DESIGN> designs;
  std::vector<MUTANT> mutants;
  for (const std::string& path : o.designs) {
    DESIGN d;
    std::string error;
    if (!read_design(path, &d, &error)) continue;  // a design the reader refuses has no mutants
    designs.push_back(std::move(d));
    derive(designs.back(), designs.size() - 1, &mutants);
  }
  // The sample: a seeded shuffle (the engine's numbers are the same everywhere), its first N.
  std::vector<std::size_t> order(mutants.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (o.sample >= 0) {
    std::mt19937 engine(o.seed);
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[engine() % i]);
    if (order.size() > static_cast<std::size_t>(o.sample)) order.resize(static_cast<std::size_t>(o.sample));
  } else if (o.per_design >= 0) {
    // N of each design, shuffled by the seed and the design's file name: a design added later adds
    // its own mutants and leaves every other design's as they were.
    order.clear();
    for (std::size_t d = 0; d < designs.size(); ++d) {
      std::vector<std::size_t> own;
      for (std::size_t i = 0; i < mutants.size(); ++i)
        if (mutants[i].design == d) own.push_back(i);
      std::uint32_t hash = 2166136261u;
      for (const char c : fs::path(designs[d].path).filename().string()) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
      std::mt19937 engine(o.seed ^ hash);
      for (std::size_t i = own.size(); i > 1; --i) std::swap(own[i - 1], own[engine() % i]);
      if (own.size() > static_cast<std::size_t>(o.per_design)) own.resize(static_cast<std::size_t>(o.per_design));
      order.insert(order.end(), own.begin(), own.end());
    }
  }
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (static_cast<int>(i % static_cast<std::size_t>(o.shards)) == o.shard) chosen.push_back(order[i]);
  if (o.list) {
    for (std::size_t k : chosen) std::printf("%s %s %s\n", designs[mutants[k].design].path.c_str(), mutants[k].kind.c_str(), mutants[k].what.c_str());
    return 0;
  }

  std::error_code ec;
  fs::create_directories(o.work, ec);
  std::map<int, int> statuses;
  int bad = 0;
  std::vector<RUN> running;
  std::size_t next = 0;
  auto judge = [&](const RUN& run, int wait_status) {
    const MUTANT& m = mutants[run.mutant];
    const DESIGN& d = designs[m.design];
    const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    ++statuses[status];
    std::string fault;
    if (run.killed) fault = "ran past " + std::to_string(o.timeout) + " s";
    else if (status == 3 || read_file(run.dir / "err.txt").find("Internal Error") != std::string::npos) fault = "internal error";
    else if (status == 1) {
      std::vector<std::string> atoms = d.atoms;
      for (const std::string& line : m.added) atoms.push_back(words(line)[1]);
      if (!error_names_atom(read_file(run.dir / "out.txt"), atoms)) fault = "failed without an error naming an atom";
    } else if (status != 0 && status != 2) fault = "exit status " + std::to_string(status);
    if (fault.empty()) {
      fs::remove_all(run.dir, ec);
      return;
    }
    ++bad;
    std::string first;
    std::istringstream err(read_file(run.dir / "err.txt"));
    std::getline(err, first);
    std::printf("FAIL %s: %s [%s %s]: %s\n  %s\n", (run.dir / "design.hssi").c_str(), d.path.c_str(), m.kind.c_str(),
                m.what.c_str(), fault.c_str(), first.c_str());
    std::fflush(stdout);
  };
  while (next < chosen.size() || !running.empty()) {
    while (next < chosen.size() && static_cast<int>(running.size()) < o.jobs) {
      RUN run;
      run.mutant = chosen[next];
      run.dir = o.work / ("m" + std::to_string(run.mutant));
      fs::remove_all(run.dir, ec);
      fs::create_directories(run.dir / "db", ec);
      {
        std::ofstream out(run.dir / "design.hssi", std::ios::binary);
        out << text_of(designs[mutants[run.mutant].design], mutants[run.mutant]);
      }
      const std::string design = (run.dir / "design.hssi").string(), db = (run.dir / "db").string();
      const std::string out = (run.dir / "out.txt").string(), err = (run.dir / "err.txt").string();
      run.start = std::chrono::steady_clock::now();
      run.pid = fork();
      if (run.pid == 0) {
        const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(127);
        // A sanitizer build's leak report at exit would turn every status into its own.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asan_options = std::string(asan != nullptr ? asan : "") + (asan != nullptr && *asan != '\0' ? ":" : "") + "detect_leaks=0";
        setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
        execl(o.fit.c_str(), o.fit.c_str(), "--design", design.c_str(), "--db-dir", db.c_str(), "--design-time-limit", "60",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      if (run.pid < 0) {
        std::fprintf(stderr, "design_mutants: cannot start %s\n", o.fit.c_str());
        return 2;
      }
      running.push_back(run);
      ++next;
    }
    int wait_status = 0;
    const pid_t done = waitpid(-1, &wait_status, WNOHANG);
    if (done <= 0) {
      const auto now = std::chrono::steady_clock::now();
      for (RUN& run : running)
        if (!run.killed && now - run.start > std::chrono::seconds(o.timeout)) {
          kill(run.pid, SIGKILL);
          run.killed = true;
        }
      usleep(20000);
      continue;
    }
    for (std::size_t r = 0; r < running.size(); ++r) {
      if (running[r].pid != done) continue;
      judge(running[r], wait_status);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(r));
      break;
    }
  }
  std::printf("%zu designs, %zu mutants, %zu compiled:", designs.size(), mutants.size(), chosen.size());
  for (const auto& [status, count] : statuses) std::printf(" exit %d: %d;", status, count);
  std::printf(" %d faults\n", bad);
  return bad == 0 ? 0 : 1;
}

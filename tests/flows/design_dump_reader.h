// Reads back the placer's design that hssi-fit writes with --dump-design: the cells with their
// types, owners, requirements and restrictions, the links and the macrocells; with the run's
// output.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace design_dump {

namespace fs = std::filesystem;

struct DUMP_CELL {
  std::string type;
  std::string name;
  // Id of the owning cell, a key of DUMP::cells; -1 marks an outermost cell, which the dump writes
  // as "parent=-".
  int parent = -1;
  std::vector<std::string> requirements;  // names
  std::vector<std::string> restrictions;  // "PORT RESTRICTION"
};

struct DUMP_LINK {
  // The ends are cell ids, so they index DUMP::cells directly.
  int src;
  std::string src_port;
  int dst;
  std::string dst_port;
};

struct DUMP_MACROCELL {
  std::string type;
  std::vector<int> cells;
};

struct DUMP {
  std::map<int, DUMP_CELL> cells;
  std::vector<DUMP_LINK> links;
  std::vector<DUMP_MACROCELL> macrocells;
  std::string output;  // what hssi-fit printed

  // The map is walked in ascending id order, so when several cells share a name the lowest id is
  // returned; -1 when none has it.
  int id_of(const std::string& name) const {
    for (const auto& [id, c] : cells)
      if (c.name == name) return id;
    return -1;
  }
  // The outermost cell that holds the named cell.
  int root_of(const std::string& name) const {
    // An unknown name gives -1, which skips the climb and is returned as is. Each parent id must
    // itself be in the dump, since at() throws otherwise.
    int id = id_of(name);
    while (id >= 0 && cells.at(id).parent >= 0) id = cells.at(id).parent;
    return id;
  }
  std::vector<int> of_type(const std::string& type) const {
    std::vector<int> out;
    for (const auto& [id, c] : cells)
      if (c.type == type) out.push_back(id);
    return out;
  }
  std::vector<int> children_of(int parent) const {
    std::vector<int> out;
    for (const auto& [id, c] : cells)
      if (c.parent == parent) out.push_back(id);
    return out;
  }
  // Matches links on the cell itself, not those of its children; dump order is kept, and a cell
  // reached by two links appears twice.
  std::vector<int> destinations(int src, const std::string& port) const {
    std::vector<int> out;
    for (const DUMP_LINK& l : links)
      if (l.src == src && l.src_port == port) out.push_back(l.dst);
    return out;
  }
  std::vector<int> sources(int dst, const std::string& port) const {
    std::vector<int> out;
    for (const DUMP_LINK& l : links)
      if (l.dst == dst && l.dst_port == port) out.push_back(l.src);
    return out;
  }
};

// Runs hssi-fit on the design with --dump-design (and `args`) and reads the dump; the exit status
// in `status`.
inline DUMP run_and_read(const std::string& design, int* status, const std::string& args = "") {
  // Needs a running test, as current_test_info() is null outside one. Runs within the same test
  // share this directory and overwrite each other's files.
  const fs::path dir = fs::path(::testing::TempDir()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::create_directories(dir);
  const fs::path dump = dir / "design.txt";
  // `args` stays unquoted so that the shell splits it into separate options; stderr joins stdout
  // in out.txt.
  const std::string command = std::string("'") + HSSI_FIT + "' --design '" + design + "' --db-dir '" + (dir / "db").string() +
                              "' --dump-design '" + dump.string() + "' " + args + " > '" + (dir / "out.txt").string() + "' 2>&1";
  // std::system gives a wait status, not the exit code, hence the decoding; a shell that did not
  // exit normally yields -1.
  const int raw = std::system(command.c_str());
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  DUMP d;
  // Without a dump file the loop below never runs: the collections stay empty, but the output is
  // still filled.
  std::ifstream in(dump);
  const std::regex cell_re(R"(^cell (\d+) (\S+) (\S+) atom=\S+ parent=(\S+)$)");
  const std::regex link_re(R"(^link \d+ (\d+)\.(\S+) -> (\d+)\.(\S+) type=\d+$)");
  const std::regex macrocell_re(R"(^macrocell \d+ (\S+) \S+ cells=(\S*)$)");
  std::string line;
  // Id of the latest cell line; the indented requirement and restriction lines that follow carry
  // no id and attach to it.
  int current = -1;
  // Its matches point into `line`, so they must be copied out before the next getline.
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, cell_re)) {
      current = std::stoi(m[1]);
      d.cells[current] = {m[2], m[3], m[4] == "-" ? -1 : std::stoi(m[4]), {}, {}};
    } else if (std::regex_match(line, m, link_re)) {
      d.links.push_back({std::stoi(m[1]), m[2], std::stoi(m[3]), m[4]});
    } else if (std::regex_match(line, m, macrocell_re)) {
      DUMP_MACROCELL macrocell{m[1], {}};
      std::istringstream ids(m[2]);
      // "4,5,9" gives three ids; an empty list ends the loop at once.
      for (std::string id; std::getline(ids, id, ',');) macrocell.cells.push_back(std::stoi(id));
      d.macrocells.push_back(macrocell);
    } else if (current >= 0 && line.rfind("  requirement ", 0) == 0) {
      // The prefix, with its two leading spaces and trailing space, is 14 characters long; only
      // the first word after it is kept.
      std::istringstream words(line.substr(14));
      std::string name;
      words >> name;
      d.cells[current].requirements.push_back(name);
    } else if (current >= 0 && line.rfind("  restriction ", 0) == 0) {
      // Keeps the whole rest of the line, so has() must be given the exact text, port included.
      d.cells[current].restrictions.push_back(line.substr(14));
    }
  }
  std::ifstream printed(dir / "out.txt");
  std::ostringstream text;
  text << printed.rdbuf();
  d.output = text.str();
  return d;
}

inline bool has(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& s : list)
    if (s == item) return true;
  return false;
}

// The location the run's placement table gives the atom, or "".
inline std::string location_of(const std::string& output, const std::string& atom) {
  // Takes the first line of at least three words that starts with the atom's name: "a b c" gives
  // "c" for atom "a".
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, type, location;
    if (words >> name >> type >> location && name == atom) return location;
  }
  return "";
}

}  // namespace design_dump

// Designs that the placer refuses have no legal placement: an exact 0-1 model of placement, read
// from what hssi-fit writes of the placer's device (--dump-device), its design (--dump-design) and
// the floorplan committed before the placer ran, has no solution for any of them.
//
// The model: a variable per cluster and location of the cluster's type that may take it (its
// cells fit below it by type, each offered its requirements, the cells placed before the run
// where they were put); each cluster takes one location (one-hot); a location holds the cells of
// one cluster (capacity; a location that may merge cells is left out), counting the locations
// below a cluster's that its shape leaves to one cell; a link's two ends where the routing joins
// them through nodes without a location (a missing port node is a missing route); a routing node
// that every route of a link must pass carries at most its capacity of signals (exclusion); an
// option resource takes one value (exclusion). Each row holds for every legal placement, and the
// model leaves out what it cannot decide exactly (regions, amounts, merges, the cells whose place
// below their cluster the shape leaves open), so a model without a solution proves the design
// unplaceable. Solved by a depth-first search that checks each choice against the choices made,
// keeps the values left to every other cluster, and bounds the rest by a matching (the clusters
// left need a location each).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "key=value" among the words of a dump line, "" when absent.
std::string field(const std::vector<std::string>& words, const std::string& key) {
  for (const std::string& w : words) {
    if (w.rfind(key + "=", 0) == 0) return w.substr(key.size() + 1);
  }
  return "";
}

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, by);) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

struct RESOURCE {
  std::string kind;  // constant, option, multivalue, simple, merge
  std::string name;
  std::vector<std::string> values;  // empty: any
  int owner = -1;                   // the location that owns it: one resource per (owner, name)
};

struct LOCATION {
  std::string type;
  std::string name;
  int parent = -1;
  std::vector<int> children;
  bool shared = false;  // may hold cells of several clusters (mergeable, or a merge resource)
  std::vector<RESOURCE> resources;
};

struct NODE {
  int location = -1;
  std::string port;
  int capacity = 1;
  std::vector<int> fanout;
};

struct REQUIREMENT {
  std::string name;
  std::vector<std::string> values;  // empty: none asked
};

struct CELL {
  std::string type;
  std::string name;
  int parent = -1;
  std::vector<int> children;
  std::vector<REQUIREMENT> requirements;
};

struct LINK {
  int src;
  std::string src_port;
  int dst;
  std::string dst_port;
};

// What hssi-fit wrote of one run: the placer's device and design, the floorplan's placements
// (cell id -> location id), its exit status and output.
struct RUN {
  std::vector<LOCATION> locations;
  std::vector<NODE> nodes;
  std::map<int, CELL> cells;
  std::vector<LINK> links;
  std::map<int, int> fixed;
  std::map<std::pair<int, std::string>, int> port_nodes;
  int status = -1;
  std::string output;

  int location_named(const std::string& name) const {
    for (std::size_t i = 0; i < locations.size(); ++i) {
      if (locations[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }
  int cell_named(const std::string& name) const {
    for (const auto& [id, c] : cells) {
      if (c.name == name) return id;
    }
    return -1;
  }
  int root_of(int cell) const {
    while (cells.at(cell).parent >= 0) cell = cells.at(cell).parent;
    return cell;
  }
};

RUN run_fit(const std::string& design) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("placement_model_" + fs::path(design).stem().string());
  fs::create_directories(dir);
  const std::string command = std::string("'") + HSSI_FIT + "' --design '" + design + "' --db-dir '" + (dir / "db").string() +
                              "' --dump-device '" + (dir / "device.txt").string() + "' --dump-design '" + (dir / "design.txt").string() +
                              "' > '" + (dir / "out.txt").string() + "' 2>&1";
  const int raw = std::system(command.c_str());
  RUN run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.output = read_file(dir / "out.txt");

  std::istringstream device(read_file(dir / "device.txt"));
  int current = -1;
  for (std::string line; std::getline(device, line);) {
    const std::vector<std::string> w = words_of(line);
    if (w.empty()) continue;
    if (w[0] == "location") {
      current = std::stoi(field(w, "id"));
      if (run.locations.size() <= static_cast<std::size_t>(current)) run.locations.resize(static_cast<std::size_t>(current) + 1);
      LOCATION& l = run.locations[static_cast<std::size_t>(current)];
      l.type = w[1];
      l.name = w[2];
      l.shared = field(w, "mergeable") == "1";
    } else if (w[0] == "child") {
      run.locations[static_cast<std::size_t>(current)].children.push_back(std::stoi(w[1]));
    } else if (w[0] == "resource") {
      RESOURCE r;
      r.kind = w[1];
      r.name = w[2];
      const std::string values = r.kind == "option" || r.kind == "multivalue" ? field(w, "options") : field(w, "value");
      if (values != "-") r.values = split(values, ',');
      const std::string owner = field(w, "owner");
      r.owner = owner.empty() ? current : owner == "-" ? -2 : std::stoi(owner);
      if (r.kind == "merge") run.locations[static_cast<std::size_t>(current)].shared = true;
      run.locations[static_cast<std::size_t>(current)].resources.push_back(r);
    } else if (w[0] == "rrnode") {
      const auto id = static_cast<std::size_t>(std::stoi(w[1]));
      if (run.nodes.size() <= id) run.nodes.resize(id + 1);
      NODE& n = run.nodes[id];
      const std::string at = field(w, "location");
      n.location = at.empty() ? -1 : std::stoi(at);
      n.port = field(w, "port");
      n.capacity = std::stoi(field(w, "capacity"));
      for (const std::string& f : split(field(w, "fanout"), ',')) n.fanout.push_back(std::stoi(f));
      if (n.location >= 0) run.port_nodes[{n.location, n.port}] = static_cast<int>(id);
    }
  }
  for (std::size_t i = 0; i < run.locations.size(); ++i) {
    for (int c : run.locations[i].children) run.locations[static_cast<std::size_t>(c)].parent = static_cast<int>(i);
  }

  std::istringstream design_dump(read_file(dir / "design.txt"));
  current = -1;
  for (std::string line; std::getline(design_dump, line);) {
    const std::vector<std::string> w = words_of(line);
    if (w.empty()) continue;
    if (w[0] == "cell") {
      current = std::stoi(w[1]);
      const std::string parent = field(w, "parent");
      run.cells[current] = CELL{w[2], w[3], parent == "-" ? -1 : std::stoi(parent), {}, {}};
    } else if (w[0] == "requirement") {
      run.cells[current].requirements.push_back({w[1], w[2] == "-" ? std::vector<std::string>{} : split(w[2], ',')});
    } else if (w[0] == "link") {
      const std::size_t src_dot = w[2].find('.'), dst_dot = w[4].find('.');
      run.links.push_back({std::stoi(w[2].substr(0, src_dot)), w[2].substr(src_dot + 1), std::stoi(w[4].substr(0, dst_dot)),
                           w[4].substr(dst_dot + 1)});
    }
  }
  for (auto& [id, c] : run.cells) {
    if (c.parent >= 0) run.cells[c.parent].children.push_back(id);
  }

  // The floorplan's placements ("  <instance>  <location>[  <pin>]"): the instance is a cell, or a
  // pin inside the cluster the floorplan placed; the cell placed is the first of its owners whose
  // type is the location's.
  std::istringstream output(run.output);
  bool in_floorplan = false;
  for (std::string line; std::getline(output, line);) {
    if (line.rfind("floorplan: ", 0) == 0) {
      in_floorplan = true;
      continue;
    }
    if (!in_floorplan) continue;
    if (line.rfind("  ", 0) != 0) {
      in_floorplan = false;
      continue;
    }
    const std::vector<std::string> w = words_of(line);
    if (w.size() < 2 || w[1] == "region") continue;
    const int location = run.location_named(w[1]);
    int cell = run.cell_named(w[0]);
    while (cell >= 0 && location >= 0 && run.cells.at(cell).type != run.locations[static_cast<std::size_t>(location)].type) {
      cell = run.cells.at(cell).parent;
    }
    if (cell >= 0 && location >= 0) run.fixed[cell] = location;
  }
  // The design's pin assignments ("assign <instance> LOCATION PIN_<pin>"): the pad's cell on the
  // pin's location.
  std::istringstream source(read_file(design));
  for (std::string line; std::getline(source, line);) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() != 4 || w[0] != "assign" || w[2] != "LOCATION" || w[3].rfind("PIN_", 0) != 0) continue;
    const int location = run.location_named(w[3].substr(4));
    int cell = run.cell_named(w[1]);
    while (cell >= 0 && location >= 0 && run.cells.at(cell).type != run.locations[static_cast<std::size_t>(location)].type) {
      cell = run.cells.at(cell).parent;
    }
    if (cell >= 0 && location >= 0) run.fixed[cell] = location;
  }
  return run;
}

// The 0-1 model of one run and its search.
class MODEL {
 public:
  // A rule of the module that no dump shows, checked on every partial placement: true when the
  // clusters placed so far (location per root, -1 when not placed) break it.
  using RULE = std::function<bool(const RUN&, const std::map<int, int>&)>;

  MODEL(const RUN& run, RULE rule) : m_run(run), m_rule(std::move(rule)) {
    for (const auto& [id, c] : run.cells) {
      if (c.parent < 0) m_roots.push_back(id);
    }
    for (int r : m_roots) {
      std::vector<VALUE> values;
      for (std::size_t l = 0; l < run.locations.size(); ++l) {
        VALUE v;
        v.location = static_cast<int>(l);
        if (!place(r, v.location, v)) continue;
        if (!routes_inside(r, v)) continue;
        values.push_back(std::move(v));
      }
      m_domains.push_back(std::move(values));
    }
  }

  // "none": no placement exists; "placed": one was found; "undecided": the search's limit ran out.
  std::string solve(long limit = 2000000) {
    m_limit = limit;
    m_choice.assign(m_roots.size(), -1);
    m_holder.assign(m_run.locations.size(), -1);
    const int r = search();
    return r == 0 ? "none" : r == 1 ? "placed" : "undecided";
  }
  std::size_t clusters() const { return m_roots.size(); }
  std::size_t variables() const {
    std::size_t n = 0;
    for (const auto& d : m_domains) n += d.size();
    return n;
  }

 private:
  struct VALUE {
    int location = -1;
    std::map<int, int> at;      // cell -> location, where the shape leaves one place
    std::set<int> held;          // the locations held, none that may merge cells
  };

  const LOCATION& loc(int id) const { return m_run.locations[static_cast<std::size_t>(id)]; }

  void descendants(int location, const std::string& type, std::vector<int>& out) const {
    for (int c : loc(location).children) {
      if (loc(c).type == type) out.push_back(c);
      descendants(c, type, out);
    }
  }

  bool offers(int location, const REQUIREMENT& req) const {
    for (const RESOURCE& r : loc(location).resources) {
      if (r.name != req.name) continue;
      if (req.values.empty() || r.values.empty()) return true;
      for (const std::string& v : req.values) {
        if (std::find(r.values.begin(), r.values.end(), v) != r.values.end()) return true;
        if (!v.empty() && std::isdigit(static_cast<unsigned char>(v[0])) && r.kind != "option") return true;
      }
    }
    return false;
  }

  // Whether the cell and everything below it fit at the location (children by a matching onto
  // the descendants of their types).
  bool fits(int cell, int location) {
    const auto key = std::make_pair(cell, location);
    if (const auto it = m_fits.find(key); it != m_fits.end()) return it->second;
    const CELL& c = m_run.cells.at(cell);
    bool ok = c.type == loc(location).type;
    if (const auto f = m_run.fixed.find(cell); ok && f != m_run.fixed.end()) ok = f->second == location;
    for (const REQUIREMENT& req : c.requirements) ok = ok && offers(location, req);
    if (ok && !c.children.empty()) ok = match_children(cell, location, nullptr);
    m_fits[key] = ok;
    return ok;
  }

  // Matches the cell's children onto descendants of their types at the location; with `sites`,
  // each child's possible sites.
  bool match_children(int cell, int location, std::map<int, std::vector<int>>* sites) {
    const CELL& c = m_run.cells.at(cell);
    std::map<int, std::vector<int>> options;
    for (int child : c.children) {
      std::vector<int> below;
      descendants(location, m_run.cells.at(child).type, below);
      std::vector<int>& mine = options[child];
      for (int d : below) {
        if (fits(child, d)) mine.push_back(d);
      }
    }
    std::map<int, int> owner;  // site -> child
    std::function<bool(int, std::set<int>&)> augment = [&](int child, std::set<int>& seen) {
      for (int d : options[child]) {
        if (!seen.insert(d).second) continue;
        const auto o = owner.find(d);
        if (o == owner.end() || loc(d).shared || augment(o->second, seen)) {
          owner[d] = child;
          return true;
        }
      }
      return false;
    };
    for (int child : c.children) {
      std::set<int> seen;
      if (!augment(child, seen)) return false;
    }
    if (sites != nullptr) *sites = std::move(options);
    return true;
  }

  // The value of the cluster at the location: the cells whose place the shape fixes and the
  // locations held (all sites of a type its cells of that type need every one of).
  bool place(int cell, int location, VALUE& v) {
    if (!fits(cell, location)) return false;
    v.at[cell] = location;
    if (!loc(location).shared) v.held.insert(location);
    std::map<int, std::vector<int>> sites;
    if (m_run.cells.at(cell).children.empty()) return true;
    match_children(cell, location, &sites);
    std::map<std::string, std::pair<int, std::set<int>>> by_type;  // cells of the type, their sites
    for (const auto& [child, options] : sites) {
      auto& t = by_type[m_run.cells.at(child).type];
      ++t.first;
      t.second.insert(options.begin(), options.end());
      if (options.size() == 1) place(child, options.front(), v);
    }
    for (const auto& [type, t] : by_type) {
      if (static_cast<std::size_t>(t.first) != t.second.size()) continue;
      for (int d : t.second) {
        if (!loc(d).shared) v.held.insert(d);
      }
    }
    return true;
  }

  // The port nodes that a route from the node reaches through nodes without a location.
  const std::set<int>& reached(int from) {
    auto [it, fresh] = m_reached.try_emplace(from);
    if (!fresh) return it->second;
    std::vector<int> stack{from};
    std::set<int> seen{from};
    while (!stack.empty()) {
      const int n = stack.back();
      stack.pop_back();
      for (int next : m_run.nodes[static_cast<std::size_t>(n)].fanout) {
        if (!seen.insert(next).second) continue;
        if (m_run.nodes[static_cast<std::size_t>(next)].location >= 0) {
          it->second.insert(next);
        } else {
          stack.push_back(next);
        }
      }
    }
    return it->second;
  }

  // The nodes that every route from one port node to the other passes (between them), of which
  // those with a capacity.
  const std::vector<int>& must_pass(int from, int to) {
    auto [it, fresh] = m_must.try_emplace({from, to});
    if (!fresh) return it->second;
    const auto route = [&](int avoid, std::vector<int>* path) {
      std::map<int, int> back{{from, -1}};
      std::vector<int> queue{from};
      for (std::size_t i = 0; i < queue.size(); ++i) {
        const int n = queue[i];
        for (int next : m_run.nodes[static_cast<std::size_t>(n)].fanout) {
          if (next == avoid || back.count(next) != 0) continue;
          if (next != to && m_run.nodes[static_cast<std::size_t>(next)].location >= 0) continue;
          back[next] = n;
          if (next == to) {
            if (path != nullptr) {
              for (int p = back[to]; p != from; p = back[p]) path->push_back(p);
            }
            return true;
          }
          queue.push_back(next);
        }
      }
      return false;
    };
    std::vector<int> path;
    if (route(-1, &path)) {
      for (int n : path) {
        if (!route(n, nullptr)) it->second.push_back(n);
      }
    }
    return it->second;
  }

  // The port nodes of a link's ends in two values, or false when an end's place is open; `ok`
  // false when an end's location lacks the port or the routing does not join them.
  bool ends(const LINK& l, const VALUE& a, const VALUE& b, int& from, int& to, bool& ok) {
    const auto s = a.at.find(l.src), d = b.at.find(l.dst);
    ok = true;
    if (s == a.at.end() || d == b.at.end()) return false;
    const auto sn = m_run.port_nodes.find({s->second, l.src_port});
    const auto dn = m_run.port_nodes.find({d->second, l.dst_port});
    if (sn == m_run.port_nodes.end() || dn == m_run.port_nodes.end()) {
      ok = false;
      return true;
    }
    from = sn->second;
    to = dn->second;
    ok = from == to || reached(from).count(to) != 0;
    return true;
  }

  // The signal a link carries: its source cell's port, or the port of a location that merges cells
  // (the cells placed there become one).
  std::pair<int, std::string> signal_of(const LINK& l, const VALUE& a) const {
    const int at = a.at.at(l.src);
    return {loc(at).shared ? -1 - at : l.src, l.src_port};
  }

  bool routes_inside(int root, const VALUE& v) {
    for (const LINK& l : m_run.links) {
      if (m_run.root_of(l.src) != root || m_run.root_of(l.dst) != root) continue;
      int from = 0, to = 0;
      bool ok = true;
      if (ends(l, v, v, from, to, ok) && !ok) return false;
    }
    return true;
  }

  std::size_t index_of(int root) const {
    return static_cast<std::size_t>(std::find(m_roots.begin(), m_roots.end(), root) - m_roots.begin());
  }

  // Calls `fn(link, source's value, destination's value)` for each link of the cluster (taking
  // `v`) whose other end is placed, until it answers false; false then.
  template <typename FN>
  bool each_placed_link(std::size_t r, const VALUE& v, FN fn) {
    const int root = m_roots[r];
    for (const LINK& l : m_run.links) {
      const int rs = m_run.root_of(l.src), rd = m_run.root_of(l.dst);
      if (rs != root && rd != root) continue;
      const std::size_t os = index_of(rs), od = index_of(rd);
      const VALUE* a = rs == root ? &v : m_choice[os] >= 0 ? &m_domains[os][static_cast<std::size_t>(m_choice[os])] : nullptr;
      const VALUE* b = rd == root ? &v : m_choice[od] >= 0 ? &m_domains[od][static_cast<std::size_t>(m_choice[od])] : nullptr;
      if (a != nullptr && b != nullptr && !fn(l, *a, *b)) return false;
    }
    return true;
  }

  // Whether the cluster may take the value with the choices made: no location held twice, its
  // links to placed clusters routable, no one-signal node every route must pass asked to carry
  // more signals than its capacity, no option resource asked for two values, the module's rule.
  bool consistent(std::size_t r, const VALUE& v) {
    for (int h : v.held) {
      if (m_holder[static_cast<std::size_t>(h)] >= 0) return false;
    }
    std::map<int, std::set<std::pair<int, std::string>>> signals;  // node -> signals asked of it
    const auto add_routes = [&](const LINK& l, const VALUE& a, const VALUE& b) {
      int from = 0, to = 0;
      bool ok = true;
      if (!ends(l, a, b, from, to, ok)) return true;
      if (!ok) return false;
      for (int n : must_pass(from, to)) signals[n].insert(signal_of(l, a));
      return true;
    };
    if (!each_placed_link(r, v, add_routes)) return false;
    for (const auto& [n, asked] : signals) {
      std::set<std::pair<int, std::string>> all = asked;
      if (const auto used = m_signals.find(n); used != m_signals.end()) {
        for (const auto& [signal, count] : used->second) all.insert(signal);
      }
      if (static_cast<int>(all.size()) > m_run.nodes[static_cast<std::size_t>(n)].capacity) return false;
    }
    for (const auto& [cell, at] : v.at) {
      for (const REQUIREMENT& req : m_run.cells.at(cell).requirements) {
        const RESOURCE* option = sole_option(at, req);
        if (option == nullptr) continue;
        const auto set = m_options.find({option->owner, option->name});
        if (set != m_options.end() && set->second.first != req.values.front()) return false;
      }
    }
    if (m_rule) {
      std::map<int, int> placed;
      for (std::size_t i = 0; i < m_roots.size(); ++i) {
        if (m_choice[i] >= 0) placed[m_roots[i]] = m_domains[i][static_cast<std::size_t>(m_choice[i])].location;
      }
      placed[m_roots[r]] = v.location;
      if (m_rule(m_run, placed)) return false;
    }
    return true;
  }

  // The one option resource of the location that can meet a one-value requirement, else null.
  const RESOURCE* sole_option(int location, const REQUIREMENT& req) const {
    if (req.values.size() != 1) return nullptr;
    const RESOURCE* found = nullptr;
    for (const RESOURCE& r : loc(location).resources) {
      if (r.name != req.name || (!r.values.empty() && std::find(r.values.begin(), r.values.end(), req.values.front()) == r.values.end())) continue;
      if (found != nullptr || r.kind != "option" || r.owner == -2) return nullptr;
      found = &r;
    }
    return found;
  }

  void apply(std::size_t r, int value, int sign) {
    const VALUE& v = m_domains[r][static_cast<std::size_t>(value)];
    for (int h : v.held) m_holder[static_cast<std::size_t>(h)] = sign > 0 ? static_cast<int>(r) : -1;
    m_choice[r] = sign > 0 ? value : -1;
    each_placed_link(r, v, [&](const LINK& l, const VALUE& a, const VALUE& b) {
      int from = 0, to = 0;
      bool ok = true;
      if (!ends(l, a, b, from, to, ok) || !ok) return true;
      for (int n : must_pass(from, to)) {
        const auto signal = signal_of(l, a);
        int& count = m_signals[n][signal];
        count += sign;
        if (count == 0) m_signals[n].erase(signal);
      }
      return true;
    });
    for (const auto& [cell, at] : v.at) {
      for (const REQUIREMENT& req : m_run.cells.at(cell).requirements) {
        const RESOURCE* option = sole_option(at, req);
        if (option == nullptr) continue;
        auto& set = m_options[{option->owner, option->name}];
        set.first = req.values.front();
        set.second += sign;
        if (set.second == 0) m_options.erase({option->owner, option->name});
      }
    }
  }

  // 0: no placement below this choice; 1: placed; 2: the limit ran out.
  int search() {
    if (--m_limit < 0) return 2;
    // The values left to each cluster not placed, the cluster with the fewest first.
    std::size_t best = m_roots.size();
    std::vector<std::vector<int>> live(m_roots.size());
    for (std::size_t r = 0; r < m_roots.size(); ++r) {
      if (m_choice[r] >= 0) continue;
      for (std::size_t i = 0; i < m_domains[r].size(); ++i) {
        if (consistent(r, m_domains[r][i])) live[r].push_back(static_cast<int>(i));
      }
      if (live[r].empty()) return 0;
      if (best == m_roots.size() || live[r].size() < live[best].size()) best = r;
    }
    if (best == m_roots.size()) return 1;
    if (!matching(live)) return 0;
    bool undecided = false;
    for (int value : live[best]) {
      apply(best, value, 1);
      const int r = search();
      if (r == 1) return 1;
      apply(best, value, -1);
      undecided = undecided || r == 2;
      if (m_limit < 0) return 2;
    }
    return undecided ? 2 : 0;
  }

  // Every cluster left needs a location of its own among those left to it (those that may merge
  // cells excepted).
  bool matching(const std::vector<std::vector<int>>& live) {
    std::map<int, std::size_t> owner;
    std::function<bool(std::size_t, std::set<int>&)> augment = [&](std::size_t r, std::set<int>& seen) {
      for (int i : live[r]) {
        const int l = m_domains[r][static_cast<std::size_t>(i)].location;
        if (!seen.insert(l).second) continue;
        const auto o = owner.find(l);
        if (o == owner.end() || augment(o->second, seen)) {
          owner[l] = r;
          return true;
        }
      }
      return false;
    };
    for (std::size_t r = 0; r < m_roots.size(); ++r) {
      if (m_choice[r] >= 0) continue;
      const bool shares = std::any_of(live[r].begin(), live[r].end(), [&](int i) { return loc(m_domains[r][static_cast<std::size_t>(i)].location).shared; });
      if (shares) continue;
      std::set<int> seen;
      if (!augment(r, seen)) return false;
    }
    return true;
  }

  const RUN& m_run;
  RULE m_rule;
  std::vector<int> m_roots;
  std::vector<std::vector<VALUE>> m_domains;
  std::map<std::pair<int, int>, bool> m_fits;
  std::map<int, std::set<int>> m_reached;
  std::map<std::pair<int, int>, std::vector<int>> m_must;
  std::vector<int> m_choice;
  std::vector<int> m_holder;
  std::map<int, std::map<std::pair<int, std::string>, int>> m_signals;
  std::map<std::pair<int, std::string>, std::pair<std::string, int>> m_options;
  long m_limit = 0;
};

// The KOLVANEV six-pack rule: a six-pack holding a channel of the named fast CPRI instance holds
// three channel pairs at most (one when it has fewer than six). A six-pack's children are its
// channel pairs, transmitter then receiver.
MODEL::RULE cpri_six_pack(const std::string& fast) {
  return [fast](const RUN& run, const std::map<int, int>& placed) {
    for (const LOCATION& pack : run.locations) {
      if (pack.type != "HSSI_SIX_PACK_CLUSTER") continue;
      const std::size_t pairs = pack.children.size() / 2;
      std::size_t occupied = 0;
      bool fast_here = false;
      for (std::size_t p = 0; p < pairs; ++p) {
        bool used = false;
        for (const auto& [root, at] : placed) {
          if (at != pack.children[2 * p] && at != pack.children[2 * p + 1]) continue;
          used = true;
          fast_here = fast_here || run.cells.at(root).name.rfind(fast + "|", 0) == 0 ||
                      std::any_of(run.cells.begin(), run.cells.end(), [&](const auto& c) {
                        return run.root_of(c.first) == root && c.second.name.rfind(fast + "|", 0) == 0;
                      });
        }
        occupied += used ? 1 : 0;
      }
      if (fast_here && occupied > (pairs == 6 ? 3u : 1u)) return true;
    }
    return false;
  };
}

}  // namespace

// Each design the placer refuses (one of each kind of shortage, on all four families) has no
// placement in the model, and the placer says so without giving up.
TEST(PlacementModel, RefusedDesignsHaveNoPlacement) {
  struct CASE {
    const char* design;
    MODEL::RULE rule;
  };
  const std::vector<CASE> cases = {
      {"tv_count_refclk_reach", nullptr},        // clusters a reference clock reaches
      {"tv_count_refclk_reach_s8", nullptr},
      {"tv_count_rx_pins", nullptr},             // receive pins, one held by a reference clock
      {"tv_count_lc_pll_sites", nullptr},        // LC PLL sites
      {"rw_count_lc_pll_sites", nullptr},
      {"tv_count_refclk_lines", nullptr},        // dedicated reference-clock inputs
      {"tv_count_cdr_x1_line", nullptr},         // a strip's one x1 line for a channel PLL
      {"tv_count_two_voltages", nullptr},        // one strip's supply asked for two voltages
      {"kv_count_two_voltages", nullptr},
      {"kv_count_cpri_one", cpri_six_pack("kv_cpri1|ch0")},
      {"rk_count_pins", nullptr},                // pads on general-purpose pins
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.design);
    const RUN run = run_fit(std::string(HSSI_SOURCE_DIR) + "/tests/flows/designs/" + c.design + ".hssi");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("step place: failed"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("gave up"), std::string::npos) << run.output;
    ASSERT_FALSE(run.locations.empty());
    ASSERT_FALSE(run.cells.empty());
    MODEL model(run, c.rule);
    EXPECT_EQ(model.solve(), "none") << model.clusters() << " clusters, " << model.variables() << " variables";
  }
}

// The model is no stricter than the placer: designs that place have a solution in it, among them
// neighbours of the refused designs (one instance fewer, a pin in another strip, one voltage).
TEST(PlacementModel, DesignsThatPlaceHaveAPlacement) {
  const fs::path dir = fs::path(::testing::TempDir()) / "placement_model_legal";
  fs::create_directories(dir);
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / (name + ".hssi")) << text;
    return (dir / (name + ".hssi")).string();
  };
  const std::vector<std::pair<std::string, std::string>> designs = {
      {"rx6", write("rx6", "design rx6 -part TV-S1\ntv_refclk rx6|rc\ntv_txpll rx6|lc rx6|rc lc\ntv_txpll rx6|lc2 rx6|rc lc\n"
                           "foreach ch {a0 a1 a2} { tv_duplex rx6|$ch rx6|rc rx6|lc }\n"
                           "foreach ch {b0 b1} { tv_duplex rx6|$ch rx6|rc rx6|lc2 }\nassign rx6|rc|pad LOCATION PIN_S0_CH0_RXP\n")},
      {"cdr2", write("cdr2", "design cdr2 -part TV-S2\ntv_refclk cdr2|rc\ntv_duplex cdr2|a cdr2|rc cdr2|pa -pll cdr\n"
                             "tv_duplex cdr2|b cdr2|rc cdr2|pb -pll cdr\nassign cdr2|a|tx_pad LOCATION PIN_S0_CH0_TXP\n"
                             "assign cdr2|b|tx_pad LOCATION PIN_S1_CH3_TXP\n")},
      {"kvv", write("kvv", "design kvv -part KV-S1\nkv_refclk kvv|rc0\nkv_duplex kvv|a kvv|rc0 kvv|pa -pll cdr\n"
                           "supply_voltages kvv|a|tx_buf 9 14\nkv_duplex kvv|b kvv|rc0 kvv|pa -pll cdr\nsupply_voltages kvv|b|tx_buf 9 14\n")},
      {"rk18", write("rk18", "design rk18 -part RK-S1\nrw_refclk rk18|rc\nrw_txpll rk18|pll rk18|rc\n"
                             "foreach c {c0 c1 c2 c3 c4 c5 c6 c7} { rw_duplex rk18|$c rk18|rc rk18|pll }\n")},
      {"tv_duplex", std::string(HSSI_SOURCE_DIR) + "/examples/tv_duplex.hssi"},
  };
  for (const auto& [name, path] : designs) {
    SCOPED_TRACE(name);
    const RUN run = run_fit(path);
    EXPECT_EQ(run.status, 0) << run.output;
    MODEL model(run, nullptr);
    EXPECT_EQ(model.solve(), "placed") << model.clusters() << " clusters, " << model.variables() << " variables";
  }
}

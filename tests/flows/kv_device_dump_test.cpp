// The KOLVANEV device step through hssi-fit: the placer-device dump of a KV-S<N> part read against
// the part's device-database dump. Every enabled leaf block has one location with its merge
// resources, every strip the same leaf locations, channel indexes 0 to 5 per strip, one
// reference-clock block and one dedicated reference-clock resource per strip.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct BLOCK {
  int element = 0;
  std::string name;
  long parent = -1;
  bool disabled = false;
};

struct LOCATION {
  std::string type;
  std::string name;
  long payload = -1;
  std::vector<int> children;
  std::map<std::string, int> resources;  // by name, how many
};

struct DUMPS {
  int status = -1;
  std::string output;
  std::map<int, std::string> element_names;
  std::set<int> composite;
  std::map<long, BLOCK> blocks;
  std::vector<int> strips_in_order;
  std::map<int, LOCATION> locations;  // by id
  std::map<std::string, int> channel_index;
  int refclk_blocks = -1;
  int rx_pin_pads = -1;
};

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

long hex(const std::string& text) { return text == "-" ? -1 : std::stol(text, nullptr, 16); }

DUMPS run(const std::string& part) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("kv_device_dump_" + part);
  fs::create_directories(dir);
  const std::string command = std::string("'") + HSSI_FIT + "' --part " + part + " --db-dir '" + (dir / "db").string() + "' --dump-device '" +
                              (dir / "device.txt").string() + "' --dump-device-db '" + (dir / "db.txt").string() + "' > '" +
                              (dir / "out.txt").string() + "' 2>&1";
  const int raw = std::system(command.c_str());
  DUMPS d;
  d.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  d.output = read(dir / "out.txt");

  std::istringstream db(read(dir / "db.txt"));
  for (std::string line; std::getline(db, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "element") {
      int e = 0;
      std::string name, flag;
      words >> e >> name >> flag;
      d.element_names[e] = name;
      if (flag == "bool:5=1") d.composite.insert(e);
    } else if (kind == "block") {
      std::string gid, at, where, parent_word, parent, state;
      BLOCK b;
      words >> gid >> b.element >> b.name >> at >> where >> parent_word >> parent >> state;
      b.parent = hex(parent);
      b.disabled = state == "disabled";
      d.blocks[hex(gid)] = b;
      if (b.element == 706) d.strips_in_order.push_back(static_cast<int>(hex(gid)));
    }
  }

  std::istringstream device(read(dir / "device.txt"));
  LOCATION* current = nullptr;
  bool in_indexes = false;
  for (std::string line; std::getline(device, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "location") {
      LOCATION l;
      std::string id, payload;
      words >> l.type >> l.name >> id >> payload;
      l.payload = hex(payload.substr(payload.find('=') + 1));
      current = &d.locations[std::stoi(id.substr(3))];
      *current = l;
    } else if (kind == "child" && current != nullptr) {
      int id = 0;
      words >> id;
      current->children.push_back(id);
    } else if (kind == "resource" && current != nullptr) {
      std::string resource_kind, name;
      words >> resource_kind >> name;
      ++current->resources[name];
    } else if (line == "channel indexes:") {
      in_indexes = true;
    } else if (in_indexes && line.rfind("  ", 0) == 0) {
      std::string name;
      int index = 0;
      std::istringstream(line) >> name >> index;
      d.channel_index[name] = index;
    } else if (line.rfind("reference-clock blocks: ", 0) == 0) {
      in_indexes = false;
      d.refclk_blocks = std::stoi(line.substr(24));
    } else if (line.rfind("RX-pin reference-clock pads: ", 0) == 0) {
      d.rx_pin_pads = std::stoi(line.substr(29));
    } else {
      current = nullptr;
    }
  }
  return d;
}

// The strip above a block, -1 outside every strip.
long strip_of(const DUMPS& d, long gid) {
  for (long g = gid; g != -1;) {
    const auto it = d.blocks.find(g);
    if (it == d.blocks.end()) return -1;
    if (it->second.element == 706) return g;
    g = it->second.parent;
  }
  return -1;
}

bool enabled_path(const DUMPS& d, long gid) {
  for (long g = gid; g != -1; g = d.blocks.at(g).parent) {
    if (d.blocks.at(g).disabled) return false;
  }
  return true;
}

// The leaf elements of the transceiver region and the merge-group elements among them.
const std::set<int> k_leaf_elements{1060, 1066, 1851, 1854, 1157, 1881, 1882, 1883, 1884, 1885, 1886, 1887, 1888, 1889, 1890, 1891, 1892, 1893,
                                    1895, 1896, 1897, 1898};
const std::set<int> k_merge_elements{1851, 1892, 1888, 1887, 1066, 1157, 1893};

class KvDeviceDump : public ::testing::TestWithParam<int> {};

TEST_P(KvDeviceDump, LeafLocationsResourcesIndexesAndReferenceClocks) {
  const int strips = GetParam();
  const DUMPS d = run("KV-S" + std::to_string(strips));
  ASSERT_EQ(d.status, 0) << d.output;
  EXPECT_EQ(d.output.find("not available"), std::string::npos) << d.output;
  ASSERT_EQ(static_cast<int>(d.strips_in_order.size()), strips);

  std::map<long, std::vector<const LOCATION*>> by_payload;
  for (const auto& [id, l] : d.locations) {
    if (l.payload != -1) by_payload[l.payload].push_back(&l);
  }

  // One location per enabled leaf block, of the block's element type, with the merge resources
  // of its element; the leaf locations of every strip, counted by type, alike.
  std::map<long, std::map<std::string, int>> per_strip;
  int leaves = 0;
  int hips = 0;
  for (const auto& [gid, b] : d.blocks) {
    if (k_leaf_elements.count(b.element) == 0 || d.composite.count(b.element) == 1) continue;
    const auto it = by_payload.find(gid);
    if (!enabled_path(d, gid)) {
      EXPECT_EQ(it, by_payload.end()) << b.name << " is disabled";
      continue;
    }
    ASSERT_NE(it, by_payload.end()) << b.name;
    ASSERT_EQ(it->second.size(), 1u) << b.name;
    const LOCATION& l = *it->second[0];
    ++leaves;
    EXPECT_EQ(l.type, d.element_names.at(b.element)) << b.name;
    const int merge = l.resources.count("MERGE_GROUP") == 1 ? l.resources.at("MERGE_GROUP") : 0;
    const int fxmm = l.resources.count("HSSI_FXMM_INTERFACE_GROUP") == 1 ? l.resources.at("HSSI_FXMM_INTERFACE_GROUP") : 0;
    EXPECT_EQ(merge, k_merge_elements.count(b.element) == 1 ? 1 : 0) << b.name;
    EXPECT_EQ(fxmm, b.element == 1066 ? 1 : 0) << b.name;
    if (b.element == 1854) {
      ++hips;
    } else if (const long strip = strip_of(d, gid); strip != -1) {
      ++per_strip[strip][l.type];
    }
  }
  EXPECT_EQ(hips, strips / 2);  // on every even strip with a strip above it
  ASSERT_EQ(static_cast<int>(per_strip.size()), strips);
  const std::map<std::string, int>& first = per_strip.begin()->second;
  for (const auto& [strip, counts] : per_strip) EXPECT_EQ(counts, first) << d.blocks.at(strip).name;
  // Six channels with one of each channel leaf, two triplets with a PLL aux block each, one PMA
  // aux block and the strip's FXMM interface beside the six of the channels.
  for (const auto& [type, count] : std::map<std::string, int>{{"CDR_PLL", 6},
                                                              {"HSSI_PMA_TX_CGB", 6},
                                                              {"HSSI_PMA_TX_SER", 6},
                                                              {"HSSI_PMA_CDR_REFCLK_SELECT_MUX", 6},
                                                              {"HSSI_PMA_RX_BUF", 6},
                                                              {"HSSI_8G_RX_PCS", 6},
                                                              {"HSSI_TX_PLD_PCS_INTERFACE", 6},
                                                              {"HSSI_PLL_AUX", 2},
                                                              {"HSSI_PMA_AUX", 1},
                                                              {"HSSI_FXMM_INTERFACE", 7}}) {
    EXPECT_EQ(first.count(type) == 1 ? first.at(type) : 0, count) << type;
  }
  EXPECT_GT(leaves, 60 * strips);

  // The strip of a channel cluster is the strip of the leaf blocks it holds.
  const auto cluster_strip = [&](const LOCATION& cluster) -> long {
    std::set<long> found;
    for (int child : cluster.children) {
      const LOCATION& c = d.locations.at(child);
      if (c.payload != -1 && d.blocks.count(c.payload) == 1) found.insert(strip_of(d, c.payload));
    }
    return found.size() == 1 ? *found.begin() : -2;
  };
  // Channel indexes 0 to 5 in every strip, once each, for the RX and for the TX clusters.
  for (const std::string type : {"HSSI_RX_CHANNEL_CLUSTER", "HSSI_TX_CHANNEL_CLUSTER"}) {
    std::map<long, std::multiset<int>> indexes;
    int clusters = 0;
    for (const auto& [id, l] : d.locations) {
      if (l.type != type) continue;
      ++clusters;
      const auto it = d.channel_index.find(l.name);
      ASSERT_NE(it, d.channel_index.end()) << l.name;
      const long strip = cluster_strip(l);
      ASSERT_GE(strip, 0) << l.name;
      indexes[strip].insert(it->second);
    }
    EXPECT_EQ(clusters, 6 * strips) << type;
    ASSERT_EQ(static_cast<int>(indexes.size()), strips) << type;
    for (const auto& [strip, seen] : indexes) EXPECT_EQ(seen, (std::multiset<int>{0, 1, 2, 3, 4, 5})) << type << " " << d.blocks.at(strip).name;
  }

  // One reference-clock block per strip (the divider in its first triplet), and the dedicated
  // reference-clock resource on exactly that divider.
  EXPECT_EQ(d.refclk_blocks, strips);
  std::map<long, int> dedicated;
  for (const auto& [id, l] : d.locations) {
    if (l.resources.count("HSSI_DEDICATED_REFCLK") == 0) continue;
    EXPECT_EQ(l.type, "HSSI_REFCLK_DIVIDER") << l.name;
    EXPECT_EQ(l.resources.at("HSSI_DEDICATED_REFCLK"), 1) << l.name;
    ASSERT_EQ(d.blocks.count(l.payload), 1u) << l.name;
    EXPECT_EQ(d.blocks.at(d.blocks.at(l.payload).parent).element, 827) << l.name;
    ++dedicated[strip_of(d, l.payload)];
  }
  EXPECT_EQ(static_cast<int>(dedicated.size()), strips);
  for (const auto& [strip, count] : dedicated) EXPECT_EQ(count, 1);
  // One pad of each channel's RX pins may serve as a reference clock.
  EXPECT_EQ(d.rx_pin_pads, 6 * strips);
}

INSTANTIATE_TEST_SUITE_P(Parts, KvDeviceDump, ::testing::Values(1, 2, 4), [](const ::testing::TestParamInfo<int>& info) {
  return "KV_S" + std::to_string(info.param);
});

}  // namespace

// The reconfiguration operation: traces the netlist's FXMM reconfiguration interfaces to their
// controllers (controller groups, one per channel-map memory), makes for every interface its cell
// group with the mapping cells whose memory words the controller needs, follows the atom merges
// of the placement step, and after placement writes the physical interface and channel numbers
// and the selector inputs into a copy of each controller's memory-initialisation file.
// One process-wide operation at most.
//
// Sources: hssi_reconfig_op.cpp (lifecycle, build, work, merge decisions),
// hssi_reconfig_op_discovery.cpp (controller groups, cell groups), hssi_reconfig_op_mapping.cpp
// (physical mapping, cell dumps), hssi_reconfig_op_memory.cpp (memory words, files, validation).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/base/mem.h"
#include "host/base/ztl_bool_vector.h"
#include "host/device/dev_element.h"
#include "host/fpp/fpp_symbol.h"
#include "host/netlist/cdb.h"

class CUT_MSGR;
class DEV_PAD_INFO;
class FPP_CELL;
class FPP_DESIGN;
class FPP_LOCATION;
class HDB_INSTANCE_NAME;
class HSSI_MODULE_SYMBOL_TABLE;
class HSSI_RECONFIG_CONTROLLER_GROUP;
class HSSI_RECONFIG_FXMM_CELL_GROUP;
class HSSI_RECONFIG_OP;
class MIO_FILE;
class PCC_ENV;
class PFLOW_ENV;
class PFLOW_NETLIST_UTILS;

// A map that iterates in insertion order and finds by key in O(1).
template <class K, class V>
class HSSI_RECONFIG_ORDERED_MAP {
 public:
  using ENTRY = std::pair<K, V>;
  V* find(const K& key) {
    const auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_entries[it->second].second;
  }
  const V* find(const K& key) const {
    const auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_entries[it->second].second;
  }
  // The value of `key`, made (default) at the end when missing.
  V& operator[](const K& key) {
    const auto [it, added] = m_index.emplace(key, m_entries.size());
    if (added) m_entries.emplace_back(key, V());
    return m_entries[it->second].second;
  }
  bool insert(const K& key, V value) {
    if (!m_index.emplace(key, m_entries.size()).second) return false;
    m_entries.emplace_back(key, std::move(value));
    return true;
  }
  void clear() {
    m_entries.clear();
    m_index.clear();
  }
  std::size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  typename std::vector<ENTRY>::iterator begin() { return m_entries.begin(); }
  typename std::vector<ENTRY>::iterator end() { return m_entries.end(); }
  typename std::vector<ENTRY>::const_iterator begin() const { return m_entries.begin(); }
  typename std::vector<ENTRY>::const_iterator end() const { return m_entries.end(); }

 private:
  std::vector<ENTRY> m_entries;
  std::unordered_map<K, std::size_t> m_index;
};

// Merge decisions of one atom kind: kept atom id -> removed atom ids, in the order reported.
using HSSI_RECONFIG_MERGE_DECISIONS = HSSI_RECONFIG_ORDERED_MAP<uint64_t, std::vector<uint64_t>>;
// Removed atom id -> its kept atom ids, in decision order.
using HSSI_RECONFIG_REMOVED_INDEX = std::unordered_map<uint64_t, std::vector<uint64_t>>;
HSSI_RECONFIG_REMOVED_INDEX hssi_reconfig_removed_index(const HSSI_RECONFIG_MERGE_DECISIONS& decisions);

enum HSSI_RECONFIG_FXMM_CELL_GROUP_TYPE : int {
  HSSI_RECONFIG_FXMM_CELL_GROUP_REGULAR = 0,
  HSSI_RECONFIG_FXMM_CELL_GROUP_CDR_TX_PLL = 1,
  HSSI_RECONFIG_FXMM_CELL_GROUP_LC_PLL = 2,
  HSSI_RECONFIG_FXMM_CELL_GROUP_ATT_TX = 3,
  HSSI_RECONFIG_FXMM_CELL_GROUP_ATT_RX = 4,
  HSSI_RECONFIG_FXMM_CELL_GROUP_INVALID = 5,
};
// "REGULAR RX/TX Channel", "CDR TX PLL", "LC PLL", "ATT TX", "ATT RX"; INVALID is an internal error.
const char* hssi_reconfig_fxmm_cell_group_type_text(HSSI_RECONFIG_FXMM_CELL_GROUP_TYPE type);
// The physical location index of the interfaces of a type whose index does not depend on the
// placement: LC PLL 3, ATT TX 4, ATT RX 5 (others are an internal error).
int hssi_reconfig_physical_location_index_of_type(HSSI_RECONFIG_FXMM_CELL_GROUP_TYPE type);

// Memory words ('0'/'1' texts of the word size, most significant bit first).
inline constexpr unsigned MEM_BITS_USED_FOR_CHANNEL_NUM = 3;
inline constexpr unsigned MEM_BITS_USED_FOR_CDR_REFCLK_INDEX = 5;
inline constexpr unsigned NUM_CDR_REFCLKS_SUPPORTED = 5;
inline constexpr unsigned MEM_BITS_USED_FOR_LC_REFCLK_INDEX = 5;
inline constexpr unsigned NUM_LC_REFCLKS_SUPPORTED = 5;
inline constexpr unsigned MEM_BITS_USED_FOR_CGB_INDEX = 4;
inline constexpr unsigned NUM_CGB_INPUTS_SUPPORTED = 5;
inline constexpr uint64_t HSSI_RECONFIG_PHYSICAL_LOCATION_TAG_MAX = 7;  // also the unused-interface channel
inline constexpr unsigned HSSI_RECONFIG_REQUIRED_WORD_SIZE = 32;

void hssi_reconfig_encode_location_word(unsigned word_size, uint64_t interface_id, uint64_t channel_id, std::string* word);
void hssi_reconfig_decode_location_word(unsigned word_size, const std::string& word, uint64_t* interface_id, uint64_t* channel_id);
void hssi_reconfig_append_index_bits(uint64_t index, unsigned bits, std::string* word);
void hssi_reconfig_pad_word(unsigned word_size, std::string* word);
std::string hssi_reconfig_ram_content_to_string(const ZTL_BOOL_VECTOR& content);

// Selector values to physical input indices (internal errors for values outside the tables).
uint64_t get_physical_index_num_for_cdr_refclk_sel_enum(int value);
uint64_t get_physical_index_num_for_lc_refclk_sel_enum(int value);
uint64_t get_physical_index_num_for_x1_clock_sel_enum(const CDB_ATOM_NODE* atom, int value);

// A mapping cell: the atoms it stands for and the memory word it writes.
class HSSI_RECONFIG_BASE_CELL {
 public:
  HSSI_RECONFIG_BASE_CELL() = default;
  virtual ~HSSI_RECONFIG_BASE_CELL() = default;
  HSSI_RECONFIG_BASE_CELL(const HSSI_RECONFIG_BASE_CELL&) = delete;
  HSSI_RECONFIG_BASE_CELL& operator=(const HSSI_RECONFIG_BASE_CELL&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  virtual uint64_t get_id() const = 0;
  virtual int get_logical_interface_id() const;
  virtual void init_symbols(const HSSI_MODULE_SYMBOL_TABLE* symbol_table);
  virtual void find_physical_mapping() = 0;
  virtual unsigned get_relative_index_in_mem_word_vec() const = 0;
  virtual void write_mem_word(std::vector<std::string>* mem_word_vec, unsigned word_size, bool* mem_is_updated) = 0;
  virtual void dump(std::ostream& out, bool regtest) const = 0;
  virtual bool validate() const;

  // The last `removed` of the atom list gives way to `kept`, appended at the end.
  void replace_atom_id(uint64_t removed, uint64_t kept);
  void add_atom_id(uint64_t id) { m_atom_id_vec.push_back(id); }
  const std::vector<uint64_t>& get_atom_ids() const { return m_atom_id_vec; }
  HSSI_RECONFIG_FXMM_CELL_GROUP* get_parent() const { return m_parent_fxmm_cell_group; }
  void set_parent(HSSI_RECONFIG_FXMM_CELL_GROUP* parent) { m_parent_fxmm_cell_group = parent; }

 protected:
  // The word's index in the memory's words (checked against its size).
  std::size_t word_index(const std::vector<std::string>* mem_word_vec) const;
  // Stores `word` at the cell's index, or-ing a change into `mem_is_updated`, with the debug line.
  void store_word(std::vector<std::string>* mem_word_vec, const std::string& word, bool* mem_is_updated, const char* what) const;

  std::vector<uint64_t> m_atom_id_vec;
  HSSI_RECONFIG_FXMM_CELL_GROUP* m_parent_fxmm_cell_group = nullptr;
  FPP_SYMBOL m_rx_channel_cluster, m_tx_channel_cluster, m_cdr_pll_mux_cluster, m_cdr_pll_channel_cluster, m_six_pack_cluster;
  FPP_SYMBOL m_rx_buf, m_tx_buf, m_tx_cgb, m_cdr_pll, m_io_pad;
};

class HSSI_RECONFIG_LOCATION_CELL : public HSSI_RECONFIG_BASE_CELL {
 public:
  HSSI_RECONFIG_LOCATION_CELL() : m_id(s_next_id++) {}
  uint64_t get_id() const override { return m_id; }
  void init_symbols(const HSSI_MODULE_SYMBOL_TABLE* symbol_table) override;
  void find_physical_mapping() override;
  unsigned get_relative_index_in_mem_word_vec() const override;
  void write_mem_word(std::vector<std::string>* mem_word_vec, unsigned word_size, bool* mem_is_updated) override;
  void dump(std::ostream& out, bool regtest) const override;
  bool validate() const override;
  // Decodes the interface's location word of the memory read at build.
  void read_physical_location(const std::vector<std::string>* mem_word_vec, unsigned word_size);

  uint64_t m_physical_interface_id = 0;
  uint64_t m_physical_channel_id = 0;

 private:
  // The HSSI channel id (modulo 3) of the first pad below `cluster`.
  uint64_t channel_index_of_pad_below(const FPP_LOCATION* cluster) const;
  static uint64_t s_next_id;
  uint64_t m_id;
};

// The three selector cells: a reference-clock select mux or a TX CGB, with the physical input
// behind each of its five logical inputs.
class HSSI_RECONFIG_CDR_REFCLK_CELL : public HSSI_RECONFIG_BASE_CELL {
 public:
  HSSI_RECONFIG_CDR_REFCLK_CELL() : m_id(s_next_id++) {}
  uint64_t get_id() const override { return m_id; }
  void init_symbols(const HSSI_MODULE_SYMBOL_TABLE*) override {}
  void find_physical_mapping() override;
  unsigned get_relative_index_in_mem_word_vec() const override;
  void write_mem_word(std::vector<std::string>* mem_word_vec, unsigned word_size, bool* mem_is_updated) override;
  void dump(std::ostream& out, bool regtest) const override;
  bool validate() const override { return true; }
  std::vector<uint64_t> m_physical_index_vec{0, 1, 2, 3, 4};

 private:
  static uint64_t s_next_id;
  uint64_t m_id;
};

class HSSI_RECONFIG_LC_REFCLK_CELL : public HSSI_RECONFIG_BASE_CELL {
 public:
  HSSI_RECONFIG_LC_REFCLK_CELL() : m_id(s_next_id++) {}
  uint64_t get_id() const override { return m_id; }
  void init_symbols(const HSSI_MODULE_SYMBOL_TABLE*) override {}
  void find_physical_mapping() override;
  unsigned get_relative_index_in_mem_word_vec() const override;
  void write_mem_word(std::vector<std::string>* mem_word_vec, unsigned word_size, bool* mem_is_updated) override;
  void dump(std::ostream& out, bool regtest) const override;
  bool validate() const override { return true; }
  std::vector<uint64_t> m_physical_index_vec{0, 1, 2, 3, 4};

 private:
  static uint64_t s_next_id;
  uint64_t m_id;
};

class HSSI_RECONFIG_CGB_CELL : public HSSI_RECONFIG_BASE_CELL {
 public:
  HSSI_RECONFIG_CGB_CELL() : m_id(s_next_id++) {}
  uint64_t get_id() const override { return m_id; }
  void init_symbols(const HSSI_MODULE_SYMBOL_TABLE*) override {}
  void find_physical_mapping() override;
  unsigned get_relative_index_in_mem_word_vec() const override;
  void write_mem_word(std::vector<std::string>* mem_word_vec, unsigned word_size, bool* mem_is_updated) override;
  void dump(std::ostream& out, bool regtest) const override;
  bool validate() const override { return true; }
  std::vector<uint64_t> m_physical_index_vec{0, 1, 2, 3, 4};

 private:
  static uint64_t s_next_id;
  uint64_t m_id;
};

// One logical interface of a controller: its FXMM interface atom, kind and mapping cells.
class HSSI_RECONFIG_FXMM_CELL_GROUP {
 public:
  HSSI_RECONFIG_FXMM_CELL_GROUP();
  virtual ~HSSI_RECONFIG_FXMM_CELL_GROUP();
  HSSI_RECONFIG_FXMM_CELL_GROUP(const HSSI_RECONFIG_FXMM_CELL_GROUP&) = delete;
  HSSI_RECONFIG_FXMM_CELL_GROUP& operator=(const HSSI_RECONFIG_FXMM_CELL_GROUP&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  void init_symbols(const HSSI_MODULE_SYMBOL_TABLE* symbol_table);
  bool validate() const;
  void dump(std::ostream& out, bool regtest) const;
  // Writes the location cell's physical channel id into parameter 452 of the interface's atoms.
  void set_group_channel_index();

  uint64_t get_id() const { return m_id; }
  uint64_t get_fxmm_atom_id() const { return m_fxmm_atom_id; }
  void set_fxmm_atom_id(uint64_t id) { m_fxmm_atom_id = id; }
  int get_logical_interface_id() const { return m_logical_interface_id; }
  void set_logical_interface_id(int id) { m_logical_interface_id = id; }
  HSSI_RECONFIG_FXMM_CELL_GROUP_TYPE get_type() const { return m_type; }
  void set_type(HSSI_RECONFIG_FXMM_CELL_GROUP_TYPE type) { m_type = type; }
  HSSI_RECONFIG_CONTROLLER_GROUP* get_parent() const { return m_parent_controller_group; }
  void set_parent(HSSI_RECONFIG_CONTROLLER_GROUP* parent) { m_parent_controller_group = parent; }
  std::size_t get_location_atom_count() const;
  uint64_t get_location_atom_id(std::size_t index) const;

  HSSI_RECONFIG_LOCATION_CELL* m_location_cell = nullptr;     // owned
  HSSI_RECONFIG_CDR_REFCLK_CELL* m_cdr_refclk_cell = nullptr;  // owned or null
  HSSI_RECONFIG_LC_REFCLK_CELL* m_lc_refclk_cell = nullptr;    // owned or null
  HSSI_RECONFIG_CGB_CELL* m_cgb_cell = nullptr;                // owned or null

 private:
  static uint64_t s_next_id;
  uint64_t m_id;
  uint64_t m_fxmm_atom_id = 0;
  int m_logical_interface_id = -1;
  HSSI_RECONFIG_CONTROLLER_GROUP* m_parent_controller_group = nullptr;
  HSSI_RECONFIG_FXMM_CELL_GROUP_TYPE m_type = HSSI_RECONFIG_FXMM_CELL_GROUP_INVALID;
  FPP_SYMBOL m_tx_cgb;
};

// A controller's channel-map memory: its RAM slices and memory-initialisation file.
class HSSI_RECONFIG_RAM_CELL {
 public:
  HSSI_RECONFIG_RAM_CELL();
  virtual ~HSSI_RECONFIG_RAM_CELL();
  HSSI_RECONFIG_RAM_CELL(const HSSI_RECONFIG_RAM_CELL&) = delete;
  HSSI_RECONFIG_RAM_CELL& operator=(const HSSI_RECONFIG_RAM_CELL&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  void add_ram_atom(uint64_t atom_id);
  bool validate(CUT_MSGR* msgr) const;
  void dump(std::ostream& out, bool regtest) const;
  void get_first_ram_atom(std::string* name, CDB_ATOM_NODE** atom) const;
  // Build: checks the slices against the file and makes the copy under the database directory.
  bool prepare_mem_file(unsigned copy_number);
  // Posts the controller's error and answers false when a slice reads another file than the
  // memory's.
  bool check_slice_files() const;
  // After a write: the slices take the file's new content.
  bool update_ram_content(bool* contents_modified_in_violation_of_zic, bool mem_is_updated);

  uint64_t get_id() const { return m_id; }
  const std::set<uint64_t>& get_atom_ids() const { return m_atom_ids; }
  std::size_t size() const { return m_atom_ids.size(); }
  MIO_FILE* get_mem_file() const { return m_mem_file.get(); }
  std::vector<std::string>* get_mem_word_vec() { return &m_mem_word_vec; }
  bool uses_reconfig_map_file() const { return m_uses_reconfig_map_file; }
  unsigned get_word_size() const { return m_word_size; }
  void set_word_size(unsigned w) { m_word_size = w; }
  HSSI_RECONFIG_CONTROLLER_GROUP* get_owner() const { return m_owner; }
  void set_owner(HSSI_RECONFIG_CONTROLLER_GROUP* owner) { m_owner = owner; }

 private:
  static uint64_t s_next_id;
  std::set<uint64_t> m_atom_ids;
  std::unique_ptr<MIO_FILE> m_mem_file;
  bool m_uses_reconfig_map_file = false;
  std::vector<std::string> m_mem_word_vec;
  unsigned m_word_size = 0;
  uint64_t m_id;
  HSSI_RECONFIG_CONTROLLER_GROUP* m_owner = nullptr;
};

// The FXMM interfaces that share one reconfiguration controller (one channel-map memory).
class HSSI_RECONFIG_CONTROLLER_GROUP {
 public:
  HSSI_RECONFIG_CONTROLLER_GROUP();
  virtual ~HSSI_RECONFIG_CONTROLLER_GROUP();
  HSSI_RECONFIG_CONTROLLER_GROUP(const HSSI_RECONFIG_CONTROLLER_GROUP&) = delete;
  HSSI_RECONFIG_CONTROLLER_GROUP& operator=(const HSSI_RECONFIG_CONTROLLER_GROUP&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  // Process-wide: 0 for the first group made, one more for each later one.
  uint64_t get_id() const { return m_id; }
  HSSI_RECONFIG_RAM_CELL* get_ram_cell() const { return m_ram_cell; }
  void set_ram_cell(HSSI_RECONFIG_RAM_CELL* cell);  // takes it
  // The interface cell groups by logical interface id (insertion order).
  HSSI_RECONFIG_ORDERED_MAP<int64_t, HSSI_RECONFIG_FXMM_CELL_GROUP*>& cell_groups() { return m_fxmm_cell_groups; }
  const HSSI_RECONFIG_ORDERED_MAP<int64_t, HSSI_RECONFIG_FXMM_CELL_GROUP*>& cell_groups() const { return m_fxmm_cell_groups; }
  bool add_fxmm_cell_group(HSSI_RECONFIG_FXMM_CELL_GROUP* cell_group, CUT_MSGR* msgr);

  bool validate(CUT_MSGR* msgr) const;
  void dump(std::ostream& out, bool regtest) const;
  bool read_mem_words();
  void read_physical_locations();
  void write_unused_channel_info(unsigned word_size, std::vector<std::string>* mem_word_vec);
  bool write_mappings(CUT_MSGR* msgr);
  void map_physical_locations(const std::vector<std::pair<uint64_t, const std::vector<uint64_t>*>>& fxmm_decisions);
  void apply_tx_pll_merge_decisions(const HSSI_RECONFIG_MERGE_DECISIONS& decisions, const HSSI_RECONFIG_REMOVED_INDEX* index = nullptr);
  void apply_cdr_refclk_merge_decisions(const HSSI_RECONFIG_MERGE_DECISIONS& decisions, const HSSI_RECONFIG_REMOVED_INDEX* index = nullptr);
  void apply_lc_refclk_merge_decisions(const HSSI_RECONFIG_MERGE_DECISIONS& decisions, const HSSI_RECONFIG_REMOVED_INDEX* index = nullptr);
  void apply_cgb_merge_decisions(const HSSI_RECONFIG_MERGE_DECISIONS& decisions, const HSSI_RECONFIG_REMOVED_INDEX* index = nullptr);

  bool m_mem_is_updated = false;
  bool m_unused_channel_info_written = false;
  std::vector<HSSI_RECONFIG_BASE_CELL*> m_cdr_refclk_cell_vec;  // not owned
  std::vector<HSSI_RECONFIG_BASE_CELL*> m_lc_refclk_cell_vec;
  std::vector<HSSI_RECONFIG_BASE_CELL*> m_cgb_cell_vec;

 private:
  static uint64_t s_next_id;
  uint64_t m_id;
  HSSI_RECONFIG_RAM_CELL* m_ram_cell = nullptr;  // owned
  HSSI_RECONFIG_ORDERED_MAP<int64_t, HSSI_RECONFIG_FXMM_CELL_GROUP*> m_fxmm_cell_groups;  // owned
};

// Turns logical numbers into physical ones after placement, one kind of cell each.
class HSSI_RECONFIG_MAPPER {
 public:
  virtual ~HSSI_RECONFIG_MAPPER() = default;
  MEM_TRACKED_CLASS_OPERATORS
  // Applies the merge decisions of the mapper's kind, then maps every controller group.
  virtual bool map() = 0;
  virtual void map_controller_groups() = 0;
  // Runs after the mapping (nothing in the four mappers).
  virtual void finish() {}
};

class HSSI_RECONFIG_LOCATION_MAPPER : public HSSI_RECONFIG_MAPPER {
 public:
  HSSI_RECONFIG_LOCATION_MAPPER();
  bool map() override;
  void map_controller_groups() override;
  void apply_tx_pll_merge_decisions();

 private:
  FPP_SYMBOL m_rx_channel_cluster, m_cdr_pll_mux_cluster;
};
class HSSI_RECONFIG_CDR_REFCLK_MAPPER : public HSSI_RECONFIG_MAPPER {
 public:
  bool map() override;
  void map_controller_groups() override;
  void apply_merge_decisions();

 private:
  FPP_SYMBOL m_unused_a, m_unused_b;
};
class HSSI_RECONFIG_LC_REFCLK_MAPPER : public HSSI_RECONFIG_MAPPER {
 public:
  bool map() override;
  void map_controller_groups() override;
  void apply_merge_decisions();
};
class HSSI_RECONFIG_CGB_MAPPER : public HSSI_RECONFIG_MAPPER {
 public:
  bool map() override;
  void map_controller_groups() override;
  void apply_merge_decisions();
};

class HSSI_RECONFIG_OP {
 public:
  // The process-wide operation, or null; makes nothing.
  static HSSI_RECONFIG_OP* get_op();
  // Makes the process-wide operation unless one exists, with the installed maker when there is one.
  static void create();
  // Test seam: the maker that create() uses from now on (null: the operation itself), so that a
  // test can give the design step and the post-placement pass an operation with scripted answers.
  using MAKER = HSSI_RECONFIG_OP* (*)();
  static void set_maker(MAKER maker);
  // Deletes the process-wide operation; an internal error when there is none.
  static void destroy();

  HSSI_RECONFIG_OP();
  virtual ~HSSI_RECONFIG_OP();
  HSSI_RECONFIG_OP(const HSSI_RECONFIG_OP&) = delete;
  HSSI_RECONFIG_OP& operator=(const HSSI_RECONFIG_OP&) = delete;
  MEM_TRACKED_CLASS_OPERATORS

  // Reads the netlist's interfaces and controllers into groups and validates them.
  virtual bool build();
  // The group that holds the FXMM interface atom, or null.
  HSSI_RECONFIG_CONTROLLER_GROUP* find_controller_group_of_fxmm_atom(uint64_t atom_id) const;
  // Runs the mappers and writes every group's memory words; true when there was nothing to do.
  virtual bool work();
  // A merge of the placement step kept `kept` and removed `removed` (with the instance name the
  // removed atom had, or null).
  void update_merge_decisions(uint64_t kept, uint64_t removed, HDB_INSTANCE_NAME* removed_name);
  void clear();

  // Discovery (hssi_reconfig_op_discovery.cpp).
  bool collect_controller_groups(CUT_MSGR* msgr);
  bool trace_logical_interface_number(CDB_ATOM_NODE* fxmm_atom, int* logical_if_number, HSSI_RECONFIG_RAM_CELL* map_ram_cell);
  bool trace_port_bit(CDB_ATOM_NODE* fxmm_atom, int* logical_if_number, bool want_number, HSSI_RECONFIG_RAM_CELL* map_ram_cell,
                      DB_INPUT_PORT_TYPE port, int index);
  int get_logical_interface_number_from_ff(const CDB_ATOM_NODE* atom);
  bool is_channel_map_ram(const CDB_ATOM_NODE* ram_atom);
  HSSI_RECONFIG_CONTROLLER_GROUP* find_controller_group_of_ram_cell(const HSSI_RECONFIG_RAM_CELL* ram_cell, bool* ok);
  bool check_logical_interface_numbers(int known, int found, const CDB_ATOM_NODE* fxmm_atom);
  void register_fxmm_atom(uint64_t atom_id, HSSI_RECONFIG_CONTROLLER_GROUP* group);
  bool create_cells_for_fxmm_atom(CDB_ATOM_NODE* fxmm_atom, int logical_if_number, HSSI_RECONFIG_CONTROLLER_GROUP* group, CUT_MSGR* msgr);
  bool create_fxmm_cell_group(const std::vector<FPP_CELL*>& dest_cells, CDB_ATOM_NODE* fxmm_atom, int logical_id,
                              HSSI_RECONFIG_FXMM_CELL_GROUP** out);
  bool is_cdr_pll_used_as_tx_pll(const FPP_CELL* cdr_pll_cell) const;

  // Memories (hssi_reconfig_op_memory.cpp).
  static bool read_mif_file(MIO_FILE* mem_file);
  static bool test_mif_file(MIO_FILE* mem_file);
  static bool write_mif_file(MIO_FILE* mem_file);
  bool prepare_mem_files();
  bool write_mem_files();
  void dump_after_work();
  bool validate_reconfig_structures(CUT_MSGR* msgr) const;
  void dump(std::ostream& out, bool regtest) const;
  // Whether the name is a copy's: "reconfig_map_<n>.<ext>" directly in the database directory (the
  // folder by resolved path, the last component as written, so a link there is not followed).
  static bool is_reconfig_map_name(const std::string& file_name);
  // Whether the file is a copy this system made: a regular file at a copy's name that the host's
  // writer wrote. A user's file at such a name is not.
  static bool is_reconfig_map_file(const std::string& file_name);
  // Whether a copy may be written at the name: a copy's name where nothing is, a link (replaced)
  // or a copy this system made.
  static bool may_write_reconfig_map(const std::string& file_name);

  // Merge decisions (hssi_reconfig_op.cpp).
  void add_fake_fxmm_merge_decisions();
  void print_fxmm_merge_decisions() const;
  void delete_merge_decisions();

  // What the Parts of the operation share.
  PFLOW_NETLIST_UTILS* get_netlist_utils() const { return m_netlist_utils; }
  FPP_DESIGN* get_fpp_design() const;
  DEV_PAD_INFO* get_pad_info() const { return m_pad_info; }
  const HSSI_MODULE_SYMBOL_TABLE* get_symbol_table() const { return m_symbol_table; }
  CDB_ATOM_NODE* atom_of(uint64_t id) const;
  std::string atom_name(uint64_t id) const;
  std::vector<HSSI_RECONFIG_CONTROLLER_GROUP*>* get_controller_group_vec() const { return m_controller_group_vec.get(); }
  unsigned get_step_size_in_mem_vec() const { return m_step_size; }
  unsigned get_location_relative_index() const { return m_location_relative_index; }
  bool fake_physical_locations() const { return m_fake_physical_locations; }
  bool fake_physical_interfaces() const { return m_fake_physical_interfaces; }
  bool strict_mode() const { return m_strict_mode; }
  bool has_work() const { return m_has_work; }
  DEV_FAMILY_ENUM base_family() const { return m_base_family; }
  HSSI_RECONFIG_MERGE_DECISIONS* fxmm_merge_decisions() const { return m_fxmm_merge_decisions_hash.get(); }
  HSSI_RECONFIG_MERGE_DECISIONS* tx_pll_merge_decisions() const { return m_tx_pll_merge_decisions_hash.get(); }
  HSSI_RECONFIG_MERGE_DECISIONS* cdr_refclk_merge_decisions() const { return m_cdr_refclk_select_mux_merge_decisions_hash.get(); }
  HSSI_RECONFIG_MERGE_DECISIONS* lc_refclk_merge_decisions() const { return m_lc_refclk_select_mux_merge_decisions_hash.get(); }
  HSSI_RECONFIG_MERGE_DECISIONS* cgb_merge_decisions() const { return m_cgb_merge_decisions_hash.get(); }
  // The kept atom of the first CGB decision that removed `removed` and whose kept atom exists, or null.
  CDB_ATOM_NODE* kept_cgb_atom_of(uint64_t removed);
  // The placement symbols of the operation's table (element symbols by element).
  FPP_SYMBOL symbol(DEV_ELEMENT_ENUM element) const;

  // Process-wide state, for tests: the run counter and the once-per-process flags.
  static unsigned get_run_counter() { return s_run_counter; }
  static void reset_process_state_for_test();

 private:
  bool init_context();
  void init_symbols();
  void create_mappers();
  void create_merge_decision_hashes();
  void collect_cdr_refclk_cells();
  void collect_lc_refclk_cells();
  void collect_cgb_cells();
  // Records (kept, removed) in a table of kept atom -> removed atoms.
  static void record(HSSI_RECONFIG_MERGE_DECISIONS* table, uint64_t kept, uint64_t removed);
  // Trace of one input bit (recursive).
  bool trace_logical_interface_number_r(std::unordered_set<uint64_t>* visited, std::vector<const CDB_ATOM_NODE*>* path,
                                        const CDB_ATOM_NODE* node, int* logical_if_number, bool want_number,
                                        HSSI_RECONFIG_RAM_CELL* map_ram_cell, DB_INPUT_PORT_TYPE port, int index,
                                        const CDB_ATOM_NODE* fxmm_atom, int rec_depth, int ff_rec_depth);
  void dump_trace_path(const std::vector<const CDB_ATOM_NODE*>& path, int rec_depth, int ff_rec_depth, const CDB_ATOM_NODE* fxmm_atom,
                       DB_INPUT_PORT_TYPE port, int index, const CDB_ATOM_NODE* ram_atom) const;
  void discard_group(HSSI_RECONFIG_CONTROLLER_GROUP* group);

  static HSSI_RECONFIG_OP* s_reconfig_op;
  static MAKER s_maker;
  static unsigned s_run_counter;
  static bool s_log_attempted;
  static bool s_missing_controllers_reported;

  PFLOW_ENV* m_flow_env;
  DEV_FAMILY_ENUM m_base_family;
  PFLOW_NETLIST_UTILS* m_netlist_utils = nullptr;
  PCC_ENV* m_fpp_env = nullptr;
  DEV_PAD_INFO* m_pad_info = nullptr;
  bool m_debug_dump = false;
  bool m_fpp_debug_dump = false;
  bool m_regtest_dump = false;
  bool m_deep_debug = false;
  bool m_fake_physical_locations = false;
  bool m_fake_physical_interfaces = false;
  bool m_strict_mode = false;
  bool m_has_work = false;
  std::unordered_map<uint64_t, HSSI_RECONFIG_CONTROLLER_GROUP*> m_fxmm_atom_id_to_controller_group_hash;
  std::unique_ptr<HSSI_RECONFIG_MERGE_DECISIONS> m_fxmm_merge_decisions_hash;
  std::unique_ptr<HSSI_RECONFIG_MERGE_DECISIONS> m_tx_pll_merge_decisions_hash;
  std::unique_ptr<HSSI_RECONFIG_MERGE_DECISIONS> m_cdr_refclk_select_mux_merge_decisions_hash;
  std::unique_ptr<HSSI_RECONFIG_MERGE_DECISIONS> m_lc_refclk_select_mux_merge_decisions_hash;
  std::unique_ptr<HSSI_RECONFIG_MERGE_DECISIONS> m_cgb_merge_decisions_hash;
  // Symbols: the four cluster symbols by name, then the nine element symbols.
  FPP_SYMBOL m_rx_channel_cluster, m_tx_channel_cluster, m_cdr_pll_mux_cluster, m_six_pack_cluster;
  std::unordered_map<int, FPP_SYMBOL> m_element_symbols;
  const HSSI_MODULE_SYMBOL_TABLE* m_symbol_table;
  std::unique_ptr<std::vector<HSSI_RECONFIG_CONTROLLER_GROUP*>> m_controller_group_vec;  // groups owned
  std::vector<HSSI_RECONFIG_MAPPER*> m_mappers;  // owned
  unsigned m_step_size;
  unsigned m_location_relative_index;
  unsigned m_copy_counter = 0;
  // Indexes: the controller group of each channel-map RAM atom, and the names the trace reads.
  std::unordered_map<uint64_t, HSSI_RECONFIG_CONTROLLER_GROUP*> m_ram_atom_to_group;
  std::unordered_map<uint64_t, int> m_ff_number_cache;
  std::unordered_map<uint64_t, bool> m_channel_map_ram_cache;
  // The kept atom of each removed CGB (first decision in list order), made on first use.
  std::unique_ptr<HSSI_RECONFIG_REMOVED_INDEX> m_removed_cgb_index;
};

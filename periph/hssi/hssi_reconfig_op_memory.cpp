// The controllers' memory words and memory-initialisation files: word encoding, the copies under
// the database directory, the words written after placement and the RAM contents reloaded; the
// checks of a controller's memory and the operation's debug dump.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "host/assign/hdb.h"
#include "host/base/cfg.h"
#include "host/base/fio.h"
#include "host/msg/msg.h"
#include "host/netlist/amm_manager.h"
#include "host/netlist/cdb_ram.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_atom_dumper.h"
#include "host/netlist/mio_file.h"
#include "host/pcc/pflow_env.h"
#include "host/pcc/pflow_netlist_utils.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_msgs.h"
#include "periph/hssi/hssi_reconfig_op.h"
#include "periph/hssi/hssi_utils.h"

// Keeps three things in step for each reconfiguration controller: its memory file, the words held
// for it in its RAM cell, and the RAM slices that load from that file. prepare_mem_files gives
// controllers their own copies first; write_mappings later edits the held words, writes them to
// the copy and has update_ram_content reload the slices from it. Words are texts of '0' and '1',
// highest bit first, and a word's place follows from the logical interface id, a step size and an
// offset for its kind. Cells take step size and offsets from HSSI_RECONFIG_OP::get_op(), so the
// operation must exist before they are read or written.
#define HSSI_SOURCE "periph/hssi/hssi_reconfig_op_memory"

namespace {

constexpr const char* k_reconfig_map_prefix = "reconfig_map_";

// Gives the binary digits without leading zeros, so 6 becomes "110"; callers pad to their field
// width. Zero is answered first because the loop would leave an empty text for it.
std::string binary_text(uint64_t value) {
  if (value == 0) return "0";
  std::string out;
  for (; value != 0; value >>= 1) out.insert(out.begin(), (value & 1) != 0 ? '1' : '0');
  return out;
}

// The inverse of binary_text, which also accepts leading zeros: "0110" gives 6. A character other
// than '1' counts as 0, so malformed text is not reported here.
uint64_t binary_value(const std::string& text) {
  uint64_t value = 0;
  for (char c : text) value = (value << 1) | (c == '1' ? 1u : 0u);
  return value;
}

// The option is looked up on the first call only; later changes to it have no effect. A negative
// setting falls back to the default, since the result is used as an unsigned offset into the word
// vector. The caller owns the cache and the flag, one pair for each kind of word.
unsigned cached_relative_index(const char* option, int default_value, unsigned* cache, bool* read) {
  if (!*read) {
    const int value = cfg_get_int_value(option, default_value);
    *cache = value >= 0 ? static_cast<unsigned>(value) : static_cast<unsigned>(default_value);
    *read = true;
  }
  return *cache;
}

// The extension a copy takes: the file's own when it is a short plain word, else "mif".
std::string copy_extension(const std::string& file_name) {
  // "ram.hex" gives "hex", while "ram", "ram.my-ext" and an extension of more than eight
  // characters all give "mif". is_reconfig_map_name relies on the same rule to recognise the names
  // of copies.
  const std::string ext = std::filesystem::path(file_name).extension().string();
  const std::string word = ext.empty() ? std::string() : ext.substr(1);
  bool plain = !word.empty() && word.size() <= 8;
  for (char c : word) plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  return plain ? word : "mif";
}

// Brings different spellings of one path to a single text, so that paths can be compared and used
// as map keys. The weak form is needed because a copy's name is tested before the file exists. If
// the file system reports an error, the merely resolved path is used instead.
std::string canonical(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(mio_resolve_path(path), ec);
  return ec ? mio_resolve_path(path) : p.string();
}

std::string db_directory() { return canonical(gen_get_db_dir_path().get_directory()); }

// A RAM slice of the operation's netlist and the file it names, as the host loads it.
CDB_ATOM_NODE* ram_slice(uint64_t id, CDB_RECONFIG_INFO* info) {
  // The caller passes an empty info that is replaced here by one built from the file name stored
  // on the atom itself. A slice that is unknown, is not a RAM or does not use that file trips an
  // assertion, so callers get a usable atom back.
  CDB_ATOM_NODE* atom = HSSI_RECONFIG_OP::get_op()->atom_of(id);
  HSSI_ASSERT(atom != 0);
  HSSI_ASSERT(atom->is_ram());
  std::string file;
  cga_current_interface()->get_string_data(atom, CGA_STRING_RAM_MIF_FILE, &file);
  *info = CDB_RECONFIG_INFO(file, gen_get_project_dir_path(), nullptr);
  HSSI_ASSERT(info->get_uses_this_mif_file(atom) == CDB_RECONFIG_INFO::NODE_USES_MIF);
  return atom;
}

// Whether the atom-modification manager lets the RAM's content change (kind 23).
bool content_may_change(const CDB_ATOM_NODE* atom) {
  // Without a manager nothing restricts the content. The answer never blocks a change in this
  // code: it selects debug text and, in update_ram_content, sets the flag that leads to a message
  // for the user.
  const AMM_ATOM_MOD_MANAGER* amm = PFLOW_ENV::get()->amm();
  return amm == nullptr || amm->can_modify(atom, 23);
}

}  // namespace

// Words

void hssi_reconfig_encode_location_word(unsigned word_size, uint64_t interface_id, uint64_t channel_id, std::string* word_str) {
  // Builds the word as interface field followed by channel field, each padded with zeros on the
  // left. If the channel field were 3 bits wide in an 8-bit word, interface 2 and channel 5 would
  // give "00010" and "101", so "00010101". An id too large for its field trips an assertion rather
  // than spilling into its neighbour.
  HSSI_ASSERT(word_str != 0);
  // The comparison comes before the subtraction because both values are unsigned: a word narrower
  // than the channel field would otherwise wrap to a huge width and pass the next check.
  const unsigned bits_available_for_interface_id = word_size > MEM_BITS_USED_FOR_CHANNEL_NUM ? word_size - MEM_BITS_USED_FOR_CHANNEL_NUM : 0;
  HSSI_ASSERT(bits_available_for_interface_id > 0);
  std::string interface_field = binary_text(interface_id);
  const std::size_t interface_id_str_size = interface_field.size();
  HSSI_ASSERT(interface_id_str_size <= bits_available_for_interface_id);
  interface_field.insert(0, bits_available_for_interface_id - interface_id_str_size, '0');
  const HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  // While locations are faked the channel is stored one higher, so channel 5 is written as 6.
  // Decoding does not take the 1 off again, and a caller that needs an exact channel field must
  // allow for it. The word can also be encoded when no operation exists; nothing is added then.
  std::string channel_field = binary_text(channel_id + (op != nullptr && op->fake_physical_locations() ? 1 : 0));
  const std::size_t channel_id_str_size = channel_field.size();
  const std::size_t bits_available_for_channel_id = MEM_BITS_USED_FOR_CHANNEL_NUM;
  HSSI_ASSERT(channel_id_str_size <= bits_available_for_channel_id);
  channel_field.insert(0, bits_available_for_channel_id - channel_id_str_size, '0');
  *word_str = interface_field + channel_field;
  HSSI_ASSERT(word_str->size() == word_size);
}

// Splits the word at a fixed distance from its right end: the last MEM_BITS_USED_FOR_CHANNEL_NUM
// characters are the channel, everything before them the interface. The text must be exactly
// word_size long, or the split would fall in the wrong place.
void hssi_reconfig_decode_location_word(unsigned word_size, const std::string& word_str, uint64_t* interface_id, uint64_t* channel_id) {
  HSSI_ASSERT(interface_id != 0);
  HSSI_ASSERT(channel_id != 0);
  HSSI_ASSERT(word_size > MEM_BITS_USED_FOR_CHANNEL_NUM);
  HSSI_ASSERT(word_size == word_str.size());
  *channel_id = binary_value(word_str.substr(word_size - MEM_BITS_USED_FOR_CHANNEL_NUM));
  *interface_id = binary_value(word_str.substr(0, word_size - MEM_BITS_USED_FOR_CHANNEL_NUM));
}

// Puts the new field in front of what the word already holds, so the first index appended ends up
// in the lowest bits. With 3 bits for each index, appending 1 and then 2 gives "001" and then
// "010001".
void hssi_reconfig_append_index_bits(uint64_t index, unsigned mem_bits_used_for_index, std::string* word) {
  HSSI_ASSERT(word != 0);
  std::string field = binary_text(index);
  const std::size_t physical_index_str_size = field.size();
  HSSI_ASSERT(physical_index_str_size <= mem_bits_used_for_index);
  field.insert(0, mem_bits_used_for_index - physical_index_str_size, '0');
  *word = field + *word;
}

// Zeros go in at the front, the high end, so that fields already placed keep their bit positions.
// A word that is already too long trips the assertion, which also keeps the unsigned subtraction
// from wrapping.
void hssi_reconfig_pad_word(unsigned word_size, std::string* word) {
  HSSI_ASSERT(word != 0);
  const std::size_t current_str_size = word->size();
  HSSI_ASSERT(current_str_size <= word_size);
  word->insert(0, word_size - current_str_size, '0');
}

std::string hssi_reconfig_ram_content_to_string(const ZTL_BOOL_VECTOR& content) {
  std::string out;
  out.reserve(content.size());
  // Counts down so that the highest bit comes first, as in the memory words; bit 0 is the last
  // character. The index runs from size to 1 and is lowered inside the call, because an unsigned
  // counter could not end a loop by going below zero.
  for (uint32_t i = content.size(); i > 0; --i) out += content.test(i - 1) ? '1' : '0';
  return out;
}

// Cell words

std::size_t HSSI_RECONFIG_BASE_CELL::word_index(const std::vector<std::string>* mem_word_vec) const {
  // Each logical interface owns a block of step-size words, and the kind of cell picks the word
  // within the block. With a step of 4 and a relative index of 1, interface 2 uses word 2 * 4 + 1
  // = 9. The vector must already hold the memory's words, since a position past its end trips the
  // assertion.
  HSSI_ASSERT(mem_word_vec != 0);
  const HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  const std::size_t index_into_mem_word_vec =
      get_relative_index_in_mem_word_vec() + static_cast<std::size_t>(get_logical_interface_id()) * op->get_step_size_in_mem_vec();
  HSSI_ASSERT(index_into_mem_word_vec < mem_word_vec->size());
  return index_into_mem_word_vec;
}

// The flag is only ever raised here, never cleared, so one flag can gather the changes of many
// cells. A word stored again with the same text leaves it as it was.
void HSSI_RECONFIG_BASE_CELL::store_word(std::vector<std::string>* mem_word_vec, const std::string& word, bool* mem_is_updated,
                                         const char* what) const {
  const std::size_t index = word_index(mem_word_vec);
  std::string& old = (*mem_word_vec)[index];
  *mem_is_updated = *mem_is_updated || old != word;
  // Must run before the assignment below: old refers to the vector's own entry, so the previous
  // word is lost once the new one is stored.
  hssi_debug_printf("HSSI_RECONFIG_OP: Reconfig op %s %s for logical interface: %d (previous word was %s) (at mem_file line: %d)\n", what,
                    word.c_str(), get_logical_interface_id(), old.c_str(), static_cast<int>(index));
  old = word;
}

// Unlike the other kinds, this offset is held by the operation, because read_physical_location and
// write_unused_channel_info need the same value when they walk the location words.
unsigned HSSI_RECONFIG_LOCATION_CELL::get_relative_index_in_mem_word_vec() const {
  return HSSI_RECONFIG_OP::get_op()->get_location_relative_index();
}

unsigned HSSI_RECONFIG_CDR_REFCLK_CELL::get_relative_index_in_mem_word_vec() const {
  // The static pair is shared by all cells of this class, so the option is read once for the whole
  // process. An offset is expected to be smaller than the step size, otherwise the word falls into
  // the block of a later interface.
  static unsigned index = 0;
  static bool read = false;
  return cached_relative_index("ftv_hssi_reconfig_mem_file_cdr_refclk_map_relative_index", 1, &index, &read);
}

// The default offset is 1, the same as for the CDR refclk map. If an interface had both kinds of
// cell, the order of the writes in write_mappings would decide which map stays in the word.
unsigned HSSI_RECONFIG_LC_REFCLK_CELL::get_relative_index_in_mem_word_vec() const {
  static unsigned index = 0;
  static bool read = false;
  return cached_relative_index("ftv_hssi_reconfig_mem_file_lc_refclk_map_relative_index", 1, &index, &read);
}

unsigned HSSI_RECONFIG_CGB_CELL::get_relative_index_in_mem_word_vec() const {
  static unsigned index = 0;
  static bool read = false;
  return cached_relative_index("ftv_hssi_reconfig_mem_file_cgb_map_relative_index", 2, &index, &read);
}

// Both ids must have been settled before this call, as they are encoded as they stand.
// read_physical_location fills the same two members from an existing memory, so reading and then
// writing without faked locations reproduces the word.
void HSSI_RECONFIG_LOCATION_CELL::write_mem_word(std::vector<std::string>* mem_word_vec, unsigned word_size, bool* mem_is_updated) {
  HSSI_ASSERT(mem_word_vec != 0);
  HSSI_ASSERT(word_size > MEM_BITS_USED_FOR_CHANNEL_NUM);
  std::string word;
  hssi_reconfig_encode_location_word(word_size, m_physical_interface_id, m_physical_channel_id, &word);
  store_word(mem_word_vec, word, mem_is_updated, "set word");
}

namespace {
// Packs the indices with the first one in the lowest bits and fills the rest with zeros. For
// indices 1 and 2, 3 bits each and an 8-bit word, the result is "00010001". The number of indices
// is not checked on its own; too many of them trip the length check in the padding.
std::string index_word(const std::vector<uint64_t>& indices, unsigned bits, unsigned word_size) {
  std::string word;
  for (uint64_t index : indices) hssi_reconfig_append_index_bits(index, bits, &word);
  hssi_reconfig_pad_word(word_size, &word);
  return word;
}
}  // namespace

void HSSI_RECONFIG_CDR_REFCLK_CELL::write_mem_word(std::vector<std::string>* mem_word_vec, unsigned word_size, bool* mem_is_updated) {
  HSSI_ASSERT(mem_word_vec != 0);
  // The word must be strictly wider than the full set of supported indices, so even a complete map
  // leaves at least one zero bit at the top.
  HSSI_ASSERT(word_size > (MEM_BITS_USED_FOR_CDR_REFCLK_INDEX * NUM_CDR_REFCLKS_SUPPORTED));
  store_word(mem_word_vec, index_word(m_physical_index_vec, MEM_BITS_USED_FOR_CDR_REFCLK_INDEX, word_size), mem_is_updated,
             "set CDR_REFCLK word");
}

void HSSI_RECONFIG_LC_REFCLK_CELL::write_mem_word(std::vector<std::string>* mem_word_vec, unsigned word_size, bool* mem_is_updated) {
  HSSI_ASSERT(mem_word_vec != 0);
  HSSI_ASSERT(word_size > (MEM_BITS_USED_FOR_LC_REFCLK_INDEX * NUM_LC_REFCLKS_SUPPORTED));
  store_word(mem_word_vec, index_word(m_physical_index_vec, MEM_BITS_USED_FOR_LC_REFCLK_INDEX, word_size), mem_is_updated,
             "set LC_REFCLK word");
}

void HSSI_RECONFIG_CGB_CELL::write_mem_word(std::vector<std::string>* mem_word_vec, unsigned word_size, bool* mem_is_updated) {
  HSSI_ASSERT(mem_word_vec != 0);
  HSSI_ASSERT(word_size > (MEM_BITS_USED_FOR_CGB_INDEX * NUM_CGB_INPUTS_SUPPORTED));
  store_word(mem_word_vec, index_word(m_physical_index_vec, MEM_BITS_USED_FOR_CGB_INDEX, word_size), mem_is_updated, "set CGB word");
}

// Takes the location found in the memory into the cell's two physical ids. When the word cannot be
// used, the ids keep their previous values and the caller gets no sign of it except the debug
// text.
void HSSI_RECONFIG_LOCATION_CELL::read_physical_location(const std::vector<std::string>* mem_word_vec, unsigned word_size) {
  HSSI_ASSERT(mem_word_vec != 0);
  const HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  const std::size_t index =
      op->get_location_relative_index() + static_cast<std::size_t>(get_logical_interface_id()) * op->get_step_size_in_mem_vec();
  // A memory too short for the interface, or of another word size, is reported by the
  // controller's check as out of date; nothing is decoded from it.
  if (index < mem_word_vec->size() && word_size == HSSI_RECONFIG_REQUIRED_WORD_SIZE) {
    hssi_debug_printf("HSSI_RECONFIG_OP: logical interface: %d, word: %s\n", get_logical_interface_id(), (*mem_word_vec)[index].c_str());
    hssi_reconfig_decode_location_word(word_size, (*mem_word_vec)[index], &m_physical_interface_id, &m_physical_channel_id);
    hssi_debug_printf(
        "HSSI_RECONFIG_OP: Reconfig fxmm cell group (id: %d) has logical interface id: %d, physical interface id: %d, physical channel id: %d \n",
        static_cast<int>(m_parent_fxmm_cell_group->get_id()), get_logical_interface_id(), static_cast<int>(m_physical_interface_id),
        static_cast<int>(m_physical_channel_id));
  } else {
    hssi_debug_printf("HSSI_RECONFIG_OP: invalid mem_word vec size!! Expecting error later in flow!\n");
  }
}

// Controller groups

bool HSSI_RECONFIG_CONTROLLER_GROUP::read_mem_words() {
  MIO_FILE* mem_file = m_ram_cell->get_mem_file();
  const bool ok = HSSI_RECONFIG_OP::read_mif_file(mem_file);
  HSSI_ASSERT(mem_file->get_data_words(this->m_ram_cell->get_mem_word_vec()));
  m_ram_cell->set_word_size(mem_file->get_word_size());
  return ok;
}

void HSSI_RECONFIG_CONTROLLER_GROUP::read_physical_locations() {
  const std::vector<std::string>* mem_word_vec = m_ram_cell->get_mem_word_vec();
  for (auto& [id, cell_group] : m_fxmm_cell_groups) {
    HSSI_ASSERT(cell_group != 0);
    cell_group->m_location_cell->read_physical_location(mem_word_vec, m_ram_cell->get_word_size());
  }
}

// Goes through the location word of each interface block and marks those that have no cell group
// in this controller. The interface bits are kept as found and only the channel field is replaced.
// Since words are decoded without a size check of its own, word_size must match the length of the
// stored texts.
void HSSI_RECONFIG_CONTROLLER_GROUP::write_unused_channel_info(unsigned word_size, std::vector<std::string>* mem_word_vec) {
  HSSI_ASSERT(mem_word_vec != 0);
  hssi_debug_printf("HSSI_RECONFIG_OP: Writing unused channel info for controller group: %d\n", static_cast<int>(m_id));
  const HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  const unsigned step = op->get_step_size_in_mem_vec();
  for (std::size_t i = op->get_location_relative_index(); i < mem_word_vec->size(); i += step) {
    // Dividing by the step turns a word position back into an interface number: with a step of 4
    // and a relative index of 0, word 8 belongs to interface 2. This holds as long as the relative
    // index is below the step.
    if (m_fxmm_cell_groups.find(static_cast<int64_t>(i / step)) != nullptr) continue;
    uint64_t interface_id = 0, channel_id = 0;
    hssi_reconfig_decode_location_word(word_size, (*mem_word_vec)[i], &interface_id, &channel_id);
    std::string word;
    // The channel field of an unused interface is all ones, also while locations are faked.
    hssi_reconfig_encode_location_word(word_size, interface_id,
                                       HSSI_RECONFIG_PHYSICAL_LOCATION_TAG_MAX - (op->fake_physical_locations() ? 1 : 0), &word);
    m_mem_is_updated = m_mem_is_updated || word != (*mem_word_vec)[i];
    (*mem_word_vec)[i] = word;
    hssi_debug_printf("HSSI_RECONFIG_OP: Writing unused channel info for controller group: %d, word: %d (previous physical channel id was: %d)\n",
                      static_cast<int>(m_id), static_cast<int>(i), static_cast<int>(channel_id));
  }
}

// Brings the placement result into the words, then the file, then the RAM slices, in that order.
// The words edited are those the RAM cell already holds; the file is read again to make it usable
// and to learn its word size. Returns false as soon as the file cannot be read or written, leaving
// the slices' content as it was.
bool HSSI_RECONFIG_CONTROLLER_GROUP::write_mappings(CUT_MSGR* msgr) {
  hssi_debug_printf("HSSI_RECONFIG_OP: Writing mappings for controller group: %d\n", static_cast<int>(m_id));
  MIO_FILE* mem_file = m_ram_cell->get_mem_file();
  if (!HSSI_RECONFIG_OP::read_mif_file(mem_file)) return false;
  const unsigned word_size = mem_file->get_word_size();
  std::vector<std::string>* mem_word_vec = m_ram_cell->get_mem_word_vec();
  HSSI_ASSERT(mem_word_vec != 0);
  for (auto& [id, cell_group] : m_fxmm_cell_groups) {
    HSSI_ASSERT(cell_group != 0);
    cell_group->m_location_cell->write_mem_word(mem_word_vec, word_size, &m_mem_is_updated);
  }
  // The unused interfaces are marked in every run, also in a copy of an earlier run, so that an
  // interface no longer used does not keep the channel it had then.
  if (!m_unused_channel_info_written) {
    // Done once for each controller group, after the used interfaces have their words. A repeated
    // call of write_mappings skips it, as the set of cell groups is what decides which interfaces
    // are unused.
    write_unused_channel_info(word_size, mem_word_vec);
    m_unused_channel_info_written = true;
  }
  // The three kinds share the write interface of the base class, so they are handled in one loop.
  // Later vectors win if two cells are configured to the same word.
  for (const std::vector<HSSI_RECONFIG_BASE_CELL*>* cells : {&m_cdr_refclk_cell_vec, &m_lc_refclk_cell_vec, &m_cgb_cell_vec}) {
    for (HSSI_RECONFIG_BASE_CELL* cell : *cells) {
      HSSI_ASSERT(cell != 0);
      cell->write_mem_word(mem_word_vec, word_size, &m_mem_is_updated);
    }
  }
  HSSI_ASSERT(mem_file->set_data_words(*mem_word_vec));
  bool zic_violated = false;
  // The order in this condition matters: the slices load their content from the file, so it must
  // have been written first. When the write fails the reload is not attempted.
  if (HSSI_RECONFIG_OP::write_mif_file(mem_file) && m_ram_cell->update_ram_content(&zic_violated, m_mem_is_updated)) {
    // An overridden constraint does not fail the step. The new content stays in place, and the
    // message only tells the user which RAM was affected.
    if (zic_violated && msgr != nullptr) {
      std::string name;
      CDB_ATOM_NODE* ram_atom = nullptr;
      m_ram_cell->get_first_ram_atom(&name, &ram_atom);
      msgr->add(hssi_make_msg_reconfig_zic_violated_for_post_fit_ram_msg(name));
    }
    return true;
  }
  return false;
}

// Files

bool HSSI_RECONFIG_OP::read_mif_file(MIO_FILE* mem_file) {
  if (mem_file == nullptr) hssi_internal_error("mem_file cannot be NULL", HSSI_SOURCE, __LINE__);
  if (mem_file->can_proceed_with_read() && mem_file->read_file(0, 0)) return true;
  hssi_debug_printf("HSSI_RECONFIG_OP: cannot read %s: %s\n", mem_file->get_file_name().c_str(), mem_file->last_error().c_str());
  MSG_POST* msg = hssi_make_msg_reconfig_cannot_read_mif_file(mem_file->get_file_name());
  if (!mem_file->last_error().empty()) msg->add_msg(hssi_make_msg_reconfig_mif_file_problem(mem_file->last_error()));
  msg->post();
  delete msg;
  return false;
}

// The same test as read_mif_file without a message to the user, for callers to whom an unreadable
// file is an acceptable answer.
bool HSSI_RECONFIG_OP::test_mif_file(MIO_FILE* mem_file) {
  if (mem_file == nullptr) hssi_internal_error("mem_file cannot be NULL", HSSI_SOURCE, __LINE__);
  if (mem_file->can_proceed_with_read() && mem_file->read_file(0, 0)) return true;
  hssi_debug_printf("HSSI_RECONFIG_OP::test_mif_file failed for file: %s\n", mem_file->get_file_name().c_str());
  return false;
}

bool HSSI_RECONFIG_OP::write_mif_file(MIO_FILE* mem_file) {
  if (mem_file == nullptr) hssi_internal_error("mem_file cannot be NULL", HSSI_SOURCE, __LINE__);
  // Only a copy this system makes or made is ever written: the user's own file is never changed,
  // also when it lies in the database directory under a copy's name.
  const bool own = may_write_reconfig_map(mem_file->get_file_name());
  // Ownership is tested first, and a file that fails it is never handed to the writer. A failure
  // of any of the three parts is reported to the user in the same way.
  const bool success = own && mem_file->can_proceed_with_write() && mem_file->write_file();
  if (success) {
    // The host keeps RAM content cached by file. Without dropping the entry, the reload in
    // update_ram_content could return the words from before this write.
    cdb_clean_cached_ram_content(mio_resolve_path(mem_file->get_file_name()));
  } else {
    hssi_debug_printf("HSSI_RECONFIG_OP: cannot write %s: %s\n", mem_file->get_file_name().c_str(),
                      own ? mem_file->last_error().c_str() : "it is not a copy of this system under the database directory");
    MSG_POST* msg = hssi_make_msg_reconfig_cannot_write_mif_file(mem_file->get_file_name());
    msg->post();
    delete msg;
  }
  return success;
}

// Judges the name alone, whether or not such a file exists: it must lie directly in the database
// directory and consist of the prefix, at least one digit, a dot and an extension that
// copy_extension would keep. "reconfig_map_12.mif" passes; "reconfig_map_.mif",
// "reconfig_map_1a.mif" and "reconfig_map_12" do not.
bool HSSI_RECONFIG_OP::is_reconfig_map_name(const std::string& file_name) {
  if (file_name.empty()) return false;
  const std::filesystem::path path(mio_resolve_path(file_name));
  const std::string base = path.filename().string();
  if (canonical(path.parent_path().string()) != db_directory() || base.rfind(k_reconfig_map_prefix, 0) != 0) return false;
  const std::size_t dot = base.find('.');
  const std::size_t prefix = std::char_traits<char>::length(k_reconfig_map_prefix);
  if (dot == std::string::npos || dot == prefix) return false;
  for (std::size_t i = prefix; i < dot; ++i) {
    if (base[i] < '0' || base[i] > '9') return false;
  }
  // Compares everything after the first dot with the extension a copy would get. For
  // "reconfig_map_1.a.mif" these are "a.mif" and "mif", so a name with a second dot is refused, as
  // is one with an overlong extension.
  return copy_extension(base) == base.substr(dot + 1);
}

// Goes beyond the name: the file must be a regular one, readable and carry the fitter's mark. The
// status is taken without following links, so a link to a real copy does not count as one.
bool HSSI_RECONFIG_OP::is_reconfig_map_file(const std::string& file_name) {
  if (!is_reconfig_map_name(file_name)) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(mio_resolve_path(file_name), ec))) return false;
  MIO_FILE file(true);
  file.set_file_name(file_name);
  return file.can_proceed_with_read() && file.read_file(0, 0) && file.written_by_fitter();
}

// A fitting name may be written when nothing exists there, when the entry is a link, or when the
// file is already a copy of this system. A regular file without the fitter's mark is left alone,
// and prepare_mem_files then moves on to the next number.
bool HSSI_RECONFIG_OP::may_write_reconfig_map(const std::string& file_name) {
  if (!is_reconfig_map_name(file_name)) return false;
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::symlink_status(mio_resolve_path(file_name), ec);
  return !std::filesystem::exists(status) || std::filesystem::is_symlink(status) || is_reconfig_map_file(file_name);
}

// Must run before write_mem_files, which can only write to copies. Stops at the first controller
// whose memory cannot be prepared and returns false; controllers handled before it keep their new
// files.
bool HSSI_RECONFIG_OP::prepare_mem_files() {
  bool ok = true;
  // Copies take numbers that no memory of the netlist names yet, so that no two controllers, and
  // no memory of an earlier copy still in use, share a file. The files in use are counted once and
  // kept up to date as each controller takes its copy.
  std::unordered_map<std::string, unsigned> in_use;
  // Canonical paths serve as keys, so two controllers that spell the same file differently are
  // still counted as sharing it.
  auto mem_file_of = [](HSSI_RECONFIG_CONTROLLER_GROUP* g) { return canonical(g->get_ram_cell()->get_mem_file()->get_file_name()); };
  for (HSSI_RECONFIG_CONTROLLER_GROUP* g : *m_controller_group_vec) ++in_use[mem_file_of(g)];
  const std::string db_dir = gen_get_db_dir_path().get_directory();
  for (HSSI_RECONFIG_CONTROLLER_GROUP* controller_group : *m_controller_group_vec) {
    if (!ok) break;
    HSSI_ASSERT(controller_group != 0);
    const std::string own = mem_file_of(controller_group);
    auto used_by_another = [&](const std::string& file) {
      auto it = in_use.find(file);
      // A controller's own file is counted once for itself, so only a count of 2 or more means
      // that someone else uses it too. For a different file a count of 1 is already enough.
      return it != in_use.end() && it->second > (file == own ? 1u : 0u);
    };
    // Nor a file that is one of the run's outputs.
    const std::string ext = copy_extension(controller_group->get_ram_cell()->get_mem_file()->get_file_name());
    // Reads the counter at each call, so the loop below tests a new name after every increment.
    // prepare_mem_file builds its name from the same prefix, number and extension, and the two
    // must stay alike or the name tested would not be the one written.
    auto copy_name = [&] { return k_reconfig_map_prefix + std::to_string(m_copy_counter) + "." + ext; };
    // Nor a user's file that lies there under a copy's name.
    while (used_by_another(canonical(db_dir + "/" + copy_name())) || fio_db_name_is_claimed(copy_name()) ||
           !may_write_reconfig_map(db_dir + "/" + copy_name())) {
      ++m_copy_counter;
    }
    ok = controller_group->get_ram_cell()->prepare_mem_file(m_copy_counter);
    // The number is given up even if no copy was made, for example because the memory was out of
    // date or already a copy. Gaps in the numbering are therefore normal.
    ++m_copy_counter;
    const std::string now = mem_file_of(controller_group);
    // Moves this controller's count from the old file to the new one. An entry that drops to zero
    // is removed, so that its name becomes free for the controllers that follow.
    if (now != own) {
      if (--in_use[own] == 0) in_use.erase(own);
      ++in_use[now];
    }
  }
  if (m_debug_dump && m_flow_env->chip_db_entry() != nullptr) {
    CUT_ATOM_DUMPER dumper(m_flow_env->chip_db_entry());
    dumper.dump_current_atom_netlist("ftv_hssi_reconfig_after_mem_file_updates.nld", true);
  }
  return ok;
}

// Groups are written one after another and the first failure ends the loop, without undoing files
// already written. The collected messages are posted in either case, so notes about earlier
// controllers are not lost.
bool HSSI_RECONFIG_OP::write_mem_files() {
  CUT_MSGR msgr;
  bool ok = true;
  for (HSSI_RECONFIG_CONTROLLER_GROUP* controller_group : *m_controller_group_vec) {
    HSSI_ASSERT(controller_group != 0);
    ok = controller_group->write_mappings(&msgr);
    if (!ok) break;
  }
  msgr.post();
  return ok;
}

void HSSI_RECONFIG_OP::dump_after_work() {
  if (!m_debug_dump) return;
  std::ostringstream out;
  dump(out, m_regtest_dump);
  // The run counter in the name keeps the dumps of several runs in one process apart.
  fio_write_debug_file("ftv_hssi_reconfig_op_dump_after_work_" + std::to_string(s_run_counter) + ".dmp", out.str());
  if (m_flow_env->chip_db_entry() != nullptr) {
    CUT_ATOM_DUMPER dumper(m_flow_env->chip_db_entry());
    dumper.dump_current_atom_netlist("ftv_hssi_reconfig_after_work.nld", true);
  }
}

// RAM cells

bool HSSI_RECONFIG_RAM_CELL::check_slice_files() const {
  // Every slice must read the memory's file (its first slice's): a slice of another file would
  // be checked against, and then given, words that are not its own.
  const HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  const std::string file = m_mem_file->get_file_name();
  for (uint64_t id : m_atom_ids) {
    const CDB_ATOM_NODE* atom = op->atom_of(id);
    HSSI_ASSERT(atom != 0);
    std::string slice_file;
    cga_current_interface()->get_string_data(atom, CGA_STRING_RAM_MIF_FILE, &slice_file);
    // Paths are compared after resolving, so a relative and a full spelling of one file are
    // accepted. The first slice that differs is reported and ends the check.
    if (mio_resolve_path(slice_file) == mio_resolve_path(file)) continue;
    std::string name;
    CDB_ATOM_NODE* first = nullptr;
    get_first_ram_atom(&name, &first);
    MSG_POST* msg = hssi_make_msg_reconfig_ram_slices_read_different_mif_files(name, file, slice_file, op->atom_name(id));
    msg->post();
    delete msg;
    return false;
  }
  return true;
}

// Checks that the slices agree with the memory file and then moves the cell to a numbered copy.
// True does not always mean that a copy was made: an out-of-date memory and a file that is already
// a copy also return true, with the file name unchanged. On false an error has been posted.
bool HSSI_RECONFIG_RAM_CELL::prepare_mem_file(unsigned copy_number) {
  if (!check_slice_files()) return false;
  if (!HSSI_RECONFIG_OP::read_mif_file(m_mem_file.get())) return false;
  HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  // A memory of another word size, or too short for the controller's interfaces, is out of date:
  // the controller's check reports it, and nothing is checked or copied for it.
  int64_t largest = 0;
  // Without an owner, or with no cell groups, largest stays 0 and room for one interface is still
  // required. With interface ids up to 2 and a step of 4, the memory must have at least (2 + 1) *
  // 4 = 12 words.
  if (m_owner != nullptr) {
    for (const auto& [id, cell_group] : m_owner->cell_groups()) largest = std::max<int64_t>(largest, cell_group->get_logical_interface_id());
  }
  if (m_mem_file->get_word_size() != HSSI_RECONFIG_REQUIRED_WORD_SIZE ||
      m_mem_file->get_number_of_words() < static_cast<std::size_t>(largest + 1) * op->get_step_size_in_mem_vec()) {
    hssi_debug_printf("HSSI_RECONFIG_OP: Not copying the out-of-date mem file %s\n", m_mem_file->get_file_name().c_str());
    return true;
  }
  bool result = true;
  // The slices are checked against the file without taking its content: a slice that differs
  // keeps what it holds and is reported.
  for (uint64_t id : m_atom_ids) {
    CDB_RECONFIG_INFO ci("", FIO_PATH(), nullptr);
    const CDB_ATOM_NODE* atom = ram_slice(id, &ci);
    ZTL_BOOL_VECTOR original_content;
    // A slice whose bit lies beyond the file's words has no content to compare.
    if (!CUT_RAM_UTIL::get_content(atom, &original_content)) continue;
    std::string error;
    ZTL_BOOL_VECTOR new_ram_content;
    // Reads one bit position across all words of the file, the column this slice should hold.
    // Nothing is stored on the atom, unlike the loading done in update_ram_content.
    if (!CUT_RAM_UTIL::column_of(ci.get_path(), CUT_RAM_UTIL::get_first_bit_number(atom), &new_ram_content, &error)) {
      // The slice's bit lies beyond the file's words: the word-size check reports the controller.
      continue;
    }
    // Sizes are compared first, so contents of different length count as different even if one
    // merely extends the other. Two empty contents count as equal.
    if (original_content.size() == new_ram_content.size() &&
        (original_content.size() == 0 || hssi_reconfig_ram_content_to_string(original_content) == hssi_reconfig_ram_content_to_string(new_ram_content))) {
      continue;
    }
    if (!content_may_change(atom)) {
      hssi_debug_printf("HSSI_RECONFIG_OP: RAM cell (id: %d) (RAM slice atom id: %d) -- ZIC constrainted: \n", static_cast<int>(m_id),
                        static_cast<int>(id));
    }
    hssi_debug_printf("HSSI_RECONFIG_OP: --> netlist RAM_CONTENT = %s\n", hssi_reconfig_ram_content_to_string(original_content).c_str());
    hssi_debug_printf("HSSI_RECONFIG_OP: -->     mif RAM_CONTENT = %s\n", hssi_reconfig_ram_content_to_string(new_ram_content).c_str());
    MSG_POST* msg = hssi_make_msg_reconfig_error_ram_mif_inconsistent(atom->get_instance_name()->get_short_hpath(), m_mem_file->get_file_name());
    msg->post();
    delete msg;
    // The loop goes on after a mismatch so that each differing slice gets its own message; the
    // failure is returned once all have been looked at.
    result = false;
  }
  if (!result) return false;
  const unsigned word_size = m_mem_file->get_word_size();
  const unsigned number_of_words = m_mem_file->get_number_of_words();
  std::vector<std::string> mem_word_vec;
  HSSI_ASSERT(this->m_mem_file->get_data_words(&mem_word_vec));
  // A copy from an earlier run is used in place and not copied again. This comes after the slice
  // check, so even such a file must agree with the netlist.
  if (HSSI_RECONFIG_OP::is_reconfig_map_file(m_mem_file->get_file_name())) {
    hssi_debug_printf("HSSI_RECONFIG_OP: Skipping mem file update for %s\n", m_mem_file->get_file_name().c_str());
    m_uses_reconfig_map_file = true;
    return true;
  }
  // The old name is kept for two reasons: it supplies the extension of the copy, and it is put
  // back if the copy cannot be written.
  const std::string old_name = m_mem_file->get_file_name();
  const std::string new_name = canonical(gen_get_db_dir_path().get_directory()) + "/" + k_reconfig_map_prefix + std::to_string(copy_number) + "." +
                               copy_extension(old_name);
  hssi_debug_printf("HSSI_RECONFIG_OP: Duplicating to mem file: %s to %s\n", old_name.c_str(), new_name.c_str());
  std::error_code ec;
  if (std::filesystem::exists(new_name, ec)) hssi_debug_printf("HSSI_RECONFIG_OP: Overwriting existing file %s\n", new_name.c_str());
  // The copy is written in MIF form with decimal addresses and binary words, whatever form the
  // source had. Its name still carries the source's extension, so "ram.hex" with number 3 becomes
  // "reconfig_map_3.hex".
  m_mem_file->set_file_type(MIO_FILE_TYPE_MIF);
  m_mem_file->set_file_name(new_name);
  m_mem_file->set_number_of_words(number_of_words);
  m_mem_file->set_word_size(word_size);
  m_mem_file->set_address_radix(MIO_RADIX_DEC);
  m_mem_file->set_memory_radix(MIO_RADIX_BIN);
  HSSI_ASSERT(m_mem_file->set_data_words(mem_word_vec));
  if (!HSSI_RECONFIG_OP::write_mif_file(m_mem_file.get())) {
    // The slices still name the old file at this point, so the memory file object must go back to
    // it as well. The atoms are changed only after the copy exists on disk.
    m_mem_file->set_file_name(old_name);
    return false;
  }
  for (uint64_t id : m_atom_ids) {
    CDB_ATOM_NODE* atom = op->atom_of(id);
    HSSI_ASSERT(atom != 0);
    HSSI_ASSERT(atom->is_ram());
    const bool ok = cga_current_interface()->set_string_data(atom, CGA_STRING_RAM_MIF_FILE, new_name);
    HSSI_ASSERT(ok);
    // The file name is stored a second time in the slice information of the data outputs of ports
    // A and B. Both places must name the copy, or different readers of the netlist would see
    // different files. The information is fetched into a local object and must be set again to
    // take effect.
    for (CDB_ATOM_OTERM* oterm : atom->get_oterms()) {
      if (oterm == nullptr || (!oterm->is_used_as(CDB_RAM_PORT_A_DATA_OUT) && !oterm->is_used_as(CDB_RAM_PORT_B_DATA_OUT))) continue;
      CDB_RAM_SLICE_INFO info = CUT_RAM_UTIL::get_slice_info(oterm);
      info.set_mif_filename(new_name);
      CUT_RAM_UTIL::set_slice_info(oterm, info);
    }
  }
  return true;
}

// Loads each slice from the file just written and compares its content before and after. Load
// problems trip assertions, so the result is true whenever the function returns; what the caller
// learns is in the flag, which is set if at least one slice changed against its constraint.
bool HSSI_RECONFIG_RAM_CELL::update_ram_content(bool* contents_modified_in_violation_of_zic, bool mem_is_updated) {
  HSSI_ASSERT(contents_modified_in_violation_of_zic != 0);
  *contents_modified_in_violation_of_zic = false;
  bool ram_content_is_updated = false;
  for (uint64_t id : m_atom_ids) {
    CDB_RECONFIG_INFO ci("", FIO_PATH(), nullptr);
    CDB_ATOM_NODE* atom = ram_slice(id, &ci);
    const DB_OUTPUT_PORT_TYPE ram_content_view_port = CUT_RAM_UTIL::get_content_view(atom);
    HSSI_ASSERT(ram_content_view_port != CDB_RAM_PORT_INVALID);
    hssi_debug_printf("HSSI_RECONFIG_OP: RAM cell (id: %d), has RAM atom (atom id: %d) has MIF port: %s\n", static_cast<int>(m_id),
                      static_cast<int>(id), std::to_string(ram_content_view_port).c_str());
    ZTL_BOOL_VECTOR old_content;
    // Has to be fetched before load_content, which replaces the content on the same atom.
    const bool original_content_ok = CUT_RAM_UTIL::get_content(atom, &old_content);
    HSSI_ASSERT(original_content_ok);
    std::string error;
    const bool ok = ci.load_content(atom, &error);
    HSSI_ASSERT(ok);
    ZTL_BOOL_VECTOR new_content;
    const bool new_ram_content_ok = CUT_RAM_UTIL::get_content(atom, &new_content);
    HSSI_ASSERT(new_ram_content_ok);
    const std::string old_text = hssi_reconfig_ram_content_to_string(old_content);
    const std::string new_text = hssi_reconfig_ram_content_to_string(new_content);
    if (old_text == new_text) {
      hssi_debug_printf("HSSI_RECONFIG_OP: RAM cell (id: %d) (RAM slice atom id: %d) unchanged: \n", static_cast<int>(m_id), static_cast<int>(id));
    } else {
      if (content_may_change(atom)) {
        hssi_debug_printf("HSSI_RECONFIG_OP: RAM cell (id: %d) (RAM slice atom id: %d) UPDATED: \n", static_cast<int>(m_id), static_cast<int>(id));
      } else {
        *contents_modified_in_violation_of_zic = true;
        hssi_debug_printf("HSSI_RECONFIG_OP: RAM cell (id: %d) (RAM slice atom id: %d) UPDATED -- ZIC constraints overridden: \n",
                          static_cast<int>(m_id), static_cast<int>(id));
      }
      ram_content_is_updated = true;
    }
    hssi_debug_printf("HSSI_RECONFIG_OP: --> old RAM_CONTENT = %s\n", old_text.c_str());
    hssi_debug_printf("HSSI_RECONFIG_OP: --> new RAM_CONTENT = %s\n", new_text.c_str());
  }
  // Words beyond the slices (bit columns no slice holds) may change without a slice changing.
  HSSI_ASSERT(!ram_content_is_updated || mem_is_updated);
  return true;
}

// Supplies the atom whose name stands for the whole memory in messages. A RAM cell without atoms
// trips the assertion.
void HSSI_RECONFIG_RAM_CELL::get_first_ram_atom(std::string* name, CDB_ATOM_NODE** atom) const {
  HSSI_ASSERT(name != 0);
  HSSI_ASSERT(atom != 0);
  const auto iter = m_atom_ids.begin();
  HSSI_ASSERT(iter != this->m_atom_ids.end());
  const HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  CDB_ATOM_NODE* ram_atom = op->atom_of(*iter);
  HSSI_ASSERT(ram_atom != 0);
  *atom = ram_atom;
  *name = op->atom_name(*iter);
}

// Validation

bool HSSI_RECONFIG_OP::validate_reconfig_structures(CUT_MSGR* msgr) const {
  // Without work there are no structures to check. Otherwise the first controller that fails ends
  // the check, so a run reports the problems of one controller at a time.
  if (!m_has_work) return true;
  for (const HSSI_RECONFIG_CONTROLLER_GROUP* controller_group : *m_controller_group_vec) {
    HSSI_ASSERT(controller_group != 0);
    if (!controller_group->validate(msgr)) return false;
  }
  return true;
}

// Checks the word size first, then the cell groups, then the number of words, and stops at the
// first problem. Passing no messenger suppresses the out-of-date messages but not the error for an
// unreadable file, which read_mif_file posts by itself.
bool HSSI_RECONFIG_CONTROLLER_GROUP::validate(CUT_MSGR* msgr) const {
  const HSSI_RECONFIG_RAM_CELL* ram_cell = m_ram_cell;
  HSSI_ASSERT(ram_cell != 0);
  bool ok = ram_cell->validate(msgr);
  int64_t largest = 0;
  for (const auto& [id, fxmm_cell_group] : m_fxmm_cell_groups) {
    if (!ok) break;
    HSSI_ASSERT(fxmm_cell_group != 0);
    ok = fxmm_cell_group->validate();
    if (ok) largest = std::max<int64_t>(largest, fxmm_cell_group->get_logical_interface_id());
  }
  if (ok) {
    const std::size_t words = m_ram_cell->get_mem_file()->get_number_of_words();
    // The highest logical interface id decides the size, not the number of groups: a single group
    // with id 2 and a step of 4 needs 12 words, since its block comes third.
    const std::size_t needed = static_cast<std::size_t>(largest + 1) * HSSI_RECONFIG_OP::get_op()->get_step_size_in_mem_vec();
    if (words < needed) {
      hssi_debug_printf("HSSI_RECONFIG_OP: Found incorrect num of words!\n");
      if (msgr != nullptr) {
        std::string name;
        CDB_ATOM_NODE* ram_atom = nullptr;
        m_ram_cell->get_first_ram_atom(&name, &ram_atom);
        MSG_POST* msg = hssi_make_msg_reconfig_controller_needs_update(name);
        msg->add_msg(hssi_make_msg_reconfig_controller_incorrect_word_num(static_cast<int>(words), static_cast<int>(needed)));
        msgr->add(msg);
      }
      ok = false;
    }
  }
  return ok;
}

// An unreadable file or a wrong word size is a user problem and returns false. Slices that name
// different files are an internal error here, because check_slice_files has to report that case to
// the user earlier.
bool HSSI_RECONFIG_RAM_CELL::validate(CUT_MSGR* msgr) const {
  if (!HSSI_RECONFIG_OP::read_mif_file(m_mem_file.get())) return false;
  const unsigned word_size = m_mem_file->get_word_size();
  if (word_size != HSSI_RECONFIG_REQUIRED_WORD_SIZE) {
    hssi_debug_printf("HSSI_RECONFIG_OP: Found incorrect word_size!\n");
    if (msgr != nullptr) {
      std::string name;
      CDB_ATOM_NODE* ram_atom = nullptr;
      get_first_ram_atom(&name, &ram_atom);
      MSG_POST* msg = hssi_make_msg_reconfig_controller_needs_update(name);
      msg->add_msg(hssi_make_msg_reconfig_controller_bad_word_size(static_cast<int>(word_size), static_cast<int>(HSSI_RECONFIG_REQUIRED_WORD_SIZE)));
      msgr->add(msg);
    }
    return false;
  }
  const HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  std::string golden_mem_file_name;
  bool first = true;
  for (uint64_t id : m_atom_ids) {
    const CDB_ATOM_NODE* atom = op->atom_of(id);
    HSSI_ASSERT(atom != 0);
    HSSI_ASSERT(atom->is_ram());
    std::string test_mem_file_name;
    cga_current_interface()->get_string_data(atom, CGA_STRING_RAM_MIF_FILE, &test_mem_file_name);
    test_mem_file_name = mio_resolve_path(test_mem_file_name);
    // The first slice sets the path that the others are compared with. The separate flag is used
    // instead of testing for an empty name, so an empty name on the first slice would still be
    // compared.
    if (first) golden_mem_file_name = test_mem_file_name;
    first = false;
    HSSI_ASSERT(test_mem_file_name == golden_mem_file_name);
    const DB_OUTPUT_PORT_TYPE ram_content_view_port = CUT_RAM_UTIL::get_content_view(atom);
    HSSI_ASSERT(ram_content_view_port != CDB_RAM_PORT_INVALID);
  }
  HSSI_ASSERT(word_size >= this->size());
  return true;
}

// Checks only that the group was linked up completely. Broken links trip assertions, so the
// function returns true whenever it returns.
bool HSSI_RECONFIG_FXMM_CELL_GROUP::validate() const {
  HSSI_ASSERT(this->m_parent_controller_group != 0);
  HSSI_ASSERT(this->m_type != HSSI_RECONFIG_FXMM_CELL_GROUP_INVALID);
  HSSI_ASSERT(this->m_location_cell != 0);
  return true;
}

// Dumps

namespace {
const char* const k_rule = " -------------------------------------------------------";
}

void HSSI_RECONFIG_OP::dump(std::ostream& out, bool regtest) const {
  out << k_rule << "\n" << k_rule << "\n HSSI_RECONFIG_OP Debug Dump\n" << k_rule << "\n" << k_rule << "\n";
  // The dump may be asked for before any controller groups were collected; it then reports zero
  // groups.
  const std::size_t count = m_controller_group_vec != nullptr ? m_controller_group_vec->size() : 0;
  out << " .... " << count << " Controller groups \n";
  if (m_controller_group_vec != nullptr) {
    for (const HSSI_RECONFIG_CONTROLLER_GROUP* controller_group : *m_controller_group_vec) {
      HSSI_ASSERT(controller_group != 0);
      controller_group->dump(out, regtest);
    }
  }
  out << " \n" << k_rule << "\n" << k_rule << "\n Finished HSSI_RECONFIG_OP Debug Dump\n" << k_rule << "\n" << k_rule << "\n";
}

void HSSI_RECONFIG_CONTROLLER_GROUP::dump(std::ostream& out, bool regtest) const {
  out << "\n ----------------------------- " << "\n ---> Controller Group (id: " << m_id << ")" << "\n ----------------------------- \n";
  m_ram_cell->dump(out, regtest);
  out << ".... " << m_fxmm_cell_groups.size() << " fxmm cell groups \n";
  for (const auto& [id, fxmm_cell_group] : m_fxmm_cell_groups) {
    HSSI_ASSERT(fxmm_cell_group != 0);
    fxmm_cell_group->dump(out, regtest);
  }
  out << "\n ";
}

// Reads the file again, so the words shown are those on disk, while the RAM contents come from the
// netlist atoms. Printing both side by side makes a difference between them visible.
void HSSI_RECONFIG_RAM_CELL::dump(std::ostream& out, bool regtest) const {
  out << "\n ---> RAM cell (id: " << m_id << ")" << "\n        MEM file: " << m_mem_file->get_file_name();
  HSSI_ASSERT(HSSI_RECONFIG_OP::read_mif_file(this->m_mem_file.get()));
  out << "\n           word_size: " << m_mem_file->get_word_size();
  std::vector<std::string> mem_word_vec;
  HSSI_ASSERT(this->m_mem_file->get_data_words(&mem_word_vec));
  out << "\n           num_words: " << mem_word_vec.size();
  for (std::size_t i = 0; i < mem_word_vec.size(); ++i) out << "\n       word " << i << ": " << mem_word_vec[i];
  out << "\n\n .... " << m_atom_ids.size() << " RAM atoms" << "\n";
  const HSSI_RECONFIG_OP* op = HSSI_RECONFIG_OP::get_op();
  for (uint64_t id : m_atom_ids) {
    const CDB_ATOM_NODE* atom = op->atom_of(id);
    HSSI_ASSERT(atom != 0);
    const DB_OUTPUT_PORT_TYPE ram_content_view_port = CUT_RAM_UTIL::get_content_view(atom);
    HSSI_ASSERT(ram_content_view_port != CDB_RAM_PORT_INVALID);
    ZTL_BOOL_VECTOR content;
    CUT_RAM_UTIL::get_content(atom, &content);
    out << "\n         RAM atom (id: " << id << " Name: " << op->atom_name(id) << "\n                 -- Slice_index: "
        << CUT_RAM_UTIL::get_first_bit_number(atom) << ", RAM contents: " << hssi_reconfig_ram_content_to_string(content)
        << ", Port: " << ram_content_view_port;
  }
  if (regtest) {
    out << "\n\n" << "REGTEST_MODE" << ": " << " RAM cell (id: " << m_id << ")";
    // Lists the slices by bit position instead of by atom id, so the order of the output does not
    // depend on how the atoms were numbered. Bit positions without a slice print nothing.
    for (unsigned i = 0; i < m_mem_file->get_word_size(); ++i) {
      for (uint64_t id : m_atom_ids) {
        const CDB_ATOM_NODE* atom = op->atom_of(id);
        if (atom == nullptr || CUT_RAM_UTIL::get_first_bit_number(atom) != static_cast<int>(i)) continue;
        ZTL_BOOL_VECTOR content;
        CUT_RAM_UTIL::get_content(atom, &content);
        out << "\n      " << "REGTEST_MODE" << ": -- Slice_index: " << i << ", RAM contents: " << hssi_reconfig_ram_content_to_string(content)
            << ", Port: " << CUT_RAM_UTIL::get_content_view(atom);
      }
    }
    out << "\n";
  }
  out << "\n\n";
}

// The location cell is required, as validate asserts; the other three exist only for groups that
// have such a map, hence the null tests.
void HSSI_RECONFIG_FXMM_CELL_GROUP::dump(std::ostream& out, bool regtest) const {
  out << "\n\n ---> FXMM cell (id: " << m_id << ")" << " Type:" << hssi_reconfig_fxmm_cell_group_type_text(m_type);
  m_location_cell->dump(out, regtest);
  if (m_cdr_refclk_cell != nullptr) m_cdr_refclk_cell->dump(out, regtest);
  if (m_lc_refclk_cell != nullptr) m_lc_refclk_cell->dump(out, regtest);
  if (m_cgb_cell != nullptr) m_cgb_cell->dump(out, regtest);
}

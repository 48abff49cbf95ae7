/*
 * Extracts a RAM slice's bit column from a memory-initialisation file and keeps it as a parameter
 * on the atom. get_content prefers bits already stored there and falls back to the file the atom
 * names. column_of does the slicing both for that lazy read and for the explicit load_content,
 * which replaces what later get_content calls return. All slice state lives in the atom's
 * parameters, reached through cga_current_interface().
 */
#include "host/netlist/cdb_ram.h"

#include <memory>

#include "host/netlist/cga.h"
#include "host/netlist/mio_file.h"

DB_OUTPUT_PORT_TYPE CUT_RAM_UTIL::get_content_view(const CDB_ATOM_NODE* atom) {
  if (atom == nullptr || !atom->is_ram()) return CDB_RAM_PORT_INVALID;
  return atom->get_output_term_by_type(CDB_RAM_PORT_A_DATA_OUT) != nullptr ? CDB_RAM_PORT_A_DATA_OUT : CDB_RAM_PORT_INVALID;
}

int CUT_RAM_UTIL::get_first_bit_number(const CDB_ATOM_NODE* atom) {
  int bit = 0;
  if (atom != nullptr) cga_current_interface()->get_int_data(atom, CGA_INT_RAM_FIRST_BIT_NUMBER, &bit);
  return bit;
}

// `*column` is written only on success. `error` must point to a string, because the range check
// writes through it.
bool CUT_RAM_UTIL::column_of(const std::string& file, int bit, ZTL_BOOL_VECTOR* column, std::string* error) {
  const std::shared_ptr<const MIO_DATA> data = mio_read_cached(file, error);
  if (data == nullptr) return false;
  if (bit < 0 || static_cast<unsigned>(bit) >= data->word_size) {
    *error = "bit " + std::to_string(bit) + " lies beyond the words of " + std::to_string(data->word_size) + " bits";
    return false;
  }
  ZTL_BOOL_VECTOR out(static_cast<uint32_t>(data->words.size()));
  out.resize(static_cast<uint32_t>(data->words.size()), false);
  // Words are text with the highest bit first: with 8-bit words, bit 0 reads index 7 and bit 7
  // reads index 0. The range check above keeps this unsigned subtraction from wrapping.
  const std::size_t char_index = data->word_size - 1 - static_cast<unsigned>(bit);
  for (std::size_t a = 0; a < data->words.size(); ++a) {
    if (data->words[a][char_index] == '1') out.set(static_cast<uint32_t>(a));
  }
  *column = std::move(out);
  return true;
}

bool CUT_RAM_UTIL::get_content(const CDB_ATOM_NODE* atom, ZTL_BOOL_VECTOR* content) {
  if (atom == nullptr || !atom->is_ram() || content == nullptr) return false;
  const CGA_INTERFACE* cga = cga_current_interface();
  if (cga->get_bits_data(atom, CGA_BITS_RAM_CONTENT, content)) return true;
  std::string file;
  // Nothing is stored on this path, so a file name set later is still picked up.
  if (!cga->get_string_data(atom, CGA_STRING_RAM_MIF_FILE, &file) || file.empty()) {
    *content = ZTL_BOOL_VECTOR();
    return true;  // a RAM without a file is empty
  }
  std::string error;
  ZTL_BOOL_VECTOR column;
  if (!column_of(file, get_first_bit_number(atom), &column, &error)) return false;
  // Keeping the column lets later calls return from get_bits_data above without touching the file.
  // The atom arrives as const, yet this call can add a parameter to it.
  cga->set_bits_data(const_cast<CDB_ATOM_NODE*>(atom), CGA_BITS_RAM_CONTENT, column);
  *content = std::move(column);
  return true;
}

CDB_RAM_SLICE_INFO CUT_RAM_UTIL::get_slice_info(const CDB_ATOM_OTERM* oterm) {
  CDB_RAM_SLICE_INFO info;
  if (oterm == nullptr || !oterm->get_atom()->is_ram()) return info;
  std::string file;
  cga_current_interface()->get_string_data(oterm->get_atom(), CGA_STRING_RAM_MIF_FILE, &file);
  info.set_mif_filename(file);
  info.set_first_bit_number(get_first_bit_number(oterm->get_atom()));
  return info;
}

bool CUT_RAM_UTIL::set_slice_info(CDB_ATOM_OTERM* oterm, const CDB_RAM_SLICE_INFO& info) {
  if (oterm == nullptr || !oterm->get_atom()->is_ram()) return false;
  const CGA_INTERFACE* cga = cga_current_interface();
  // && stops at the first failure, so the bit number is not written unless the name was.
  return cga->set_string_data(oterm->get_atom(), CGA_STRING_RAM_MIF_FILE, info.get_mif_filename()) &&
         cga->set_int_data(oterm->get_atom(), CGA_INT_RAM_FIRST_BIT_NUMBER, info.get_first_bit_number());
}

CDB_RECONFIG_INFO::CDB_RECONFIG_INFO(const std::string& file_name, const FIO_PATH& directory, const HDB_ACTION_PT_INSTANCE*) {
  // An absolute name ignores the directory: "/a/m.mif" stays as it is, while "m.mif" with
  // directory "/d" becomes "/d/m.mif" before it is resolved.
  const bool absolute = !file_name.empty() && file_name.front() == '/';
  m_path = mio_resolve_path(absolute || directory.get_directory().empty() ? file_name : directory.get_directory() + "/" + file_name);
}

CDB_RECONFIG_INFO::USES_MIF CDB_RECONFIG_INFO::get_uses_this_mif_file(const CDB_ATOM_NODE* atom) const {
  if (atom == nullptr || !atom->is_ram()) return NODE_DOES_NOT_USE_MIF;
  std::string file;
  if (!cga_current_interface()->get_string_data(atom, CGA_STRING_RAM_MIF_FILE, &file) || file.empty()) return NODE_DOES_NOT_USE_MIF;
  // m_path was resolved in the constructor, so the atom's name must go through the same call for
  // the two to compare equal.
  return mio_resolve_path(file) == m_path ? NODE_USES_MIF : NODE_DOES_NOT_USE_MIF;
}

bool CDB_RECONFIG_INFO::load_content(CDB_ATOM_NODE* atom, std::string* error) const {
  if (atom == nullptr || !atom->is_ram()) return false;
  ZTL_BOOL_VECTOR column;
  if (!CUT_RAM_UTIL::column_of(m_path, CUT_RAM_UTIL::get_first_bit_number(atom), &column, error)) return false;
  return cga_current_interface()->set_bits_data(atom, CGA_BITS_RAM_CONTENT, column);
}

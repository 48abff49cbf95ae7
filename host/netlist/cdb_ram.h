#pragma once
// RAM atoms: a RAM slice is one bit column of a memory. Its parameters hold the name of its
// memory-initialisation file (string 1), its bit number in the memory's words (integer 9100) and
// its content (bits 9101: bit a is bit "bit number" of the word at address a). Its content view
// port is its data output (41).
//
// A slice without a content parameter takes its content from its file when the content is first
// asked for (as the synthesis of the memory would have put it there). Loading content from a file
// goes through the parsed-file cache of mio_file.h.

#include <string>

#include "host/base/fio.h"
#include "host/base/ztl_bool_vector.h"
#include "host/netlist/cdb.h"

class HDB_ACTION_PT_INSTANCE;

inline constexpr CGA_STRING_DATA_ENUM CGA_STRING_RAM_MIF_FILE = static_cast<CGA_STRING_DATA_ENUM>(1);
inline constexpr CGA_INT_DATA_ENUM CGA_INT_RAM_FIRST_BIT_NUMBER = static_cast<CGA_INT_DATA_ENUM>(9100);
inline constexpr CGA_BITS_DATA_ENUM CGA_BITS_RAM_CONTENT = static_cast<CGA_BITS_DATA_ENUM>(9101);

// RAM ports: data outputs of port A and B; CDB_RAM_PORT_INVALID for none.
inline constexpr DB_OUTPUT_PORT_TYPE CDB_RAM_PORT_A_DATA_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(41);
inline constexpr DB_OUTPUT_PORT_TYPE CDB_RAM_PORT_B_DATA_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(42);
inline constexpr DB_OUTPUT_PORT_TYPE CDB_RAM_PORT_INVALID = DB_MAX_OUTPUT_PORT_TYPE;

// What a RAM output knows of its memory: the file and the bit number.
class CDB_RAM_SLICE_INFO {
 public:
  const std::string& get_mif_filename() const { return m_mif; }
  void set_mif_filename(const std::string& name) { m_mif = name; }
  int get_first_bit_number() const { return m_first_bit; }
  void set_first_bit_number(int bit) { m_first_bit = bit; }

 private:
  std::string m_mif;
  int m_first_bit = 0;
};

class CUT_RAM_UTIL {
 public:
  // The RAM atom's content view port: its port A data output when it has one, else
  // CDB_RAM_PORT_INVALID (also for an atom that is no RAM).
  static DB_OUTPUT_PORT_TYPE get_content_view(const CDB_ATOM_NODE* atom);
  // The slice's bit number (0 when it has none).
  static int get_first_bit_number(const CDB_ATOM_NODE* atom);
  // The slice's content; false for an atom that is no RAM or a content that cannot be had (its
  // file cannot be read).
  static bool get_content(const CDB_ATOM_NODE* atom, ZTL_BOOL_VECTOR* content);
  // The slice record of a RAM output term, and its write-back (the file name and bit number go to
  // the atom's parameters).
  static CDB_RAM_SLICE_INFO get_slice_info(const CDB_ATOM_OTERM* oterm);
  static bool set_slice_info(CDB_ATOM_OTERM* oterm, const CDB_RAM_SLICE_INFO& info);
  // The column of bit `bit` of the words of a memory file's content, address 0 first.
  static bool column_of(const std::string& file, int bit, ZTL_BOOL_VECTOR* column, std::string* error);
};

// Loading a RAM atom's content from a memory file named relative to a directory.
class CDB_RECONFIG_INFO {
 public:
  enum USES_MIF : int { NODE_DOES_NOT_USE_MIF = 0, NODE_USES_MIF = 1 };
  CDB_RECONFIG_INFO(const std::string& file_name, const FIO_PATH& directory, const HDB_ACTION_PT_INSTANCE* instance);
  // Whether `atom` is a RAM that names this file (by resolved path).
  USES_MIF get_uses_this_mif_file(const CDB_ATOM_NODE* atom) const;
  // The file's path as the atom sees it.
  const std::string& get_path() const { return m_path; }
  // Sets the atom's content to its bit column of the file; false (nothing changed) when the file
  // cannot be read or the atom is no RAM.
  bool load_content(CDB_ATOM_NODE* atom, std::string* error) const;

 private:
  std::string m_path;
};

#pragma once
// Memory-initialisation files of RAM atoms.
//
// The stand-in's on-disk format is text: a line "width W" (1 to 64), a line "depth N" (1 to
// 1048576), then N lines "ADDRESS BITS" in address order (ADDRESS in decimal from 0, BITS exactly
// W binary digits, most significant first). "#" starts a comment that runs to the end of its
// line; blank lines are ignored. Anything else is refused with the line and the reason. A file
// that MIO_FILE::write_file wrote starts with the comment line k_mio_fitter_copy_line, by which a
// reader tells the fitter's own copies from the user's files.
//
// Files are read and written through the host's file layer (fio_read_file; fio_write_db_file: a
// write replaces the file whole or leaves it as it was, and only files of the database directory
// are written). A parsed file is kept per resolved path
// while the file's size and modification time stay the same, so that the RAM atoms of one memory
// and the readers of one phase parse it once; cdb_clean_cached_ram_content drops it.

#include <memory>
#include <string>
#include <vector>

// File types and radices as the host numbers them (kept, not interpreted: the stand-in's format
// is always binary words with decimal addresses).
enum MIO_FILE_TYPES : int { MIO_FILE_TYPE_NONE = 0, MIO_FILE_TYPE_MIF = 1 };
enum MIO_RADIXES : int { MIO_RADIX_BIN = 0, MIO_RADIX_OCT = 1, MIO_RADIX_DEC = 2, MIO_RADIX_HEX = 3 };

// The content of a memory file: the word size and the words, '0'/'1' texts, address order.
struct MIO_DATA {
  unsigned word_size = 0;
  std::vector<std::string> words;
  bool written_by_fitter = false;  // the file's first line is k_mio_fitter_copy_line
};

// The first line of every file MIO_FILE::write_file writes.
inline constexpr const char* k_mio_fitter_copy_line = "# written by the fitter";

// Parses the text of a memory file; false with "line L: reason" in `error`.
bool mio_parse(const std::string& text, MIO_DATA* data, std::string* error);
// The text of a memory file (the form mio_parse reads).
std::string mio_format(const MIO_DATA& data);
// The file's path made absolute against the current directory, without "." and ".." steps.
std::string mio_resolve_path(const std::string& path);
// The parsed content of the file at `path` (read through the cache), or null with the reason.
std::shared_ptr<const MIO_DATA> mio_read_cached(const std::string& path, std::string* error);

// Drops the parsed content kept for the file (the next read parses it again).
void cdb_clean_cached_ram_content(const std::string& path);

class MIO_FILE {
 public:
  explicit MIO_FILE(bool owns_data = true) : m_owns_data(owns_data) {}

  bool owns_data() const { return m_owns_data; }
  void set_file_type(int type) { m_type = type; }
  void set_file_name(const std::string& name) { m_name = name; }
  void set_address_radix(int radix) { m_address_radix = radix; }
  void set_memory_radix(int radix) { m_memory_radix = radix; }
  void set_number_of_words(unsigned n) { m_data.words.resize(n); }
  void set_word_size(unsigned w) { m_data.word_size = w; }
  int get_file_type() const { return m_type; }
  const std::string& get_file_name() const { return m_name; }
  unsigned get_word_size() const { return m_data.word_size; }
  unsigned get_number_of_words() const { return static_cast<unsigned>(m_data.words.size()); }
  // Whether the file last read was written by write_file (its first line is the marker).
  bool written_by_fitter() const { return m_data.written_by_fitter; }

  // The words last read or set, one '0'/'1' text of the word size per address.
  bool get_data_words(std::vector<std::string>* words) const;
  // Takes the words: false (nothing kept) when one is not of the word size or not binary.
  bool set_data_words(const std::vector<std::string>& words);

  // Whether the file can be read: it parses (the parse is kept for read_file).
  bool can_proceed_with_read();
  // Reads the file into this object (the arguments are the host's range selectors, unused).
  bool read_file(int first = 0, int last = 0);
  // Whether the words can be written: a name, a word size and every word of that size.
  bool can_proceed_with_write() const;
  // Writes the words to the file (whole or not at all) and updates the parsed content kept.
  bool write_file();
  // Why the last read or write failed.
  const std::string& last_error() const { return m_error; }

 private:
  bool m_owns_data;
  int m_type = MIO_FILE_TYPE_NONE;
  int m_address_radix = MIO_RADIX_DEC;
  int m_memory_radix = MIO_RADIX_BIN;
  std::string m_name;
  MIO_DATA m_data;
  std::shared_ptr<const MIO_DATA> m_pending;  // parsed by can_proceed_with_read
  std::string m_error;
};

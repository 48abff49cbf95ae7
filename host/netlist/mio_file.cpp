/*
 * Parses, formats and caches the text form of memory contents, and gives MIO_FILE its checked
 * reads and writes. A read resolves the path, compares the file's size and modification time with
 * the cache entry, and parses only when they differ. MIO_FILE splits reading in two: the check
 * keeps the shared parsed content, and the read copies it into the object, which can then be
 * edited apart from the cache. A write checks the words and the directory, stores the file and
 * then renews the cache entry under the same resolved path.
 */
#include "host/netlist/mio_file.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "host/base/fio.h"

namespace {

constexpr unsigned k_max_word_size = 64;
constexpr unsigned long k_max_depth = 1ul << 20;

// The content is shared and const, so a holder keeps a valid copy even after the entry is erased
// or replaced.
struct CACHED {
  std::shared_ptr<const MIO_DATA> data;
  long long size = -1;
  long long mtime_ns = -1;
};

std::map<std::string, CACHED>& cache() {
  static std::map<std::string, CACHED> entries;
  return entries;
}

// Seconds and nanoseconds are joined into one number, so 2 s and 5 ns give 2000000005. On failure
// the outputs are not touched.
bool file_stamp(const std::string& path, long long* size, long long* mtime_ns) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  *size = static_cast<long long>(st.st_size);
  *mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000ll + st.st_mtim.tv_nsec;
  return true;
}

// With width 0 an empty word passes, so the parser and can_proceed_with_write rule out a zero
// width themselves.
bool is_binary(const std::string& word, unsigned width) {
  if (word.size() != width) return false;
  for (char c : word) {
    if (c != '0' && c != '1') return false;
  }
  return true;
}

// Splits a line into blank-separated words, dropping a comment.
std::vector<std::string> split_line(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == '#') break;
    // Counting the carriage return as a blank lets files with CRLF line ends parse like the
    // others.
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it must be cleared before the next word
      // is gathered.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool read_number(const std::string& text, unsigned long max, unsigned long* value) {
  // Nine digits give at most 999999999, which fits even a 32-bit unsigned long, so the sum below
  // cannot overflow before it is compared with max. Signs are refused and leading zeros accepted.
  if (text.empty() || text.size() > 9) return false;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v > max) return false;
  *value = v;
  return true;
}

}  // namespace

bool mio_parse(const std::string& text, MIO_DATA* data, std::string* error) {
  MIO_DATA parsed;
  unsigned long depth = 0;
  bool have_width = false, have_depth = false;
  int line_number = 0;
  std::size_t pos = 0;
  const std::string marker = k_mio_fitter_copy_line;
  // The marker must be the whole first line: a longer line that merely begins with it does not
  // count. Since it starts with '#', the loop below drops it as a comment.
  parsed.written_by_fitter = text.compare(0, marker.size(), marker) == 0 && (text.size() == marker.size() || text[marker.size()] == '\n');
  auto fail = [&](const std::string& reason) {
    *error = "line " + std::to_string(line_number) + ": " + reason;
    return false;
  };
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    // Blank and comment lines are counted too, so the number in an error matches the line in the
    // file.
    ++line_number;
    const std::vector<std::string> words = split_line(line);
    if (words.empty()) continue;
    if (!have_width) {
      unsigned long w = 0;
      if (words.size() != 2 || words[0] != "width" || !read_number(words[1], k_max_word_size, &w) || w == 0) {
        return fail("expected \"width W\" with W from 1 to 64");
      }
      parsed.word_size = static_cast<unsigned>(w);
      have_width = true;
      continue;
    }
    if (!have_depth) {
      if (words.size() != 2 || words[0] != "depth" || !read_number(words[1], k_max_depth, &depth) || depth == 0) {
        return fail("expected \"depth N\" with N from 1 to 1048576");
      }
      have_depth = true;
      parsed.words.reserve(depth);
      continue;
    }
    // Tested before the line is parsed, so any further text after the last word is reported as one
    // word too many.
    if (parsed.words.size() == depth) return fail("expected no more than " + std::to_string(depth) + " words");
    unsigned long address = 0;
    if (words.size() != 2 || !read_number(words[0], k_max_depth, &address)) {
      return fail("expected \"ADDRESS BITS\"");
    }
    // The address must equal the count of words so far, which refuses gaps, repeats and reordering
    // at once: after 0 and 1, an address of 3 fails with "expected address 2".
    if (address != parsed.words.size()) return fail("expected address " + std::to_string(parsed.words.size()));
    if (!is_binary(words[1], parsed.word_size)) {
      return fail("expected " + std::to_string(parsed.word_size) + " binary digits");
    }
    parsed.words.push_back(words[1]);
  }
  ++line_number;
  if (!have_width) return fail("expected \"width W\"");
  if (!have_depth) return fail("expected \"depth N\"");
  if (parsed.words.size() != depth) {
    return fail("expected " + std::to_string(depth) + " words, found " + std::to_string(parsed.words.size()));
  }
  *data = std::move(parsed);
  return true;
}

// Nothing is checked here. Two words of width 4 give "width 4", "depth 2", then "0 0001" and "1
// 1010"; an empty list gives depth 0, which mio_parse refuses.
std::string mio_format(const MIO_DATA& data) {
  std::string out = "width " + std::to_string(data.word_size) + "\ndepth " + std::to_string(data.words.size()) + "\n";
  for (std::size_t i = 0; i < data.words.size(); ++i) out += std::to_string(i) + " " + data.words[i] + "\n";
  return out;
}

std::string mio_resolve_path(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // The steps are removed from the text alone, without following links, and if the absolute path
  // cannot be formed the path is used as given. This result is the cache key.
  return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

std::shared_ptr<const MIO_DATA> mio_read_cached(const std::string& path, std::string* error) {
  const std::string key = mio_resolve_path(path);
  long long size = -1, mtime = -1;
  // The stamp is taken before the file is read. If the file changes in between, the entry carries
  // the older stamp, and the next call sees the difference and parses again.
  if (!file_stamp(key, &size, &mtime)) {
    cache().erase(key);
    *error = "it does not exist or cannot be reached";
    return nullptr;
  }
  const auto it = cache().find(key);
  if (it != cache().end() && it->second.size == size && it->second.mtime_ns == mtime) return it->second.data;
  std::string text;
  if (!fio_read_file(key, &text, error, std::size_t{1} << 27)) return nullptr;
  auto data = std::make_shared<MIO_DATA>();
  // A failed parse is not stored, so a bad file is read afresh on the next call.
  if (!mio_parse(text, data.get(), error)) return nullptr;
  cache()[key] = CACHED{data, size, mtime};
  return data;
}

void cdb_clean_cached_ram_content(const std::string& path) { cache().erase(mio_resolve_path(path)); }

bool MIO_FILE::get_data_words(std::vector<std::string>* words) const {
  if (words == nullptr) return false;
  *words = m_data.words;
  return true;
}

bool MIO_FILE::set_data_words(const std::vector<std::string>& words) {
  // The words are all checked before any is stored. The word size must therefore be set first, and
  // the length of the list becomes the new number of words.
  for (const std::string& w : words) {
    if (!is_binary(w, m_data.word_size)) return false;
  }
  m_data.words = words;
  return true;
}

bool MIO_FILE::can_proceed_with_read() {
  // Dropped first, so that a failed check cannot leave an earlier parse for read_file to take.
  m_pending.reset();
  if (m_name.empty()) {
    m_error = "no file name";
    return false;
  }
  m_pending = mio_read_cached(m_name, &m_error);
  return m_pending != nullptr;
}

bool MIO_FILE::read_file(int, int) {
  // Content kept by an earlier check is used without looking at the file again. It is released
  // after the copy, so the next read makes a new check.
  if (m_pending == nullptr && !can_proceed_with_read()) return false;
  m_data = *m_pending;
  m_pending.reset();
  return true;
}

bool MIO_FILE::can_proceed_with_write() const {
  if (m_name.empty() || m_data.word_size == 0 || m_data.word_size > k_max_word_size || m_data.words.empty()) return false;
  // Words added by set_number_of_words are empty and fail here until real ones are set.
  for (const std::string& w : m_data.words) {
    if (!is_binary(w, m_data.word_size)) return false;
  }
  return true;
}

bool MIO_FILE::write_file() {
  if (!can_proceed_with_write()) {
    m_error = "no complete content to write";
    return false;
  }
  // Memory files are written only into the database directory, through its file layer (a link
  // at the name is replaced, a claimed output refused); a file anywhere else is the user's.
  const std::string path = mio_resolve_path(m_name);
  std::error_code ec;
  // Links are resolved on both sides, so two spellings of one directory compare equal. Only the
  // parent is resolved, not the file itself, and a subdirectory of the database directory does not
  // match.
  const std::filesystem::path dir = std::filesystem::weakly_canonical(std::filesystem::path(path).parent_path(), ec);
  std::error_code db_ec;
  const std::filesystem::path db_dir = std::filesystem::weakly_canonical(mio_resolve_path(gen_get_db_dir_path().get_full_path()), db_ec);
  if (ec || db_ec || dir != db_dir) {
    m_error = "it is not in the database directory";
    return false;
  }
  if (!fio_write_db_file(std::filesystem::path(path).filename().string(), std::string(k_mio_fitter_copy_line) + "\n" + mio_format(m_data),
                         &m_error)) {
    return false;
  }
  // Set before the content is cached, so the entry agrees with what parsing the new file would
  // give.
  m_data.written_by_fitter = true;
  long long size = -1, mtime = -1;
  if (file_stamp(path, &size, &mtime)) {
    // The entry gets its own copy, so later edits to this object do not reach other readers.
    // Without a stamp the old entry is dropped instead, as it describes the replaced content.
    cache()[path] = CACHED{std::make_shared<MIO_DATA>(m_data), size, mtime};
  } else {
    cache().erase(path);
  }
  return true;
}

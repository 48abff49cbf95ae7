// File paths of the compilation: the project directory, the database directory under it, and
// FIO_PATH, a path split into directory, base name and extension.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class FIO_PATH {
 public:
  FIO_PATH() = default;
  // A path to a directory (no base name).
  explicit FIO_PATH(std::string directory) : m_directory(std::move(directory)) {}

  const std::string& get_directory() const { return m_directory; }
  const std::string& get_base_name() const { return m_base; }
  const std::string& get_extension() const { return m_extension; }
  void set_base_name(const std::string& base) { m_base = base; }
  // Without the dot ("nld").
  void set_extension(const std::string& extension) { m_extension = extension; }

  // "directory/base.extension"; the directory alone when there is no base name.
  std::string get_full_path() const;

 private:
  std::string m_directory;
  std::string m_base;
  std::string m_extension;
};

// The project directory: "." until the flow sets it.
FIO_PATH gen_get_project_dir_path();
void gen_set_project_dir_path(const std::string& directory);
// The database directory: "<project directory>/db" unless the flow or a test sets it.
FIO_PATH gen_get_db_dir_path();
void gen_set_db_dir_path(const std::string& directory);
// Back to the defaults.
void gen_reset_dir_paths();

// Where an output path leads once its symbolic links are followed, one link at a time.
struct FIO_OUTPUT_TARGET {
  enum KIND {
    NEW_FILE,      // no file there yet: made through a temporary file beside it
    REGULAR_FILE,  // replaced whole through a temporary file beside it
    IN_PLACE,      // a device, a terminal, a pipe or a socket: opened and written as it is
    DESCRIPTOR,    // an open descriptor of this process (/dev/stdout, /dev/fd/N): written at its offset
  };
  KIND kind = NEW_FILE;
  std::string path;     // the resolved path: absolute, its links and dots resolved
  int descriptor = -1;  // DESCRIPTOR: the descriptor
  bool regular = false; // names a regular file that exists (also through a descriptor)
  unsigned long long device = 0;  // its file's identity when `regular`
  unsigned long long inode = 0;
};

// Follows `path` to the file it leads to (a dangling link leads to the file it names). False with
// the system's reason when a directory on the way is missing, the path is a directory, a
// descriptor it names is not open, or the links loop.
bool fio_resolve_output(const std::string& path, FIO_OUTPUT_TARGET* target, std::string* error);

// Whether two resolved outputs, or an output and an input file, are one file: the same resolved
// path, or the same regular file. Devices, terminals and pipes are written in place, so sharing
// one is not a clash.
bool fio_same_output(const FIO_OUTPUT_TARGET& a, const FIO_OUTPUT_TARGET& b);
bool fio_output_is_input(const FIO_OUTPUT_TARGET& output, const std::string& input_path);

// Writes an output file whole, through its links to the file they lead to, which a link stays:
// a regular file (or a new one) through a temporary file beside that file, renamed over it only
// once everything is written (the old file's mode kept); a device, terminal or pipe in place; a
// descriptor of this process at its offset. False with the system's reason on a failure.
bool fio_write_output(const std::string& path, const std::string& text, std::string* error);
// The same for an output made piece by piece: `produce` hands each piece, in order, to the
// function it is given, so that a large output is never held whole. After a failed write the
// remaining pieces are dropped.
using FIO_PIECE_SINK = std::function<void(std::string_view)>;
bool fio_write_output(const std::string& path, const std::function<void(const FIO_PIECE_SINK&)>& produce, std::string* error);

// Writes a file named `name` (one path component) into the database directory, making the
// directory when missing. The file is made beside its name and renamed onto it, so a link at
// that name is replaced, never followed. A name that is a claimed output (below) is refused.
// False with the reason on a failure.
bool fio_write_db_file(const std::string& name, const std::string& text, std::string* error);
// The same for a debug dump: a failure is posted as a warning naming the file and the reason.
bool fio_write_debug_file(const std::string& name, const std::string& text);

// The run's outputs, claimed once they are checked, and its inputs (the design file, the memory
// files it reads), so that no file of the database directory replaces one:
// fio_db_name_is_claimed says whether `name` there is (or is a hard link to) a claimed file, with
// its label ("the output --report r.json", "the design file d.hssi") in `label`.
void fio_claim_output(const FIO_OUTPUT_TARGET& target, const std::string& label);
void fio_claim_input(const std::string& path, const std::string& label);
bool fio_db_name_is_claimed(const std::string& name, std::string* label = nullptr);
void fio_clear_claimed_outputs();

// Reads a regular file of at most `max_bytes` whole. False with the reason in `error`.
bool fio_read_file(const std::string& path, std::string* text, std::string* error, std::size_t max_bytes = std::size_t{1} << 28);

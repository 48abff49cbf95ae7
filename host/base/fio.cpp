/*
 * Finds out what an output path finally names and writes there in the way that suits it. An open
 * descriptor or a device is written directly; a new or regular file is written under a temporary
 * name in the same directory and then renamed into place, so a failed write leaves the old content
 * alone. Database files take the same rename path after a check against the claimed paths. That
 * check sees only claims already made, so they have to come before the database writes they are
 * meant to stop.
 */
#include "host/base/fio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "host/msg/msg.h"

namespace {

struct DIR_PATHS {
  std::string project = ".";
  std::string db;  // empty: under the project directory
};

DIR_PATHS& dir_paths() {
  static DIR_PATHS paths;
  return paths;
}

}  // namespace

std::string FIO_PATH::get_full_path() const {
  // Without a base name the extension is ignored. Otherwise "out", "top" and "rpt" give
  // "out/top.rpt"; an empty directory adds no slash, so the result stays relative.
  if (m_base.empty()) return m_directory;
  std::string path = m_directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += m_base;
  if (!m_extension.empty()) path += "." + m_extension;
  return path;
}

FIO_PATH gen_get_project_dir_path() { return FIO_PATH(dir_paths().project); }

void gen_set_project_dir_path(const std::string& directory) { dir_paths().project = directory.empty() ? "." : directory; }

FIO_PATH gen_get_db_dir_path() {
  const DIR_PATHS& p = dir_paths();
  // Worked out at each call, so a new project directory moves the database with it unless one was
  // set.
  return FIO_PATH(p.db.empty() ? p.project + "/db" : p.db);
}

void gen_set_db_dir_path(const std::string& directory) { dir_paths().db = directory; }

void gen_reset_dir_paths() { dir_paths() = DIR_PATHS(); }

namespace {

// A debug dump that cannot be written is reported, not fatal.
constexpr uint32_t k_debug_file_msg_id = 170102u;
const uint32_t k_fio_msg_ids[] = {k_debug_file_msg_id};
const MSG_POST_TYPE k_fio_msg_types[] = {MSG_POST_TYPE_WARNING};
const MSG_ID_REGISTRAR k_fio_msg_registrar(k_fio_msg_ids, k_fio_msg_types, 1);

constexpr int k_max_link_hops = 40;

std::string errno_text(int error) { return std::strerror(error); }

// "/proc/<this process>/fd/N" or "/proc/<this process>/task/<T>/fd/N": the descriptor N.
int own_descriptor(const std::string& path) {
  // The caller has resolved the directory part with realpath, which turns /proc/self into the
  // process number, so comparing with that number is enough.
  const std::string pid = std::to_string(::getpid());
  const std::string head = "/proc/" + pid + "/";
  if (path.compare(0, head.size(), head) != 0) return -1;
  std::string rest = path.substr(head.size());
  if (rest.compare(0, 5, "task/") == 0) {
    const std::size_t slash = rest.find('/', 5);
    if (slash == std::string::npos || slash == 5) return -1;
    for (std::size_t i = 5; i < slash; ++i)
      if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return -1;
    rest.erase(0, slash + 1);
  }
  // At most 12 characters leaves 9 digits after "fd/", and 999999999 still fits in an int, so the
  // sum below cannot overflow.
  if (rest.compare(0, 3, "fd/") != 0 || rest.size() == 3 || rest.size() > 12) return -1;
  int fd = 0;
  for (std::size_t i = 3; i < rest.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return -1;
    fd = fd * 10 + (rest[i] - '0');
  }
  return fd;
}

void set_identity(const struct stat& st, FIO_OUTPUT_TARGET* target) {
  target->regular = S_ISREG(st.st_mode);
  target->device = st.st_dev;
  target->inode = st.st_ino;
}

bool write_all(int fd, std::string_view text, int* failure) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *failure = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

using PRODUCER = std::function<void(const FIO_PIECE_SINK&)>;

// Writes every piece `produce` makes; after the first failure the rest are dropped.
void write_pieces(int fd, const PRODUCER& produce, int* failure) {
  // The failure must be 0 on entry, since it is also the flag that lets pieces through. The
  // producer is not told of an error and runs to its end.
  produce([fd, failure](std::string_view piece) {
    if (*failure == 0) write_all(fd, piece, failure);
  });
}

mode_t new_file_mode() {
  // umask can be read only by setting it, so it is set and put back. The mask has to be applied by
  // hand because fchmod ignores it: 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A name for a temporary file beside `base` that nobody else picks, no longer than a file name
// may be (a long base is cut short; O_EXCL keeps the name from meeting another file).
std::string temporary_name(const std::string& base) {
  static std::atomic<unsigned> counter{0};
  char suffix[48];
  std::snprintf(suffix, sizeof(suffix), ".%d.%u.tmp", static_cast<int>(::getpid()), counter.fetch_add(1));
  constexpr std::size_t k_name_max = 255;
  // With the suffix ".1234.0.tmp", 11 characters, a base of 255 is cut to 244. The counter tells
  // apart the temporaries of one process.
  return base.substr(0, k_name_max - std::strlen(suffix)) + suffix;
}

// The temporary file being written, which a terminating signal removes before the process ends
// (one at a time: a write that finds the slot taken goes unguarded).
std::atomic<bool> s_pending_taken{false};
volatile sig_atomic_t s_pending = 0;
int s_pending_dir = -1;
char s_pending_name[256];

// Uses only calls allowed in a signal handler. Restoring the default action and raising the signal
// again makes the process end by that signal, so its parent sees the usual status.
extern "C" void remove_pending_and_end(int sig) {
  if (s_pending != 0) ::unlinkat(s_pending_dir, s_pending_name, 0);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Guards `temp` in `dir_fd` while it exists; a signal whose action is not the default one is left
// to its program.
class PENDING_TEMPORARY {
 public:
  PENDING_TEMPORARY(int dir_fd, const std::string& temp) {
    static const bool installed = [] {
      for (const int sig : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction old{};
        // An ignored signal is passed over as well, so a program started under nohup keeps
        // ignoring SIGHUP.
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction action{};
        action.sa_handler = remove_pending_and_end;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
      }
      return true;
    }();
    (void)installed;
    // The length is tested first, so a name that does not fit does not take the slot. If exchange
    // returns true another write holds it, and m_owner stays false so that the destructor leaves
    // that slot alone.
    if (temp.size() >= sizeof(s_pending_name) || s_pending_taken.exchange(true)) return;
    m_owner = true;
    std::memcpy(s_pending_name, temp.c_str(), temp.size() + 1);
    s_pending_dir = dir_fd;
    // Set last, after the name and directory that the handler uses; the destructor clears it
    // before it frees the slot for another write to fill.
    s_pending = 1;
  }
  ~PENDING_TEMPORARY() {
    if (!m_owner) return;
    s_pending = 0;
    s_pending_taken = false;
  }
  PENDING_TEMPORARY(const PENDING_TEMPORARY&) = delete;
  PENDING_TEMPORARY& operator=(const PENDING_TEMPORARY&) = delete;

 private:
  bool m_owner = false;
};

// Writes what `produce` makes to a new file `temp` in `dir_fd`, then renames it onto `name` there; the
// temporary file is gone afterwards whatever happened, a terminating signal included. `mode` is
// the mode the file gets.
int write_and_rename(int dir_fd, const std::string& temp, const std::string& name, const PRODUCER& produce, mode_t mode) {
  // Declared before the file is created, so the guard covers its whole life. The handler uses
  // dir_fd, so the caller must keep it open until this returns.
  const PENDING_TEMPORARY guard(dir_fd, temp);
  const int fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Nothing is removed here: with O_EXCL, a file already under this name belongs to someone else.
  if (fd < 0) return errno;
  int failure = 0;
  write_pieces(fd, produce, &failure);
  // The data is forced out before the rename, so that a crash does not leave the final name on a
  // file whose content never reached the disk.
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (failure == 0 && ::fchmod(fd, mode) != 0) failure = errno;
  // close runs whatever happened before, and can report a late write error, so the rename waits
  // for it.
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) failure = errno;
  if (failure != 0) ::unlinkat(dir_fd, temp.c_str(), 0);
  return failure;
}

std::pair<std::string, std::string> split_parent(const std::string& path) {
  // Expects an absolute path: "/a/b" gives "/a" and "b", "/a" gives "/" and "a".
  const std::size_t slash = path.find_last_of('/');
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

bool fio_resolve_output(const std::string& path, FIO_OUTPUT_TARGET* target, std::string* error) {
  *target = FIO_OUTPUT_TARGET();
  auto fail = [&](int reason) {
    if (error != nullptr) *error = errno_text(reason);
    return false;
  };
  if (path.empty()) return fail(ENOENT);
  std::string current = path;
  if (current[0] != '/') {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return fail(errno);
    current = std::string(cwd) + "/" + current;
    std::free(cwd);
  }
  // Hop 0 looks at the path as given and hop 40 at the end of the fortieth link; if that is a link
  // too, the result is ELOOP.
  for (int hop = 0; hop <= k_max_link_hops; ++hop) {
    while (current.size() > 1 && current.back() == '/') current.pop_back();
    auto [parent, name] = split_parent(current);
    // Only the directory goes through realpath, which would fail on a file that does not exist yet
    // and would hide a final link. A missing directory is an error.
    char* real_parent = ::realpath(parent.c_str(), nullptr);
    if (real_parent == nullptr) return fail(errno);
    std::string resolved = real_parent;
    std::free(real_parent);
    if (name.empty() || name == "." || name == "..") return fail(EISDIR);
    resolved = (resolved == "/" ? "" : resolved) + "/" + name;
    // Tested before lstat, which shows these entries as links; for a pipe the link text is no
    // path. /dev/stdout usually gets here after its link to /proc/self/fd/1 is followed.
    const int fd = own_descriptor(resolved);
    if (fd >= 0) {
      struct stat st{};
      if (::fcntl(fd, F_GETFL) < 0 || ::fstat(fd, &st) != 0) return fail(EBADF);
      target->kind = FIO_OUTPUT_TARGET::DESCRIPTOR;
      target->path = resolved;
      target->descriptor = fd;
      set_identity(st, target);
      return true;
    }
    struct stat st{};
    if (::lstat(resolved.c_str(), &st) != 0) {
      // The directory exists, so this is a free name. A dangling link arrives here too, with the
      // path it leads to.
      if (errno != ENOENT) return fail(errno);
      target->kind = FIO_OUTPUT_TARGET::NEW_FILE;
      target->path = resolved;
      return true;
    }
    if (S_ISLNK(st.st_mode)) {
      // Links under /proc report size 0, hence the fixed length as a fallback.
      std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      const ssize_t n = ::readlink(resolved.c_str(), link.data(), link.size());
      if (n < 0) return fail(errno);
      link.resize(static_cast<std::size_t>(n));
      if (link.empty()) return fail(ENOENT);
      // A relative link counts from the directory that holds it: /a/l with "../b" gives "/a/../b",
      // which the next pass resolves to /b.
      current = link[0] == '/' ? link : split_parent(resolved).first + "/" + link;
      continue;
    }
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    // A device or pipe is written in place, as a rename would replace it with a plain file.
    target->kind = S_ISREG(st.st_mode) ? FIO_OUTPUT_TARGET::REGULAR_FILE : FIO_OUTPUT_TARGET::IN_PLACE;
    target->path = resolved;
    set_identity(st, target);
    return true;
  }
  return fail(ELOOP);
}

bool fio_same_output(const FIO_OUTPUT_TARGET& a, const FIO_OUTPUT_TARGET& b) {
  // Device and inode also match two hard links, or standard output sent to the file that a path
  // names. A new file has no identity, so resolved paths are compared; two devices or pipes never
  // match.
  if (a.regular && b.regular) return a.device == b.device && a.inode == b.inode;
  const bool a_file = a.kind == FIO_OUTPUT_TARGET::NEW_FILE || a.kind == FIO_OUTPUT_TARGET::REGULAR_FILE;
  const bool b_file = b.kind == FIO_OUTPUT_TARGET::NEW_FILE || b.kind == FIO_OUTPUT_TARGET::REGULAR_FILE;
  return a_file && b_file && a.path == b.path;
}

bool fio_output_is_input(const FIO_OUTPUT_TARGET& output, const std::string& input_path) {
  struct stat st{};
  if (output.regular && ::stat(input_path.c_str(), &st) == 0) return st.st_dev == output.device && st.st_ino == output.inode;
  // An input that does not exist yet can still be the file the output would make.
  FIO_OUTPUT_TARGET input;
  return fio_resolve_output(input_path, &input, nullptr) && fio_same_output(output, input);
}

bool fio_write_output(const std::string& path, const PRODUCER& produce, std::string* error) {
  FIO_OUTPUT_TARGET target;
  if (!fio_resolve_output(path, &target, error)) return false;
  int failure = 0;
  switch (target.kind) {
    case FIO_OUTPUT_TARGET::DESCRIPTOR:
      // The descriptor was open before this call and stays open afterwards.
      write_pieces(target.descriptor, produce, &failure);
      break;
    case FIO_OUTPUT_TARGET::IN_PLACE: {
      const int fd = ::open(target.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) {
        failure = errno;
        break;
      }
      write_pieces(fd, produce, &failure);
      if (::close(fd) != 0 && failure == 0) failure = errno;
      break;
    }
    case FIO_OUTPUT_TARGET::NEW_FILE:
    case FIO_OUTPUT_TARGET::REGULAR_FILE: {
      // Beside the file the links lead to, so that the rename stays on one file system and
      // replaces that file, not the link.
      const auto [dir, name] = split_parent(target.path);
      const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir_fd < 0) {
        failure = errno;
        break;
      }
      struct stat st{};
      // A replaced file keeps its permission bits, which the rename would otherwise lose. If it
      // has vanished since it was resolved, the mode of a new file is used.
      const mode_t mode = target.kind == FIO_OUTPUT_TARGET::REGULAR_FILE && ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                              ? st.st_mode & 0777
                              : new_file_mode();
      failure = write_and_rename(dir_fd, temporary_name(name), name, produce, mode);
      ::close(dir_fd);
      break;
    }
  }
  if (failure != 0 && error != nullptr) *error = errno_text(failure);
  return failure == 0;
}

bool fio_write_output(const std::string& path, const std::string& text, std::string* error) {
  return fio_write_output(path, [&text](const FIO_PIECE_SINK& sink) { sink(text); }, error);
}

bool fio_write_db_file(const std::string& name, const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  // A slash would lead out of the directory, and the system calls would read the name only up to a
  // null character.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    return fail("not a file name: \"" + name + "\"");
  }
  std::string label;
  if (fio_db_name_is_claimed(name, &label)) return fail("it is " + label);
  const std::string dir = gen_get_db_dir_path().get_full_path();
  std::error_code ec;
  // The error is not looked at, as a directory that could not be made shows up in the open below.
  std::filesystem::create_directories(dir, ec);
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return fail(errno_text(errno));
  const int failure = write_and_rename(dir_fd, temporary_name(name), name, [&text](const FIO_PIECE_SINK& sink) { sink(text); }, new_file_mode());
  ::close(dir_fd);
  return failure == 0 || fail(errno_text(failure));
}

bool fio_write_debug_file(const std::string& name, const std::string& text) {
  std::string why;
  if (fio_write_db_file(name, text, &why)) return true;
  const std::string path = gen_get_db_dir_path().get_full_path() + "/" + name;
  MSG_W message(nullptr);
  message.fill_args("Cannot write the debug file %1!s!: %2!s!/WFIO_DEBUG_FILE_NOT_WRITTEN", path.c_str(), why.c_str());
  message.set_id(k_debug_file_msg_id);
  message.post();
  return false;
}

namespace {
std::vector<std::pair<FIO_OUTPUT_TARGET, std::string>>& claimed_outputs() {
  static std::vector<std::pair<FIO_OUTPUT_TARGET, std::string>> claimed;
  return claimed;
}
}  // namespace

void fio_claim_output(const FIO_OUTPUT_TARGET& target, const std::string& label) { claimed_outputs().emplace_back(target, label); }

void fio_claim_input(const std::string& path, const std::string& label) {
  FIO_OUTPUT_TARGET target;
  std::string why;
  // A path that cannot be resolved, such as one in a missing directory, makes no claim and gives
  // no message. A missing file in an existing directory is claimed as a new one.
  if (fio_resolve_output(path, &target, &why)) claimed_outputs().emplace_back(target, label);
}

bool fio_db_name_is_claimed(const std::string& name, std::string* label) {
  if (claimed_outputs().empty()) return false;
  // The name itself, not what a link there leads to: a database file replaces such a link.
  char* real_dir = ::realpath(gen_get_db_dir_path().get_full_path().c_str(), nullptr);
  if (real_dir == nullptr) return false;
  FIO_OUTPUT_TARGET here;
  // Built in the form of a resolved path, without a double slash under the root, because the paths
  // may be compared as text.
  here.path = (std::string(real_dir) == "/" ? "" : std::string(real_dir)) + "/" + name;
  std::free(real_dir);
  struct stat st{};
  if (::lstat(here.path.c_str(), &st) == 0) {
    // The rename would replace the link and leave the file behind it untouched.
    if (S_ISLNK(st.st_mode)) return false;
    here.kind = S_ISREG(st.st_mode) ? FIO_OUTPUT_TARGET::REGULAR_FILE : FIO_OUTPUT_TARGET::IN_PLACE;
    set_identity(st, &here);
  }
  for (const auto& [target, what] : claimed_outputs()) {
    if (!fio_same_output(here, target)) continue;
    if (label != nullptr) *label = what;
    return true;
  }
  return false;
}

void fio_clear_claimed_outputs() { claimed_outputs().clear(); }

bool fio_read_file(const std::string& path, std::string* text, std::string* error, std::size_t max_bytes) {
  // Non-blocking, so that a pipe at the path is refused below instead of waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file";
    ::close(fd);
    return false;
  }
  text->clear();
  char buffer[65536];
  int failure = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = errno;
    if (n <= 0) break;
    // Tested before appending, so exactly max_bytes is allowed: with 100000, reads of 65536 and
    // 34464 pass and one more byte is refused. The text then still holds what was read before.
    if (text->size() + static_cast<std::size_t>(n) > max_bytes) {
      ::close(fd);
      *error = "it is larger than " + std::to_string(max_bytes) + " bytes";
      return false;
    }
    text->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (failure != 0) *error = std::strerror(failure);
  return failure == 0;
}

// The evaluating process: a design script runs in a child process bounded in CPU time, memory and
// wall-clock time, and hands back its design changes; the design file itself is read once, bounded
// in time and size.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tcl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/base/gen.h"
#include "host/base/sanitizer.h"
#include "host/netlist/design_file_internal.h"

namespace design_file_detail {

namespace {

constexpr bool k_sanitized = k_address_sanitizer;

std::string time_limit_text(const DESIGN_FILE_LIMITS& limits) {
  return "ran past its time limit (--design-time-limit " + std::to_string(limits.seconds) + " seconds)";
}

std::string memory_limit_text(const DESIGN_FILE_LIMITS& limits) {
  return "ran past its memory limit (--design-memory-limit " + std::to_string(limits.memory_mb) + " MB)";
}

int s_panic_fd = -1;
DESIGN_FILE_LIMITS s_child_limits;
constexpr int k_panic_status = 3;
constexpr int k_orphan_status = 5;

// Tcl gives up (a failed allocation, a value past its size cap): the outcome goes to the reading
// process as the last record, and this process ends.
[[noreturn]] HOST_PRINTF_FORMAT(1, 2) void child_panic(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  RECORDER recorder(s_panic_fd);
  // Tcl's allocator gives up only when the address-space cap refuses memory; the text may follow
  // what was being made ("list creation failed: unable to alloc ...").
  const bool memory = std::strstr(text, "unable to alloc") != nullptr || std::strstr(text, "unable to realloc") != nullptr;
  recorder.finish(false, 0,
                  memory ? "the design script " + memory_limit_text(s_child_limits)
                         : std::string("the design script stopped the interpreter: ") + text);
  ::_exit(k_panic_status);
}

long long resident_bytes(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/statm";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return 0;
  long long size = 0, resident = 0;
  const int n = std::fscanf(f, "%lld %lld", &size, &resident);
  std::fclose(f);
  return n == 2 ? resident * ::sysconf(_SC_PAGESIZE) : 0;
}

long long own_address_space_bytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long long size = 0;
  const int n = std::fscanf(f, "%lld", &size);
  std::fclose(f);
  return n == 1 ? size * ::sysconf(_SC_PAGESIZE) : 0;
}

[[noreturn]] void run_child(const std::string& raw, const DESIGN_FILE_LIMITS& limits, int fd) {
  const int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
  }
  rlimit cpu{static_cast<rlim_t>(limits.seconds) + 1, static_cast<rlim_t>(limits.seconds) + 2};
  ::setrlimit(RLIMIT_CPU, &cpu);
  // An address-space cap would stop the sanitizer's own reservations; the reading process
  // watches the resident size instead.
  if (!k_sanitized) {
    const auto bytes = static_cast<rlim_t>(own_address_space_bytes()) + static_cast<rlim_t>(limits.memory_mb) * (1u << 20);
    rlimit as{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &as);
  }
  s_panic_fd = fd;
  s_child_limits = limits;
  Tcl_SetPanicProc(child_panic);
  RECORDER recorder(fd);
  const OUTCOME out = evaluate(raw, limits, &recorder, true);
  recorder.finish(out.ok, out.line, out.message);
  ::_exit(0);
}

}  // namespace

bool evaluate_in_child(const std::string& raw, const DESIGN_FILE_LIMITS& limits, std::string* records, OUTCOME* outcome) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    outcome->message = std::string("cannot start the design reader: ") + std::strerror(errno);
    return false;
  }
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    outcome->message = std::string("cannot start the design reader: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    // Ends with the reading process, also when that one is killed (and when it died already,
    // before the request took effect).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(k_orphan_status);
    run_child(raw, limits, fds[1]);
  }
  ::close(fds[1]);
  const long long memory_cap = static_cast<long long>(limits.memory_mb) << 20;
  // Tcl's own time limit names the line; this one catches what Tcl cannot interrupt. Tcl's counts
  // from the start of the script in the child, which a busy machine can delay by seconds: this one
  // leaves it the time limit again as a margin, so that it is never the first to end a script
  // that Tcl can interrupt.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2 * static_cast<long long>(limits.seconds) + 2);
  std::string stopped;  // why the child was killed
  char buffer[1 << 16];
  bool open = true;
  while (stopped.empty()) {
    if (open) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
        if (n > 0) records->append(buffer, static_cast<std::size_t>(n));
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) open = false;
      }
    } else {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ::close(fds[0]);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
          outcome->message = "the design script " + time_limit_text(limits);
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == k_panic_status) {
          return true;  // Tcl gave up: its outcome is the last record
        } else {
          // A segmentation fault of the interpreter is how commands nested too deeply for its
          // stack end (each bracket level is a level of the parser's recursion).
          outcome->message = WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV
                                 ? "the design script crashed the interpreter (signal 11; commands nested too deeply run it out of stack)"
                             : WIFSIGNALED(status)
                                 ? "the design script crashed the interpreter (signal " + std::to_string(WTERMSIG(status)) + ")"
                                 : "the design script crashed the interpreter (exit status " +
                                       std::to_string(WEXITSTATUS(status)) + ")";
        }
        return false;
      }
      ::usleep(20000);
    }
    if (static_cast<long long>(records->size()) > memory_cap || resident_bytes(pid) > memory_cap) {
      stopped = "the design script " + memory_limit_text(limits);
    } else if (std::chrono::steady_clock::now() > deadline) {
      stopped = "the design script " + time_limit_text(limits);
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(fds[0]);
  outcome->message = stopped;
  return false;
}

bool read_text(const std::string& path, const DESIGN_FILE_LIMITS& limits, std::string* text, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st{};
  if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int reason = fd < 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : errno;
    if (fd >= 0) ::close(fd);
    *error = "cannot read " + path + ": " + std::strerror(reason);
    return false;
  }
  const std::size_t cap = std::min<std::size_t>(static_cast<std::size_t>(limits.memory_mb) << 20, 0x7fffffffu);
  if (S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
  char buffer[1 << 16];
  // A pipe that no writer has opened yet reads as empty: it is waited for, within the time limit,
  // until a writer has come (and, when it wrote nothing, gone).
  bool writer_seen = !S_ISFIFO(st.st_mode);
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n > 0) writer_seen = true;
    if (n > 0) {
      text->append(buffer, static_cast<std::size_t>(n));
      if (text->size() > cap) {
        ::close(fd);
        *error = path + ":1: expected a design file of at most " + std::to_string(cap >> 20) + " MB";
        return false;
      }
      continue;
    }
    if (n == 0 && writer_seen) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      const int reason = errno;
      ::close(fd);
      *error = "cannot read " + path + ": " + std::strerror(reason);
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::close(fd);
      *error = path + (writer_seen ? ": reading the design " : ": waiting for a writer of the design pipe ") + time_limit_text(limits);
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) > 0 && (p.revents & POLLHUP) != 0) writer_seen = true;
  }
  ::close(fd);
  return true;
}

}  // namespace design_file_detail

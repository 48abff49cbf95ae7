// Careless and hostile command lines and design files against the built hssi-fit: each case gives
// its exit status and message, and never changes the design file it was given.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RUN_RESULT {
  int status = -1;  // exit status, or 128 + signal
  std::string err;
};

// CPU seconds that one run of hssi-fit may use before the kernel stops it (SIGXCPU). A run that
// spins past it fails its case; a run that waits is stopped by ctest's timeout. No case depends on
// how long a run takes on the wall clock, which a busy machine stretches.
constexpr rlim_t k_cpu_seconds = 120;

// Runs hssi-fit with `args`; stdout goes to `out_path`, stdin comes from `in_path`; in `cwd` when
// given.
RUN_RESULT run_fit(const std::vector<std::string>& args, const std::string& out_path, const std::string& in_path,
                   const std::string& cwd = "") {
  int err_pipe[2];
  EXPECT_EQ(::pipe(err_pipe), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit cpu{k_cpu_seconds, k_cpu_seconds + 10};
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err_pipe[1], 2);
    std::vector<char*> argv;
    std::string program = HSSI_FIT;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  RUN_RESULT result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(err_pipe[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh directory per case under the build tree's temporary directory.
fs::path case_dir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("hssi_fit_hostile_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

const char* const k_design = "design d -part TV-S1\natom a|pad io_pad\n";

struct HOSTILE_CASE {
  const char* name;
  const char* design;             // the text of DIR/d.hssi; null for none
  std::vector<std::string> args;  // "@D" is DIR/d.hssi, a leading "@/" is DIR/
  int exit;
  const char* err;                // searched in stderr (ECMAScript)
  bool stdout_full = false;       // stdout is /dev/full
  bool stdin_design = false;      // stdin is the design file
  std::vector<std::pair<std::string, std::string>> links = {};  // symbolic links made in DIR: name, target
};

std::ostream& operator<<(std::ostream& os, const HOSTILE_CASE& c) { return os << c.name; }

class HostileTest : public ::testing::TestWithParam<HOSTILE_CASE> {};

TEST_P(HostileTest, ExitsWithItsMessage) {
  const HOSTILE_CASE& c = GetParam();
  const fs::path dir = case_dir(c.name);
  const fs::path design = dir / "d.hssi";
  if (c.design != nullptr) std::ofstream(design, std::ios::binary) << c.design;
  for (const auto& [name, target] : c.links) fs::create_symlink(target, dir / name);
  std::vector<std::string> args;
  for (const std::string& a : c.args) {
    if (a == "@D") {
      args.push_back(design.string());
    } else if (a.rfind("@/", 0) == 0) {
      args.push_back((dir / a.substr(2)).string());
    } else {
      args.push_back(a);
    }
  }
  args.push_back("--db-dir");
  args.push_back((dir / "db").string());
  const RUN_RESULT r = run_fit(args, c.stdout_full ? "/dev/full" : (dir / "stdout.txt").string(),
                               c.stdin_design ? design.string() : "/dev/null");
  EXPECT_EQ(r.status, c.exit) << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err))) << "stderr: " << r.err;
  if (c.design != nullptr) {
    EXPECT_EQ(read_file(design), c.design) << "the design file changed";
  }
  // Nothing of these runs writes a debug dump, so the database directory is never made.
  EXPECT_FALSE(fs::exists(dir / "db"));
  fs::remove_all(dir);
}

// clang-format off
const HOSTILE_CASE k_command_lines[] = {
    {"report_is_design", k_design, {"--design", "@D", "--report", "@D"}, 2,
     "^hssi-fit: --report .*d.hssi is the design file: an output never replaces an input\n$"},
    {"dump_is_design", k_design, {"--design", "@D", "--dump-device", "@D"}, 2, "--dump-device .* is the design file"},
    {"dump_db_is_design_by_other_name", k_design, {"--design", "@D", "--dump-device-db", "@/./sub/./d.hssi"}, 2,
     "--dump-device-db .* is the design file", false, false, {{"sub", "."}}},
    {"two_outputs_one_file", k_design, {"--part", "TV-S1", "--report", "@/r.json", "--dump-device", "@/r.json"}, 2,
     "--dump-device .*r.json is the same file as --report .*r.json"},
    // Outputs are followed through their links: what counts is the file they lead to.
    {"two_outputs_one_new_file_through_link", k_design, {"--part", "TV-S1", "--report", "@/new.json", "--dump-device", "@/l.json"}, 2,
     "--dump-device .*l.json is the same file as --report .*new.json", false, false, {{"l.json", "new.json"}}},
    {"output_through_link_is_design", k_design, {"--design", "@D", "--report", "@/l.json"}, 2,
     "--report .*l.json is the design file: an output never replaces an input", false, false, {{"l.json", "d.hssi"}}},
    {"output_is_plugin", k_design, {"--part", "TV-S1", "--plugin", "@D", "--dump-device-db", "@/p.so"}, 2,
     "--dump-device-db .*p.so is the plug-in: an output never replaces an input", false, false, {{"p.so", "./d.hssi"}}},
    {"output_through_link_loop", k_design, {"--part", "TV-S1", "--report", "@/loop_a"}, 2,
     "cannot write --report .*loop_a: Too many levels of symbolic links", false, false, {{"loop_a", "loop_b"}, {"loop_b", "loop_a"}}},
    {"output_through_link_into_missing_directory", k_design, {"--part", "TV-S1", "--report", "@/l.json"}, 2,
     "cannot write --report .*l.json: No such file or directory", false, false, {{"l.json", "missing/r.json"}}},
    {"output_is_directory", k_design, {"--part", "TV-S1", "--report", "@/"}, 2, "cannot write --report .*: it is a directory"},
    {"empty_report", k_design, {"--part", "TV-S1", "--report", ""}, 2, "--report needs a value, got an empty one"},
    {"part_twice", k_design, {"--part", "TV-S1", "--part", "TV-S2"}, 2, "--part is given twice"},
    {"design_twice", k_design, {"--design", "@D", "--design", "@D"}, 2, "--design is given twice"},
    {"unknown_part_names_generated_sizes", nullptr, {"--part", "TV-S2000"}, 2, "known parts: TV-S<N>, TV-S<N>-2C, TV-S<N>-NA, KV-S<N>, KV-S<N>-F17, KV-S<N>-ES, RW-S<N>, RK-S<N> \\(N from 1 to 1024\\), TV-S1-ES, TV-S4-ES, KV-S2-780\\)"},
    {"plugin_relative_name", nullptr, {"--part", "TV-S1", "--plugin", "libhssi.so"}, 2,
     "cannot load the plug-in libhssi.so: \\./libhssi.so: cannot open"},
    // Every --set is checked before anything runs.
    {"set_value_out_of_range", nullptr, {"--part", "TV-S2", "--set", "ftv_module_hssi_pcie_hip_x4_lc_pll_index=3"}, 2,
     "^hssi-fit: --set ftv_module_hssi_pcie_hip_x4_lc_pll_index=3: expected an integer from 0 to 2 \\(see hssi-fit --list-options\\)\n$"},
    {"set_unknown_option", nullptr, {"--part", "TV-S1", "--set", "ftv_module_hssi_debg=on"}, 2,
     "^hssi-fit: --set ftv_module_hssi_debg=on: unknown option \\(see hssi-fit --list-options\\)\n$"},
    {"set_value_of_wrong_type", nullptr, {"--part", "TV-S1", "--set", "ftv_module_hssi_debug=maybe"}, 2,
     "^hssi-fit: --set ftv_module_hssi_debug=maybe: expected a truth value \\(on, off, true, false, yes, no, 1 or 0\\)"},
    {"device_db_dump_to_full_disk", nullptr, {"--part", "TV-S1", "--dump-device-db", "/dev/full"}, 2,
     "^hssi-fit: cannot write the device database dump /dev/full: No space left on device\n$"},
    {"device_dump_to_full_disk", nullptr, {"--part", "TV-S1", "--dump-device", "/dev/full"}, 2,
     "^hssi-fit: cannot write the device dump /dev/full: No space left on device\n$"},
    {"report_to_full_disk", nullptr, {"--part", "TV-S1", "--report", "/dev/full"}, 2,
     "^hssi-fit: cannot write the report file /dev/full: No space left on device\n$"},
    {"text_report_to_full_disk", nullptr, {"--part", "TV-S1"}, 2,
     "^hssi-fit: cannot write the report to standard output: No space left on device\n$", true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(CommandLine, HostileTest, ::testing::ValuesIn(k_command_lines),
                         [](const auto& info) { return std::string(info.param.name); });

// Design files as a careless user or an attacker writes them. Each must end with its exit status
// and message, and without touching anything outside. A case that checks the time limit runs a
// script that never ends, so that only the limit can end it; the other cases get a time limit far
// beyond what they need, so that a busy machine cannot turn their outcome into the time limit's.
#define HEAD "design d -part TV-S1\n"
#define LIMITS "--design-time-limit", "3", "--design-memory-limit", "512"
#define GENEROUS_TIME "--design-time-limit", "600"
// clang-format off
const HOSTILE_CASE k_design_files[] = {
    // What still reaches the process or its files once the interpreter is made safe.
    {"chan_pipe", HEAD "lassign [chan pipe] r w\ngets $r\n", {"--design", "@D"}, 2, "d.hssi:2: unknown or ambiguous subcommand \"pipe\""},
    {"chan_create", HEAD "chan create read x\n", {"--design", "@D"}, 2, "d.hssi:2: unknown or ambiguous subcommand \"create\""},
    {"chan_push", HEAD "chan push stdin x\n", {"--design", "@D"}, 2, "d.hssi:2: unknown or ambiguous subcommand \"push\""},
    {"chan_pipe_by_name", HEAD "::tcl::chan::pipe\n", {"--design", "@D"}, 2, "d.hssi:2: invalid command name \"::tcl::chan::pipe\""},
    {"encoding_system", HEAD "::tcl::encoding::system iso8859-1\n", {"--design", "@D"}, 2, "d.hssi:2: invalid command name"},
    {"encoding_by_path", HEAD "::tcl::encoding::convertfrom ../../x abc\n", {"--design", "@D"}, 2, "d.hssi:2: invalid command name"},
    {"clock_environment", HEAD "::tcl::clock::getenv HOME\n", {"--design", "@D"}, 2, "d.hssi:2: invalid command name"},
    {"assembler", HEAD "::tcl::unsupported::assemble {push 1}\n", {"--design", "@D"}, 2, "d.hssi:2: invalid command name"},
    {"host_name", HEAD "info hostname\n", {"--design", "@D"}, 2, "d.hssi:2: unknown or ambiguous subcommand \"hostname\""},
    {"process_id", HEAD "\npid\n", {"--design", "@D"}, 2, "d.hssi:3: invalid command name \"pid\""},
    {"exec_built_at_run_time", HEAD "[string cat ex ec] ls\n", {"--design", "@D"}, 2, "d.hssi:2: invalid command name \"exec\""},
    // The static check: data words pass, a lone carriage return does not split a command.
    {"data_words_pass", HEAD "set kinds {load open exec}\nforeach k $kinds { set last $k }\noption ftv_disconnect_fxmms $last\n", {"--design", "@D"}, 0, "^$"},
    {"lone_carriage_return", "design d -part TV-S1\ratom a io_pad\rexec touch x\n", {"--design", "@D"}, 2,
     "d.hssi:1: expected \"design NAME -part PART"},
    // Read once, as UTF-8, whole.
    {"ctrl_z_does_not_end_the_file", HEAD "# \x1a\natom a io_pad\natom a io_pad\n", {"--design", "@D"}, 2,
     "d.hssi:4: expected a new atom path, \"a\" is declared already"},
    {"design_on_stdin", HEAD "atom a io_pad\natom a io_pad\n", {"--design", "/dev/stdin"}, 2,
     "/dev/stdin:3: expected a new atom path", false, true},
    {"design_is_directory", nullptr, {"--design", "@/"}, 2, "cannot read .*: Is a directory\n$"},
    {"nul_in_path", HEAD "atom {a\x01" "b} io_pad\n", {"--design", "@D"}, 2, "d.hssi:2: expected an atom path .*got \"a\\\\x01b\"\n$"},
    {"nul_byte_in_path", HEAD "atom a\\0b io_pad\n", {"--design", "@D"}, 2, "d.hssi:2: expected an atom path .*got \"a\\\\x00b\"\n$"},
    {"escape_sequence_in_message", HEAD "atom a {\x1b[2Jx}\n", {"--design", "@D"}, 2, "got \"\\\\x1b\\[2Jx\"\n$"},
    {"stray_byte_in_message", HEAD "atom a \xff\xfe\n", {"--design", "@D"}, 2, "got \"\xc3\xbf\xc3\xbe\"\n$"},
    // C1 controls, separators and bidirectional overrides are escaped as C0 controls are.
    {"c1_control_in_message", HEAD "atom a \"x\u009b31mC1\u0085y\"\n", {"--design", "@D"}, 2, "got \"x\\\\u009b31mC1\\\\u0085y\"\n$"},
    {"huge_message_is_clipped", HEAD "expected [string repeat y 20000000]\n", {"--design", "@D", GENEROUS_TIME}, 2,
     "d.hssi:2: expected y{4087}\\.\\.\\. \\(19995913 bytes more\\)\n$"},
    {"bidi_override_in_message", HEAD "expected \"bad \u202e \u2028 \u2067\"\n", {"--design", "@D"}, 2,
     "d.hssi:2: expected bad \\\\u202e \\\\u2028 \\\\u2067\n$"},
    // Repeated options of the design commands.
    {"part_twice", "design d -part TV-S1 -part TV-S2\n", {"--design", "@D"}, 2, "d.hssi:1: expected -part once"},
    {"global_twice", HEAD "atom a io_pad\natom b io_ibuf\nconnect a:116 b:10 -global 1 -global 2\n", {"--design", "@D"}, 2,
     "d.hssi:4: expected -global once"},
    // Scripts that would hang the tool or exhaust the machine stop at a limit.
    {"waits_for_ever", HEAD "vwait forever\n", {"--design", "@D", LIMITS}, 2,
     "d.hssi:2: expected the design script to finish within 3 seconds"},
    {"sleeps", HEAD "after 100000000\n", {"--design", "@D", LIMITS}, 2, "d.hssi:2: expected the design script to finish within 3 seconds"},
    {"exponential_match", HEAD "string match [string repeat *a 30]b [string repeat a 200]\n", {"--design", "@D", LIMITS}, 2,
     "d.hssi: the design script ran past its time limit \\(--design-time-limit 3 seconds\\)\n$"},
    {"value_past_the_cap", HEAD "set s [string repeat x 100000000]\nwhile 1 { append s $s }\n",
     {"--design", "@D", GENEROUS_TIME, "--design-memory-limit", "256"}, 2,
     "d.hssi: the design script (ran past its memory limit \\(--design-memory-limit 256 MB\\)|stopped the interpreter: max size)"},
    {"growing_dict", HEAD "while 1 { dict set d [incr i] [string repeat x 1000] }\n", {"--design", "@D", LIMITS}, 2,
     "d.hssi(:2: expected the design script to finish within 3 seconds|: the design script ran past its memory limit)"},
    // A list too long for the memory limit is refused naming the limit (Tcl's allocation fails
    // under the address-space cap, or the resident size passes the limit first).
    {"list_past_the_cap", HEAD "set l [lrepeat 400000000 x]\n", {"--design", "@D", GENEROUS_TIME, "--design-memory-limit", "512"}, 2,
     "d.hssi: the design script ran past its memory limit \\(--design-memory-limit 512 MB\\)\n$"},
    {"deep_nesting", HEAD "eval [string repeat {[list } 100000]1[string repeat {]} 100000]\n",
     {"--design", "@D", GENEROUS_TIME, "--design-memory-limit", "512"}, 2, "d.hssi: the design script crashed the interpreter"},
    // Options of the design file are checked as --set checks them, at their line.
    {"lc_pll_index_out_of_range", "design d -part TV-S2\noption ftv_module_hssi_pcie_hip_x4_lc_pll_index 3\n", {"--design", "@D"}, 2,
     "d.hssi:2: expected an integer from 0 to 2 for option ftv_module_hssi_pcie_hip_x4_lc_pll_index, got \"3\"\n$"},
    {"option_not_a_truth_value", HEAD "option ftv_module_hssi_enable_merging maybe\n", {"--design", "@D"}, 2,
     "^hssi-fit: .*d.hssi:2: expected a truth value \\(on, off, true, false, yes, no, 1 or 0\\) for option ftv_module_hssi_enable_merging, got \"maybe\"\n$"},
    {"option_unknown", HEAD "\noption no_such_opt 1\n", {"--design", "@D"}, 2,
     "d.hssi:3: expected an option that the system reads, got \"no_such_opt\"\n$"},
    {"bad_time_limit", k_design, {"--design", "@D", "--design-time-limit", "0"}, 2, "--design-time-limit needs a number of seconds"},
    {"bad_memory_limit", k_design, {"--design", "@D", "--design-memory-limit", "lots"}, 2, "--design-memory-limit needs a number of MB"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(DesignFile, HostileTest, ::testing::ValuesIn(k_design_files),
                         [](const auto& info) { return std::string(info.param.name); });

// A design pipe that no writer has opened is waited for within the time limit, not read as an
// empty design; a writer that comes then is read.
TEST(HostileDesign, PipeWaitsForItsWriter) {
  const fs::path dir = case_dir("design_pipe");
  const fs::path pipe = dir / "d.fifo";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const RUN_RESULT lonely = run_fit({"--design", pipe.string(), "--design-time-limit", "1", "--db-dir", (dir / "db").string()},
                                    (dir / "out.txt").string(), "/dev/null");
  EXPECT_EQ(lonely.status, 2);
  EXPECT_NE(lonely.err.find("d.fifo: waiting for a writer of the design pipe ran past its time limit (--design-time-limit 1 seconds)"),
            std::string::npos)
      << lonely.err;
  const pid_t writer = ::fork();
  if (writer == 0) {
    std::ofstream(pipe, std::ios::binary) << "design d -part TV-S1\natom a io_pad\natom a io_pad\n";
    ::_exit(0);
  }
  const RUN_RESULT read = run_fit({"--design", pipe.string(), "--design-time-limit", "600", "--db-dir", (dir / "db").string()},
                                  (dir / "out.txt").string(), "/dev/null");
  ::waitpid(writer, nullptr, 0);
  EXPECT_EQ(read.status, 2);
  EXPECT_NE(read.err.find("d.fifo:3: expected a new atom path"), std::string::npos) << read.err;
  fs::remove_all(dir);
}

// The JSON report is written whole once the run is over; a run that failed on bad input writes
// it too, and an existing report is replaced only then.
TEST(HostileReport, WrittenWholeAfterTheRun) {
  const fs::path dir = case_dir("report_after_run");
  const fs::path report = dir / "r.json";
  std::ofstream(report) << "old";
  const RUN_RESULT r = run_fit({"--part", "XX-S1", "--report", report.string(), "--db-dir", (dir / "db").string()},
                               (dir / "out.txt").string(), "/dev/null");
  EXPECT_EQ(r.status, 2);
  const std::string json = read_file(report);
  EXPECT_NE(json.find("\"exit_status\": 2"), std::string::npos) << json;
  EXPECT_NE(json.find("unknown part 'XX-S1'"), std::string::npos) << json;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().filename().string().find("r.json."), std::string::npos) << "temporary file left: " << e.path();
  }
  fs::remove_all(dir);
}

// A report named through a link goes to the link's target, and the link stays a link.
TEST(HostileReport, WrittenThroughALink) {
  const fs::path dir = case_dir("report_through_link");
  fs::create_directories(dir / "shared");
  std::ofstream(dir / "shared" / "run42.json") << "old";
  fs::create_symlink("shared/run42.json", dir / "r.json");
  const RUN_RESULT r = run_fit({"--part", "TV-S1", "--report", (dir / "r.json").string(), "--db-dir", (dir / "db").string()},
                               (dir / "out.txt").string(), "/dev/null");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "r.json"));
  const std::string json = read_file(dir / "shared" / "run42.json");
  EXPECT_NE(json.find("\"exit_status\": 0"), std::string::npos) << json;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shared"), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

// Gives the process a /dev of its own, in a private mount namespace, so that a run that wrongly
// replaced /dev/stdout would replace this one only. False when the system refuses.
bool private_dev() {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  // Opened in the new namespace, so that it can be bound into the new /dev.
  const int null_fd = ::open("/dev/null", O_PATH | O_CLOEXEC);
  if (null_fd < 0 || ::mount("none", "/dev", "tmpfs", 0, "mode=0755") != 0) return false;
  ::close(::open("/dev/null", O_WRONLY | O_CREAT, 0666));
  const std::string source = "/proc/self/fd/" + std::to_string(null_fd);
  if (::mount(source.c_str(), "/dev/null", nullptr, MS_BIND, nullptr) != 0) return false;
  ::close(null_fd);
  return ::symlink("/proc/self/fd", "/dev/fd") == 0 && ::symlink("/proc/self/fd/1", "/dev/stdout") == 0;
}

// "--report /dev/stdout" writes the JSON report to standard output after the text report (here a
// file of the test's directory), and /dev/stdout stays the link it was. Run as root, the test
// makes a /dev of its own first, so that the machine's is never at stake.
TEST(HostileReport, WrittenToStandardOutput) {
  // The test's own mount namespace, to return to afterwards.
  const int own_namespace = ::geteuid() == 0 ? ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC) : -1;
  struct RETURN {
    int fd;
    ~RETURN() {
      if (fd >= 0 && ::setns(fd, CLONE_NEWNS) != 0) std::abort();
      if (fd >= 0) ::close(fd);
    }
  } back{own_namespace};
  if (::geteuid() == 0 && (own_namespace < 0 || !private_dev())) GTEST_SKIP() << "run as root without a private mount namespace for /dev";
  const fs::path dir = case_dir("report_to_stdout");
  const RUN_RESULT r = run_fit({"--part", "TV-S1", "--report", "/dev/stdout", "--db-dir", (dir / "db").string()},
                               (dir / "out.txt").string(), "/dev/null");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string out = read_file(dir / "out.txt");
  const std::size_t text_end = out.find("result: success\n");
  const std::size_t json = out.find("\"exit_status\": 0");
  EXPECT_NE(text_end, std::string::npos) << out;
  EXPECT_NE(json, std::string::npos) << out;
  EXPECT_LT(text_end, json) << out;
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
  EXPECT_EQ(fs::read_symlink("/dev/stdout"), "/proc/self/fd/1");
  fs::remove_all(dir);
}

// Whether a process runs: its /proc entry exists and is not a zombie.
bool running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  const std::size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z' && stat[end + 2] != 'X';
}

// Killing hssi-fit while the design script runs ends the child that runs it, rather than leaving
// it to spin until its own limit (a day here).
TEST(HostileDesign, ReaderChildEndsWithHssiFit) {
  const fs::path dir = case_dir("killed_fit");
  std::ofstream(dir / "d.hssi") << "design d -part TV-S1\nwhile 1 {}\n";
  const pid_t fit = ::fork();
  if (fit == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    const std::string design = (dir / "d.hssi").string();
    const std::string db = (dir / "db").string();
    ::execl(HSSI_FIT, HSSI_FIT, "--design", design.c_str(), "--design-time-limit", "86400", "--db-dir", db.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(fit, 0);
  pid_t reader = 0;
  while (reader == 0 && running(fit)) {
    std::ifstream children("/proc/" + std::to_string(fit) + "/task/" + std::to_string(fit) + "/children");
    if (!(children >> reader)) reader = 0;
    if (reader == 0) ::usleep(10000);
  }
  ::kill(fit, SIGKILL);
  ::waitpid(fit, nullptr, 0);
  ASSERT_NE(reader, 0) << "hssi-fit started no design reader";
  // The child ends at once; a child left behind spins for a day, which ctest's timeout ends.
  while (running(reader)) ::usleep(10000);
  fs::remove_all(dir);
}

// A design file that switches every debug dump on gets its dumps in the database directory
// only: nothing in the working directory, nothing written through a link in the database
// directory.
TEST(HostileDesign, DumpOptionsWriteOnlyIntoTheDatabaseDirectory) {
  const char* root = std::getenv("HSSI_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  const fs::path dir = case_dir("dump_options");
  std::string design = read_file(fs::path(root) / "examples" / "tv_pll_channel_bonded.hssi");
  for (const char* option : {"ftv_module_hssi_enable_clustering_info_dump", "ftv_hssi_builder_iqtxrx_pclk_write_rcf_to_file",
                             "ftv_module_hssi_merge_dump_netlist", "ftv_module_hssi_insert_dummy_channels_dump_netlist",
                             "ftv_module_hssi_fixup_fxmm_interface_dump_netlist", "hssi_insert_atoms_rarp_atom_dump",
                             "hssi_dump_fitter_atom_solver_netlist"}) {
    design += std::string("option ") + option + " on\n";
  }
  std::ofstream(dir / "d.hssi") << design;
  fs::create_directories(dir / "db");
  std::ofstream(dir / "victim.txt") << "keep";
  fs::create_symlink("../victim.txt", dir / "db" / "ftv_hssi_cluster_info.csv");
  const RUN_RESULT r = run_fit({"--design", (dir / "d.hssi").string(), "--db-dir", (dir / "db").string()},
                               (dir / "stdout.txt").string(), "/dev/null", dir.string());
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> top;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) top.push_back(e.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"d.hssi", "db", "stdout.txt", "victim.txt"}));
  EXPECT_EQ(read_file(dir / "victim.txt"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir / "db" / "ftv_hssi_cluster_info.csv"));
  EXPECT_EQ(read_file(dir / "db" / "ftv_hssi_cluster_info.csv").rfind("cluster_type,", 0), 0u);
  int netlists = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir / "db")) netlists += e.path().extension() == ".nld";
  EXPECT_GE(netlists, 2) << "the merge and dummy-channel dumps, before and after";
  fs::remove_all(dir);
}

// The channel planner, switched on by a design file, writes its two files into the database
// directory without following a link there and never over the design file, says nothing on
// standard output, and takes an FXMM interface that no controller addresses as one without a
// reconfiguration source.
TEST(HostileDesign, ChannelPlannerWritesOnlyItsOwnFiles) {
  const char* root = std::getenv("HSSI_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  const fs::path dir = case_dir("planner_files");
  fs::create_directories(dir / "db");
  // The design file lies in the database directory under the name of the planner's design dump.
  const fs::path design = dir / "db" / "fpp_design.before_channel_planner.txt";
  const std::string text =
      read_file(fs::path(root) / "examples" / "tv_duplex.hssi") + "option ftv_module_hssi_enable_channel_placement_planner_checks on\n";
  std::ofstream(design) << text;
  std::ofstream(dir / "victim.txt") << "keep";
  fs::create_symlink("../victim.txt", dir / "db" / "ftv_hssi_channel_planner_data.csv");
  const RUN_RESULT r = run_fit({"--design", design.string(), "--db-dir", (dir / "db").string()}, (dir / "stdout.txt").string(), "/dev/null");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(design), text);
  EXPECT_EQ(read_file(dir / "victim.txt"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir / "db" / "ftv_hssi_channel_planner_data.csv"));
  EXPECT_EQ(read_file(dir / "db" / "ftv_hssi_channel_planner_data.csv").rfind("#name,", 0), 0u);
  const std::string out = read_file(dir / "stdout.txt");
  EXPECT_NE(out.find("Cannot write the debug file " + design.string() + ": it is the design file"), std::string::npos) << out;
  EXPECT_EQ(out.find("loc --"), std::string::npos) << out;
  EXPECT_NE(out.find("\npart: TV-S1\n"), std::string::npos) << out;
  fs::remove_all(dir);
}

// The debug log replaces an existing file only once the run has compiled: a design that stops at
// its line leaves it as it was. A log that cannot be written fails the run but keeps its report.
TEST(HostileDebugLog, KeptUntilTheRunWritesIt) {
  const fs::path dir = case_dir("debug_log");
  std::ofstream(dir / "bad.hssi") << "design d -part TV-S1\nno_such_command\n";
  std::ofstream(dir / "good.hssi") << k_design;
  std::ofstream(dir / "log.txt") << "PRECIOUS";
  RUN_RESULT r = run_fit({"--design", (dir / "bad.hssi").string(), "--debug-log", (dir / "log.txt").string()}, (dir / "out.txt").string(),
                         "/dev/null", dir.string());
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("bad.hssi:2:"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir / "log.txt"), "PRECIOUS");
  r = run_fit({"--design", (dir / "good.hssi").string(), "--debug-log", (dir / "log.txt").string()}, (dir / "out.txt").string(), "/dev/null",
              dir.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(read_file(dir / "log.txt"), "PRECIOUS");
  r = run_fit({"--design", (dir / "good.hssi").string(), "--debug-log", "/dev/full"}, (dir / "out.txt").string(), "/dev/null", dir.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "hssi-fit: cannot write --debug-log /dev/full: No space left on device\n");
  EXPECT_NE(read_file(dir / "out.txt").find("\nresult: success\n"), std::string::npos);
  fs::remove_all(dir);
}

// What the text report prints of the design is one line per field: a design name or a location
// value holding a line end cannot forge the verdict of a failed run, in the report or in a
// printed message.
TEST(HostileReport, DesignTextCannotForgeReportLines) {
  const char* root = std::getenv("HSSI_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  const fs::path dir = case_dir("forged_name");
  std::string design = read_file(fs::path(root) / "examples" / "tv_unplaceable.hssi");
  const std::string line = "design tv_unplaceable -part TV-S1";
  ASSERT_NE(design.find(line), std::string::npos);
  design.replace(design.find(line), line.size(), "design \"tv_unplaceable\\nresult: success\" -part TV-S1");
  design += "assign tv_unplaceable|a|rx_pad LOCATION \"PIN_Q\\nresult: success\"\n";
  std::ofstream(dir / "d.hssi") << design;
  const RUN_RESULT r = run_fit({"--design", (dir / "d.hssi").string(), "--db-dir", (dir / "db").string()},
                               (dir / "out.txt").string(), "/dev/null");
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string out = read_file(dir / "out.txt");
  EXPECT_EQ(out.find("\nresult: success"), std::string::npos) << out;
  EXPECT_NE(out.find("\ndesign: tv_unplaceable\\x0aresult: success (" ), std::string::npos) << out;
  EXPECT_NE(out.find("Ignored location assignment PIN_Q\\x0aresult: success to tv_unplaceable|a|rx_pad"), std::string::npos) << out;
  EXPECT_NE(out.find("\nresult: failed\n"), std::string::npos) << out;
  fs::remove_all(dir);
}

}  // namespace

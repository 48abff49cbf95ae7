// flow/<strips>: the whole flow as a user runs it: `hssi-fit --design FILE --report FILE.json` on a
// fully used TV-S<N> design (per strip a reference clock, per triplet an LC PLL clocking its three
// duplex channels), from the program's start to its end (reading the design in its own process,
// the hand-over, the device, every step, the verifier, the report). Each iteration runs the
// program once; the time is the wall clock of the run, and the counters give its CPU time and the
// peak resident size of the program (the design-reading process not included; the JSON report
// gives it). The program is the build's tools/hssi-fit, or $HSSI_FIT.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string hssi_fit_path() {
  if (const char* env = std::getenv("HSSI_FIT"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (exe.parent_path() / ".." / "tools" / "hssi-fit").lexically_normal().string();
}

std::string full_design_text(int strips) {
  return "design tv_full -part TV-S" + std::to_string(strips) + "\nfor {set s 0} {$s < " + std::to_string(strips) +
         "} {incr s} {\n"
         "  tv_refclk tv_full|s${s}_rc\n"
         "  foreach t {0 1} {\n"
         "    tv_txpll tv_full|s${s}_t${t}_pll tv_full|s${s}_rc lc\n"
         "    foreach c {0 1 2} {\n"
         "      tv_duplex tv_full|s${s}_t${t}_ch$c tv_full|s${s}_rc tv_full|s${s}_t${t}_pll\n"
         "    }\n"
         "  }\n"
         "}\n";
}

void flow(benchmark::State& state) {
  const int strips = static_cast<int>(state.range(0));
  char dir_template[] = "/tmp/bench_flow_XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  const std::filesystem::path dir = dir_template;
  const std::string design = (dir / "full.hssi").string();
  const std::string report = (dir / "full.json").string();
  std::ofstream(design) << full_design_text(strips);
  const std::string program = hssi_fit_path();
  std::vector<std::string> args = {program, "--design", design, "--report", report, "--db-dir", (dir / "db").string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  double cpu_seconds = 0;
  double peak_mb = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError(("cannot run " + program).c_str());
      break;
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("hssi-fit failed on the design");
      break;
    }
    cpu_seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    peak_mb = std::max(peak_mb, static_cast<double>(usage.ru_maxrss) / 1024.0);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::filesystem::remove_all(dir);
  state.counters["cpu_s"] = benchmark::Counter(cpu_seconds, benchmark::Counter::kAvgIterations);
  state.counters["peak_mb"] = peak_mb;
  state.counters["channels"] = 6.0 * strips;
  state.SetComplexityN(strips);
}

}  // namespace

BENCHMARK(flow)->Arg(64)->Arg(256)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();

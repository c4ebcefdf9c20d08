// How fast a whole run gets through a large CONFIG.SYS (scan, rewrite, backup), measured next to
// a plain line-by-line copy of the same file on the same emulated drive through the same text
// layer. Every run is a program run of its own on a fresh emulated PC in a child process; the
// child times itself from program start to program end and hands the time back through a pipe.
//
//   build/config_throughput [--lines=N] [google benchmark options]
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emulator/core/emulator.h"
#include "emulator/testing/testing.h"
#include "installer/installer.h"
#include "runtime/program.h"
#include "runtime/text_file.h"

namespace {

namespace fs = std::filesystem;

int line_count = 100000;

struct Drive {
  fs::path root;
  std::string config;  // CONFIG.SYS as it is put on the drive before every run
};

// A configuration whose driver line is the last one, so that the scan reads every line and the
// rewrite moves the driver line across the whole file.
std::string make_config(int lines) {
  std::string text = "FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n";
  for (int i = 3; i < lines; ++i) {
    text += "REM line " + std::to_string(i) + " of a long configuration, kept as it is\r\n";
  }
  text += "DEVICE=C:\\TARPIN\\TARPIN.SYS /X\r\n";
  return text;
}

Drive& drive() {
  static Drive d = [] {
    Drive made;
    made.root = fs::temp_directory_path() / ("quorvel-bench-" + std::to_string(getpid()));
    made.config = make_config(line_count);
    return made;
  }();
  return d;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The drive as every run finds it: CONFIG.SYS, the driver in C:\TARPIN, nothing else.
void prepare_drive() {
  const Drive& d = drive();
  fs::remove_all(d.root);
  fs::create_directories(d.root / "TARPIN");
  write_file(d.root / "CONFIG.SYS", d.config);
  write_file(d.root / "TARPIN" / "TARPIN.SYS", "driver");
}

emulator::Config machine_config() {
  emulator::Config config;
  config.drives[2].kind = emulator::DriveKind::directory;
  config.drives[2].host_directory = drive().root.string();
  config.drives[2].current_directory = "TARPIN";
  return config;
}

// The copy program: C:\CONFIG.SYS line by line into C:\COPY.SYS.
runtime::FileVar copy_source;
runtime::FileVar copy_target;

void copy_main() {
  runtime::bind(copy_source, "C:\\CONFIG.SYS");
  runtime::bind(copy_target, "C:\\COPY.SYS");
  if (runtime::open_for_reading(copy_source) != 0) runtime::end_program(2);
  if (runtime::open_for_writing(copy_target) != 0) runtime::end_program(3);
  while (!runtime::at_end(copy_source)) {
    bool line_ended = false;
    while (!line_ended) {
      runtime::BoundedString piece;
      if (runtime::read_line_piece(copy_source, piece, line_ended) != 0) runtime::end_program(4);
      if (runtime::write_item(copy_target, piece) != 0) runtime::end_program(5);
    }
    if (runtime::write_line_end(copy_target) != 0) runtime::end_program(5);
  }
  if (runtime::close(copy_source) != 0 || runtime::close(copy_target) != 0) {
    runtime::end_program(6);
  }
  runtime::end_program(0);
}

struct RunResult {
  int exit_code = -1;
  double seconds = 0;
};

// Runs `program_main` on a fresh emulated PC in a child process with the given keys.
RunResult run_in_child(void (*program_main)(), const std::vector<emulator::KeyEvent>& keys) {
  int times[2];
  if (pipe(times) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    close(times[0]);
    emulator::Pc& pc = emulator::pc();
    pc.reset(machine_config());
    static emulator::testing::ScriptedKeySource source(keys);  // lives until the child ends
    pc.set_key_source(&source);
    const auto start = std::chrono::steady_clock::now();
    const int time_pipe = times[1];
    pc.on_program_end = [start, time_pipe](std::uint8_t code) {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (write(time_pipe, &seconds, sizeof seconds) != sizeof seconds) _exit(124);
      _exit(code);
    };
    runtime::run_program(program_main);
  }
  close(times[1]);
  RunResult result;
  if (read(times[0], &result.seconds, sizeof result.seconds) != sizeof result.seconds) {
    result.seconds = 0;
  }
  close(times[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

void run_benchmark(benchmark::State& state, void (*program_main)(),
                   const std::vector<emulator::KeyEvent>& keys, const fs::path& expected_output) {
  for (auto _ : state) {
    state.PauseTiming();
    prepare_drive();
    state.ResumeTiming();
    const RunResult run = run_in_child(program_main, keys);
    if (run.exit_code != 0 || !fs::exists(expected_output)) {
      state.SkipWithError(
          ("the run ended with exit code " + std::to_string(run.exit_code)).c_str());
      break;
    }
    state.SetIterationTime(run.seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(drive().config.size()));
  state.counters["lines"] = line_count;
}

void scan_and_rewrite(benchmark::State& state) {
  using namespace emulator::keys;
  // Drive C, keep the driver moved to the first DEVICE line, keep its parameters.
  const std::vector<emulator::KeyEvent> keys = {character('c'), enter, enter, enter};
  run_benchmark(state, installer::installer_main, keys, drive().root / "CONFIG.TRP");
}

void plain_copy(benchmark::State& state) {
  run_benchmark(state, copy_main, {}, drive().root / "COPY.SYS");
}

BENCHMARK(scan_and_rewrite)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(plain_copy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--lines=", 8) == 0) {
      line_count = std::atoi(argv[i] + 8);
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(drive().root);
  return 0;
}

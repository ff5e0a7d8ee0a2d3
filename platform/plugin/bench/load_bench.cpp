// What a host pays to load a plug-in without opening its editor: a fresh
// process that loads the file through its entry, makes the factory's one
// instance and activates it, then exits. Each round runs every file given
// once, interleaved; min and median of the whole process's wall time, CPU
// time and page faults are printed per file, with each file's ratio to the
// first one given.
//
//   plugin_load_bench [ROUNDS] FILE...   (".clap" files or ".vst3" bundles)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/plugin/host/host.h"

namespace host = tramsel::platform::plugin::host;

namespace {

int load_once(const std::string& path) {
  bool clap = path.size() > 5 && path.compare(path.size() - 5, 5, ".clap") == 0;
  std::string error;
  auto p = host::HostedPlugin::load(path, clap ? host::HostApi::Clap : host::HostApi::Vst3, error);
  if (!p) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  if (!p->activate(48000, 256)) {
    std::fprintf(stderr, "%s: activate failed\n", path.c_str());
    return 1;
  }
  p->deactivate();
  p.reset();
  // The host's exit, not the plug-in's unloading, ends the process.
  std::fflush(nullptr);
  _exit(0);
}

struct Sample {
  double wall_ms, cpu_ms, faults;
};

bool run(const char* self, const std::string& path, Sample& out) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    execl(self, self, "--once", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage use{};
  if (wait4(pid, &status, 0, &use) != pid) return false;
  auto end = std::chrono::steady_clock::now();
  out.wall_ms = std::chrono::duration<double, std::milli>(end - start).count();
  out.cpu_ms = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
  out.faults = double(use.ru_minflt + use.ru_majflt);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--once") return load_once(argv[2]);
  int first = 1;
  int rounds = 15;
  if (argc > 1 && std::atoi(argv[1]) > 0) {
    rounds = std::atoi(argv[1]);
    first = 2;
  }
  std::vector<std::string> files(argv + first, argv + argc);
  if (files.empty()) {
    std::fprintf(stderr, "usage: plugin_load_bench [ROUNDS] FILE...\n");
    return 2;
  }
  std::vector<std::vector<Sample>> samples(files.size());
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t f = 0; f < files.size(); ++f) {
      Sample s{};
      if (!run(argv[0], files[f], s)) {
        std::fprintf(stderr, "%s: the load failed\n", files[f].c_str());
        return 1;
      }
      samples[f].push_back(s);
    }
  }
  std::vector<double> base_wall, base_cpu;
  std::printf("%-60s %10s %10s %10s %10s %9s %12s\n", "file", "wall min", "wall med", "cpu min", "cpu med", "faults",
              "ratio min/med");
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::vector<double> wall, cpu, faults;
    for (const Sample& s : samples[f]) {
      wall.push_back(s.wall_ms);
      cpu.push_back(s.cpu_ms);
      faults.push_back(s.faults);
    }
    if (f == 0) {
      base_wall = wall;
      base_cpu = cpu;
    }
    std::printf("%-60s %8.1fms %8.1fms %8.1fms %8.1fms %9.0f %5.2f/%5.2f\n", files[f].c_str(),
                *std::min_element(wall.begin(), wall.end()), median(wall), *std::min_element(cpu.begin(), cpu.end()),
                median(cpu), median(faults),
                *std::min_element(wall.begin(), wall.end()) / *std::min_element(base_wall.begin(), base_wall.end()),
                median(wall) / median(base_wall));
  }
  return 0;
}

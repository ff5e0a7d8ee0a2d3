// A host that quits the way many do: it loads a plug-in file as a host does,
// makes and activates one instance, optionally loads a state, plays some
// blocks with MIDI notes, optionally waits for a file to appear (a sign that
// the plug-in's own threads are at work), and calls exit() without
// deactivating, destroying or unloading anything. The tests run it many
// times over: its exit status says whether the plug-in survived the exit
// handlers.
//
//   tramsel_quit_host clap build/plugins/Caverla.clap [--state FILE] [--blocks N] [--wait-for PATH]
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/plugin/host/host.h"

namespace host = tramsel::platform::plugin::host;

namespace {

int usage() {
  std::fputs("usage: tramsel_quit_host clap|vst3 PLUGIN [--state FILE] [--blocks N] [--wait-for PATH]\n", stderr);
  return 2;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string api_name = argv[1], path = argv[2], state_file, wait_for;
  int blocks = 4;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--state")) state_file = argv[i + 1];
    else if (!std::strcmp(argv[i], "--blocks")) blocks = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--wait-for")) wait_for = argv[i + 1];
    else return usage();
  }
  if (api_name != "clap" && api_name != "vst3") return usage();
  std::string error;
  auto plugin = host::HostedPlugin::load(path, api_name == "clap" ? host::HostApi::Clap : host::HostApi::Vst3, error);
  if (!plugin) {
    std::fprintf(stderr, "tramsel_quit_host: %s\n", error.c_str());
    return 2;
  }
  if (!plugin->activate(48000, 512)) {
    std::fputs("tramsel_quit_host: the plug-in did not activate\n", stderr);
    return 2;
  }
  if (!state_file.empty()) {
    std::ifstream in(state_file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return 2;
    if (!plugin->load_state(bytes)) {
      std::fputs("tramsel_quit_host: the state was refused\n", stderr);
      return 2;
    }
  }
  std::vector<float> in_l(512), in_r(512), out_l(512), out_r(512);
  const float* ins[2] = {in_l.data(), in_r.data()};
  float* outs[2] = {out_l.data(), out_r.data()};
  for (int b = 0; b < blocks; ++b) {
    for (std::size_t i = 0; i < in_l.size(); ++i) in_l[i] = in_r[i] = (i % 64) < 32 ? 0.25f : -0.25f;
    host::HostBlock block;
    block.inputs = plugin->info().audio_inputs ? ins : nullptr;
    block.input_channels = plugin->info().audio_inputs ? 2 : 0;
    block.outputs = outs;
    block.output_channels = 2;
    block.frames = 512;
    if (b == 0 && plugin->info().note_inputs) block.events.push_back({0, 0x90, 60, 100});
    plugin->process(block);
    plugin->main_thread_tick();
  }
  // The sign comes from the plug-in's own thread; a short poll, as nothing
  // here can be told when it appears.
  if (!wait_for.empty())
    while (!exists(wait_for)) std::this_thread::sleep_for(std::chrono::microseconds(200));
  // Leave everything as it is, as a host that quits does.
  (void)plugin.release();
  std::exit(0);
}

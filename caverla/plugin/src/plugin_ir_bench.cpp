// The plug-in's whole path beside fconvolver (jconvolver package): a user
// impulse file played by an IR layer at its default settings, fully wet, in
// the 64-sample blocks a host gives, against the peer convolving the same
// file. Both sides are whole processes timed alike (the CPU of all their
// threads): ours is this program run again as a child that makes a plug-in
// instance as a host does when it loads it (its worker's start-up scan of
// the preset store included), hands it the document, lets the worker read
// and prepare the impulse, runs the blocks through the tail (the audio hook
// as the host calls it: gate, engine, output gain and clip, analyser) a
// stretch of the input file at a time and writes the output. Outputs are
// compared with the peer's through the layer's fixed 20 Hz and 20 kHz cuts
// before a row is printed.
//
//   caverla_plugin_ir_bench [rounds] [seconds ...]   (seconds: the impulse lengths)
//   caverla_plugin_ir_bench --job IN OUT             (the child's job; the impulse is
//                                                     bench.wav in the data folder's ir)
//
// With CAVERLA_BENCH_KEEP set, the folder of files (the data folder, the last
// length's impulse, input and outputs, the peer's configuration) is kept for
// profiling one side alone.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "caverla/engine/src/ir/conv_peer_bench.h"
#include "caverla/engine/src/ir/wav.h"
#include "caverla/plugin/src/lib/document.h"
#include "caverla/plugin/src/lib/reverb_plugin.h"

namespace {

using namespace caverla;
using namespace caverla::ir::peer_bench;

constexpr const char* kReference = "user:bench.wav";

// Blocks the impulse's convolvers run before the input: a fixed count, longer
// than the layer's fade, so that where their partitions fall in the input,
// and so the output's rounding, does not depend on when the worker was done.
constexpr int kSettleBlocks = 32;

// A host's blocks of silence, with the audio clock's pauses between, until
// the worker has handed the impulse to the layer, and then kSettleBlocks
// blocks (or more, until the layer has faded from the instance's first
// document over to it); false after 60 s.
bool wait_for_impulse(ReverbPlugin& plugin) {
  std::vector<float> l(64, 0.0f), r(64, 0.0f);
  int arrived = -1;
  for (int i = 0; i < 60000; ++i) {
    plugin.process_block(l.data(), r.data(), 64, 120.0f);
    const layer::Layer& layer = plugin.engine()->layer(0);
    if (arrived < 0 && layer.ir_reference() == kReference) arrived = i;
    if (arrived >= 0 && i + 1 - arrived >= kSettleBlocks && layer.current_kind() == LayerKind::Ir &&
        layer.fade() >= 1.0f)
      return true;
    if (arrived < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

Preset impulse_document() {
  Preset p;  // every layer and strip at its defaults
  for (auto& layer : p.layers) layer.on = false;
  p.layers[0].on = true;
  p.layers[0].kind = LayerKind::Ir;
  p.layers[0].irRef = kReference;
  p.global.mix = 100;
  return p;
}

int plugin_job(const fs::path& input_file, const fs::path& out) {
  ReverbPlugin plugin;
  plugin.initialize_at(48000.0f);
  store_document(*plugin.worker(), impulse_document());
  if (!wait_for_impulse(plugin)) return 1;
  StereoWavReader in(input_file);
  StereoWavWriter writer(out, in.frames());
  constexpr std::size_t kStretch = 4096;
  std::vector<float> l(kStretch), r(kStretch);
  while (const std::size_t got = in.read(l.data(), r.data(), kStretch)) {
    for (std::size_t at = 0; at < got; at += 64) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(64, got - at));
      plugin.process_block(l.data() + at, r.data() + at, n, 120.0f);
    }
    writer.write(l.data(), r.data(), got);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--job") == 0) return plugin_job(argv[2], argv[3]);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<double> lengths;
  for (int i = 2; i < argc; ++i) lengths.push_back(std::atof(argv[i]));
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  const fs::path dir = fs::temp_directory_path() / ("caverla_plugin_ir_bench_" + std::to_string(::getpid()));
  const fs::path data = dir / "data";
  fs::create_directories(data / "ir");
  ::setenv("CAVERLA_DATA_DIR", data.c_str(), 1);
  {
    // A first instance writes the factory presets into the fresh data
    // folder, as the first start after an installation does; the timed
    // instances then find them there.
    ReverbPlugin first;
    first.initialize_at(48000.0f);
    for (int i = 0; i < 1200 && !fs::exists(data / "presets" / "factory" / "version.txt"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string self = fs::canonical("/proc/self/exe").string();
  std::printf("CPU time; %d rounds, ours and the peer in turns\n", rounds);
  const bool ok = bench_convolver_sides(
      dir, rounds,
      {{"10 s + tail through the whole plug-in",
        [&](const ConvolverCase& c, const fs::path& out) {
          fs::copy_file(c.impulse, data / "ir" / "bench.wav", fs::copy_options::overwrite_existing);
          return self + " --job " + c.input.string() + " " + out.string();
        },
        true}},
      lengths.empty() ? convolver_lengths() : lengths);
  if (std::getenv("CAVERLA_BENCH_KEEP")) std::printf("the files stay in %s\n", dir.c_str());
  else fs::remove_all(dir);
  return ok ? 0 : 1;
}

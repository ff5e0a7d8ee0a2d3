// The plug-in's whole path beside fconvolver (jconvolver package): a user
// impulse file played by an IR layer at its default settings, fully wet, in
// the 64-sample blocks a host gives, against the peer convolving the same
// file. Ours is timed in CPU seconds of the whole process (the worker that
// reads and prepares the impulse included) from the document's hand-over to
// the written file: the impulse's load and preparation, the blocks through
// the tail (the audio hook as the host calls it: gate, engine, output gain
// and clip, analyser), writing. The plug-in instance itself is made first,
// untimed: a host makes it once when it loads the plug-in, and the peer has
// nothing like it (nor is its worker's start-up scan of the preset store,
// which is let finish first). Outputs are compared with the peer's through the layer's
// fixed 20 Hz and 20 kHz cuts before a row is printed.
//
//   caverla_plugin_ir_bench [rounds]
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "caverla/engine/src/ir/conv_peer_bench.h"
#include "caverla/engine/src/ir/wav.h"
#include "caverla/plugin/src/lib/document.h"
#include "caverla/plugin/src/lib/reverb_plugin.h"

namespace {

using namespace caverla;
using namespace caverla::ir::peer_bench;

constexpr const char* kReference = "user:bench.wav";

// A host's blocks of silence, with the audio clock's pauses between, until
// the worker has handed the impulse to the layer and the layer has faded
// from the instance's first document over to it; false after 60 s.
bool wait_for_impulse(ReverbPlugin& plugin) {
  std::vector<float> l(64, 0.0f), r(64, 0.0f);
  for (int i = 0; i < 60000; ++i) {
    plugin.process_block(l.data(), r.data(), 64, 120.0f);
    const layer::Layer& layer = plugin.engine()->layer(0);
    if (layer.ir_reference() == kReference && layer.current_kind() == LayerKind::Ir && layer.fade() >= 1.0f)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

double plugin_convolution(const ConvolverCase& c, const fs::path& out, const fs::path& data) {
  fs::copy_file(c.impulse, data / "ir" / "bench.wav", fs::copy_options::overwrite_existing);
  ReverbPlugin plugin;
  plugin.initialize_at(48000.0f);

  // The instance's own start-up work on its worker (the preset store's scan)
  // finishes before the clock starts: the process goes quiet.
  for (int i = 0; i < 200; ++i) {
    const double before = process_seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (process_seconds() - before < 0.002) break;
  }

  const double start = process_seconds();
  store_document(*plugin.worker(), impulse_document());
  if (!wait_for_impulse(plugin)) return -1.0;
  const auto input = std::get<ir::DecodedIr>(ir::read_wav(read_file(c.input)));
  std::vector<float> yl = input.channels[0], yr = input.channels[1];
  const std::size_t frames = yl.size();
  for (std::size_t at = 0; at < frames; at += 64) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(64, frames - at));
    plugin.process_block(yl.data() + at, yr.data() + at, n, 120.0f);
  }
  write_float_wav(out, yl, yr);
  return process_seconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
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
  std::printf("CPU time; %d rounds, ours and the peer in turns\n", rounds);
  const bool ok = bench_convolver_sides(
      dir, rounds,
      {{"10 s + tail through the plug-in's audio hook",
        [&](const ConvolverCase& c, const fs::path& out) { return plugin_convolution(c, out, data); }, true}});
  fs::remove_all(dir);
  return ok ? 0 : 1;
}

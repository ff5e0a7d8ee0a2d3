// tramsel-render: plays a MIDI file through a plug-in (or a WAV file through
// an effect) offline, as a host would, and writes the result as a WAV file.
//
//   tramsel-render build/plugins/Tonewright.clap --midi song.mid --out song.wav
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/files/files.h"
#include "platform/plugin/host/host.h"
#include "tools/render/render.h"

namespace {

using namespace tramsel::tools::render;
using tramsel::platform::plugin::host::HostApi;
using tramsel::platform::plugin::host::HostedPlugin;

const char* kUsage =
    "usage: tramsel-render PLUGIN [options]\n"
    "  PLUGIN              a .clap file or a .vst3 bundle; --clap or --vst3 chooses the interface\n"
    "  --midi FILE         a Standard MIDI File to play\n"
    "  --input FILE        a WAV file to process (effects)\n"
    "  --out FILE          the WAV file to write (32-bit float, stereo)\n"
    "  --rate HZ           sample rate (48000)\n"
    "  --block N           frames a block (512)\n"
    "  --automation FILE   lines of \"<seconds> <parameter> <value>\"\n"
    "  --load-state FILE   a saved state to restore before rendering\n"
    "  --save-state FILE   where to save the state after rendering\n"
    "  --tail SECONDS      rendered after the material ends (2)\n"
    "  --seconds SECONDS   the whole length instead\n"
    "  --quiet             no progress on the terminal\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "tramsel-render: %s\n", message.c_str());
  return 1;
}

bool read_file(const std::string& path, std::string& out, std::size_t limit = std::size_t(1) << 30) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return out.size() <= limit;
}

bool ends_with(const std::string& s, const char* tail) {
  std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string plugin_path, midi, input, out, automation, load_state, save_state;
  HostApi api = HostApi::Clap;
  bool api_given = false, quiet = false;
  RenderSettings settings;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tramsel-render: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    auto number = [&](const char* name) {
      std::string v = value(name);
      char* end = nullptr;
      double d = std::strtod(v.c_str(), &end);
      if (v.empty() || *end) {
        std::fprintf(stderr, "tramsel-render: %s takes a number, not \"%s\"\n", name, v.c_str());
        std::exit(2);
      }
      return d;
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--clap") api = HostApi::Clap, api_given = true;
    else if (a == "--vst3") api = HostApi::Vst3, api_given = true;
    else if (a == "--midi") midi = value("--midi");
    else if (a == "--input") input = value("--input");
    else if (a == "--out") out = value("--out");
    else if (a == "--rate") settings.rate = number("--rate");
    else if (a == "--block") settings.block = std::uint32_t(std::max(0.0, number("--block")));
    else if (a == "--automation") automation = value("--automation");
    else if (a == "--load-state") load_state = value("--load-state");
    else if (a == "--save-state") save_state = value("--save-state");
    else if (a == "--tail") settings.tail_seconds = number("--tail");
    else if (a == "--seconds") settings.seconds = number("--seconds");
    else if (a == "--quiet") quiet = true;
    else if (!a.empty() && a[0] == '-') return std::fprintf(stderr, "tramsel-render: unknown option %s\n%s", a.c_str(), kUsage), 2;
    else if (plugin_path.empty()) plugin_path = a;
    else return std::fprintf(stderr, "tramsel-render: one plug-in at a time\n%s", kUsage), 2;
  }
  if (plugin_path.empty() || out.empty()) return std::fprintf(stderr, "%s", kUsage), 2;
  while (plugin_path.size() > 1 && plugin_path.back() == '/') plugin_path.pop_back();
  if (!api_given) api = ends_with(plugin_path, ".vst3") || ends_with(plugin_path, ".so") ? HostApi::Vst3 : HostApi::Clap;

  RenderInput in;
  if (!midi.empty()) {
    std::string bytes;
    if (!read_file(midi, bytes, 64u << 20)) return fail("cannot read " + midi);
    MidiSong song = read_midi_file(bytes);
    if (!song.error.empty()) return fail(midi + ": " + song.error);
    in.midi = std::move(song.messages);
    in.tempo = song.first_tempo;
    in.length_seconds = song.length_seconds;
  }
  if (!input.empty()) {
    std::string bytes, error;
    if (!read_file(input, bytes)) return fail("cannot read " + input);
    in.audio = decode_wav(bytes, error);
    if (!error.empty()) return fail(input + ": " + error);
    in.length_seconds = std::max(in.length_seconds, double(in.audio.frames()) / in.audio.rate);
  }
  if (!automation.empty()) {
    std::string text, error;
    if (!read_file(automation, text, 16u << 20)) return fail("cannot read " + automation);
    in.automation = parse_automation(text, error);
    if (!error.empty()) return fail(automation + ": " + error);
  }

  std::string error;
  std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(plugin_path, api, error);
  if (!plugin) return fail(error);
  if (!load_state.empty()) {
    std::string bytes;
    if (!read_file(load_state, bytes, 256u << 20)) return fail("cannot read " + load_state);
    if (!plugin->load_state(bytes)) return fail(load_state + " is no state this plug-in takes");
  }

  bool show = !quiet && isatty(2);
  auto last = std::chrono::steady_clock::now();
  Progress progress = [&](double done, double total) {
    if (!show) return;
    auto now = std::chrono::steady_clock::now();
    if (done < total && now - last < std::chrono::milliseconds(200)) return;
    last = now;
    std::fprintf(stderr, "\rrendering %3.0f%%  %.1f of %.1f s", total > 0 ? 100 * done / total : 100.0, done, total);
    std::fflush(stderr);
  };
  RenderResult r = render(*plugin, in, settings, progress);
  if (show) std::fputc('\n', stderr);
  if (!r.error.empty()) return fail(r.error);
  if (!save_state.empty()) {
    std::string bytes;
    if (!plugin->save_state(bytes)) return fail("the plug-in did not save its state");
    if (int e = tramsel::base::files::write_atomically(save_state, bytes)) return fail("cannot write " + save_state + ": " + std::strerror(e));
  }
  if (int e = tramsel::base::files::write_atomically(out, encode_wav(r.audio)))
    return fail("cannot write " + out + ": " + std::strerror(e));
  double seconds = double(r.audio.frames()) / r.audio.rate;
  if (!quiet)
    std::fprintf(stderr, "rendered %.1f s in %.2f s (%.1fx real time) through %s, latency %u samples: %s\n", seconds,
                 r.wall_seconds, r.wall_seconds > 0 ? seconds / r.wall_seconds : 0.0, api == HostApi::Clap ? "CLAP" : "VST3",
                 r.latency, out.c_str());
  return 0;
}

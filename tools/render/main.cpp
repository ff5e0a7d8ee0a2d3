// tramsel-render: plays a MIDI file through a plug-in (or a WAV file through
// an effect) offline, as a host would, and writes the result as a WAV file.
//
//   tramsel-render build/plugins/Tonewright.clap --midi song.mid --out song.wav
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// What the plug-in writes to standard error while it runs: passed on to the
// terminal as it comes and kept (the first few kilobytes), so that a failed
// render can say what the plug-in said about it.
class PluginMessages {
 public:
  PluginMessages() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) return;
    terminal_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    std::fflush(stderr);
    ::dup2(out[1], 2);
    ::close(out[1]);
    read_ = out[0];
    reader_ = std::thread([this] { pass_on(); });
  }
  ~PluginMessages() { finish(); }

  // Standard error goes back to the terminal; what was kept is returned.
  std::string finish() {
    if (reader_.joinable()) {
      std::fflush(stderr);
      ::dup2(terminal_, 2);
      char c = 0;
      (void)!::write(stop_[1], &c, 1);
      reader_.join();
      for (int fd : {read_, stop_[0], stop_[1], terminal_}) ::close(fd);
      terminal_ = 2;
    }
    return kept_;
  }
  // Where the command's own progress goes meanwhile.
  int terminal() const { return terminal_; }

 private:
  void pass_on() {
    char buf[4096];
    for (;;) {
      pollfd p[2] = {{read_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      bool stopping = p[1].revents != 0;
      // After the stop, whatever is left in the pipe is taken without waiting.
      if (stopping) ::fcntl(read_, F_SETFL, O_NONBLOCK);
      if (p[0].revents || stopping) {
        ssize_t n;
        while ((n = ::read(read_, buf, sizeof buf)) > 0) {
          (void)!::write(terminal_, buf, std::size_t(n));
          kept_.append(buf, std::size_t(std::min<ssize_t>(n, ssize_t(kKept - std::min(kKept, kept_.size())))));
          if (!stopping) break;
        }
        if (n == 0 && !stopping) return;  // every writer is gone
      }
      if (stopping) return;
    }
  }

  static constexpr std::size_t kKept = 4096;
  int read_ = -1, terminal_ = 2;
  int stop_[2] = {-1, -1};
  std::string kept_;
  std::thread reader_;
};

// The lines kept, each once, as one clause.
std::string said(const std::string& messages) {
  std::string out;
  std::vector<std::string> seen;
  std::size_t from = 0;
  while (from < messages.size()) {
    std::size_t nl = messages.find('\n', from);
    std::string line = messages.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    from = nl == std::string::npos ? messages.size() : nl + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || std::find(seen.begin(), seen.end(), line) != seen.end()) continue;
    seen.push_back(line);
    out += out.empty() ? "" : "; ";
    out += line;
  }
  return out;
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

  std::string state_bytes;
  if (!load_state.empty() && !read_file(load_state, state_bytes, 256u << 20)) return fail("cannot read " + load_state);
  PluginMessages messages;
  std::string error;
  std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(plugin_path, api, error);
  if (!plugin) return fail(error);
  if (!load_state.empty() && !plugin->load_state(state_bytes)) return fail(load_state + " is no state this plug-in takes");

  bool show = !quiet && isatty(messages.terminal());
  auto last = std::chrono::steady_clock::now();
  Progress progress = [&](double done, double total) {
    if (!show) return;
    auto now = std::chrono::steady_clock::now();
    if (done < total && now - last < std::chrono::milliseconds(200)) return;
    last = now;
    ::dprintf(messages.terminal(), "\rrendering %3.0f%%  %.1f of %.1f s", total > 0 ? 100 * done / total : 100.0, done, total);
  };
  RenderResult r = render(*plugin, in, settings, progress);
  if (show) ::dprintf(messages.terminal(), "\n");
  std::string unplayed = r.error.empty() ? played_nothing(in, plugin->info().audio_inputs, r) : std::string();
  std::string plugin_said = said(messages.finish());
  if (!r.error.empty()) return fail(r.error);
  // Nothing is written then: a silent file would pass for the render.
  if (!unplayed.empty()) return fail(unplayed + (plugin_said.empty() ? "" : " (the plug-in said: " + plugin_said + ")"));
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

// The synthesizer plug-in beside amsynth, both as a host runs them: our CLAP
// file loaded through its entry by the offline host, amsynth's DSSI plug-in
// through its descriptor, both in this process, on this thread, driven block
// by block at 48 kHz in 256-frame blocks into stereo buffers. Ours plays its
// default patch (two oscillators, both filters, no effect) with the voice
// count raised to the note count when that is above the default's; amsynth
// plays a patch of the same kind (two saws, its 24 dB low-pass, an LFO on the
// pitch, reverb and distortion off). Rows of 0 (idle), 1, 2, 4, 8 and 16
// notes started in the first block and held for four seconds.
// Building, state loading and activation are left out on both sides; the
// process calls, note starts included, are timed by thread CPU on both.
// Rounds alternate between the two and are repeated. Before any figure is
// printed the renders are checked: same length, finite, silent when idle,
// audible otherwise, and every note sounding on both sides (the chord's
// power against the sum of its notes' powers). Prints microseconds a block
// for each side and ours / amsynth, each min and median.
// Runs from scripts/bench; amsynth comes from scripts/bench-packages.txt.
// With "--write DIR" it only writes our render of each row to DIR (raw
// 32-bit floats, the left channel then the right), so that two builds'
// renders can be compared sample by sample.
#include <dlfcn.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/plugin/host/host.h"

#if __has_include(<dssi.h>)
#include <dssi.h>
#define TONEWRIGHT_HAVE_DSSI 1
#endif

namespace tonewright {
namespace {

namespace host = tramsel::platform::plugin::host;

constexpr int kRate = 48000;
constexpr std::size_t kBlock = 256;
constexpr std::size_t kFrames = 4 * kRate;  // four seconds
constexpr std::size_t kBlocks = (kFrames + kBlock - 1) / kBlock;
constexpr int kRounds = 7;
constexpr int kRows[] = {0, 1, 2, 4, 8, 16};
constexpr int kDefaultVoices = 8;  // the default patch's
constexpr float kVelocity = 0.8f;

std::uint8_t note_of(int v) { return static_cast<std::uint8_t>(40 + 3 * v); }
// Notes start a little apart inside the first block, so partials an octave
// apart meet at unrelated phases and the chord's power is its notes' powers.
std::uint32_t start_of(int v) { return static_cast<std::uint32_t>(13 * v); }

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Render {
  std::vector<float> left, right;
  double cpu = 0;
  std::string error;
};

// ---- ours: the CLAP file ------------------------------------------------------------

std::string plugin_file() {
  const char* dir = std::getenv("TRAMSEL_BINARY_DIR");
  return std::string(dir ? dir : "build") + "/plugins/Tonewright.clap";
}

// The saved state with the default patch's voice count and final gain set:
// the patch travels as JSON text, quoted, in a field of the state's JSON.
bool set_patch(std::string& state, int voices, float final_gain) {
  const std::string empty = R"(["patch","\"\""])";
  const std::size_t at = state.find(empty);
  if (at == std::string::npos) return false;
  char patch[160];
  std::snprintf(patch, sizeof patch, R"(["patch","\"{\\\"voices\\\":%d,\\\"finalGain\\\":%g}\""])", voices,
                final_gain);
  state.replace(at, empty.size(), patch);
  return true;
}

Render render_ours(int notes, int first = 0) {
  Render r;
  auto plugin = host::HostedPlugin::load(plugin_file(), host::HostApi::Clap, r.error);
  if (!plugin) return r;
  std::string state;
  if (!plugin->save_state(state)) {
    r.error = "the plug-in saved no state";
    return r;
  }
  // A lower final gain keeps sixteen notes under the limiter's ceiling, so
  // the level check sees every voice.
  if (!set_patch(state, std::max(notes, kDefaultVoices), 0.2f) || !plugin->load_state(state)) {
    r.error = "the plug-in's state did not take the patch";
    return r;
  }
  if (!plugin->activate(kRate, kBlock)) {
    r.error = "the plug-in did not activate";
    return r;
  }
  r.left.assign(kBlocks * kBlock, 0.0f);
  r.right.assign(kBlocks * kBlock, 0.0f);
  host::HostBlock first_block, block;
  for (int v = first; v < first + notes; ++v) {
    first_block.events.push_back({start_of(v), 0x90, note_of(v), static_cast<std::uint8_t>(std::lround(kVelocity * 127.0f))});
  }
  const double t0 = thread_cpu_seconds();
  for (std::size_t b = 0; b < kBlocks; ++b) {
    host::HostBlock& hb = b == 0 ? first_block : block;
    float* outs[2] = {r.left.data() + b * kBlock, r.right.data() + b * kBlock};
    hb.outputs = outs;
    hb.output_channels = 2;
    hb.frames = kBlock;
    if (!plugin->process(hb)) {
      r.error = "the plug-in's process call failed";
      return r;
    }
  }
  r.cpu = thread_cpu_seconds() - t0;
  r.left.resize(kFrames);
  r.right.resize(kFrames);
  return r;
}

// ---- amsynth: its DSSI plug-in ----------------------------------------------------------

#ifdef TONEWRIGHT_HAVE_DSSI
struct Peer {
  void* library = nullptr;
  const DSSI_Descriptor* dssi = nullptr;
};

Peer open_peer() {
  Peer p;
  for (const char* path : {"/usr/lib/dssi/amsynth_dssi.so", "/usr/local/lib/dssi/amsynth_dssi.so"}) {
    p.library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (p.library) break;
  }
  if (!p.library) return p;
  auto entry = reinterpret_cast<DSSI_Descriptor_Function>(dlsym(p.library, "dssi_descriptor"));
  if (entry) p.dssi = entry(0);
  return p;
}

float port_default(const LADSPA_PortRangeHint& h) {
  const LADSPA_PortRangeHintDescriptor d = h.HintDescriptor;
  const float lo = h.LowerBound, hi = h.UpperBound;
  const bool log = LADSPA_IS_HINT_LOGARITHMIC(d) && lo > 0 && hi > 0;
  auto between = [&](float a) { return log ? std::exp(std::log(lo) * (1 - a) + std::log(hi) * a) : lo * (1 - a) + hi * a; };
  switch (d & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM: return lo;
    case LADSPA_HINT_DEFAULT_LOW: return between(0.25f);
    case LADSPA_HINT_DEFAULT_MIDDLE: return between(0.5f);
    case LADSPA_HINT_DEFAULT_HIGH: return between(0.75f);
    case LADSPA_HINT_DEFAULT_MAXIMUM: return hi;
    case LADSPA_HINT_DEFAULT_1: return 1.0f;
    case LADSPA_HINT_DEFAULT_100: return 100.0f;
    case LADSPA_HINT_DEFAULT_440: return 440.0f;
    default: return LADSPA_IS_HINT_BOUNDED_BELOW(d) ? lo : 0.0f;
  }
}

struct Control {
  const char* name;
  float value;
};
constexpr Control kPeerPatch[] = {
    {"osc1_waveform", 2},   {"osc2_waveform", 2},   {"osc1_pulsewidth", 0}, {"osc2_pulsewidth", 0},
    {"osc_mix", 0},         {"filter_slope", 1},    {"filter_kbd_track", 1}, {"lfo_freq", 3},
    {"freq_mod_amount", 0.1f}, {"reverb_wet", 0},   {"distortion_crunch", 0}, {"amp_sustain", 1}, {"master_vol", 0.2f},
};

Render render_peer(const Peer& peer, int notes, int first = 0) {
  const LADSPA_Descriptor* d = peer.dssi->LADSPA_Plugin;
  Render r;
  LADSPA_Handle h = d->instantiate(d, kRate);
  if (!h) {
    r.error = "amsynth did not instantiate";
    return r;
  }
  std::vector<float> controls(d->PortCount, 0.0f);
  std::vector<float> scratch(kBlock, 0.0f);
  std::vector<unsigned long> audio_out;
  for (unsigned long p = 0; p < d->PortCount; ++p) {
    const LADSPA_PortDescriptor pd = d->PortDescriptors[p];
    if (LADSPA_IS_PORT_CONTROL(pd)) {
      controls[p] = port_default(d->PortRangeHints[p]);
      for (const Control& c : kPeerPatch) {
        if (std::string(d->PortNames[p]) == c.name) controls[p] = c.value;
      }
      d->connect_port(h, p, &controls[p]);
    } else if (LADSPA_IS_PORT_AUDIO(pd) && LADSPA_IS_PORT_OUTPUT(pd)) {
      audio_out.push_back(p);
    } else {
      d->connect_port(h, p, scratch.data());
    }
  }
  if (d->activate) d->activate(h);
  r.left.assign(kBlocks * kBlock, 0.0f);
  r.right.assign(kBlocks * kBlock, 0.0f);
  std::vector<snd_seq_event_t> starts(static_cast<std::size_t>(notes));
  for (int v = 0; v < notes; ++v) {
    snd_seq_event_t& e = starts[static_cast<std::size_t>(v)];
    e = snd_seq_event_t{};
    e.type = SND_SEQ_EVENT_NOTEON;
    e.time.tick = start_of(first + v);
    e.data.note.note = note_of(first + v);
    e.data.note.velocity = static_cast<unsigned char>(std::lround(kVelocity * 127.0f));
  }
  const double t0 = thread_cpu_seconds();
  for (std::size_t b = 0; b < kBlocks; ++b) {
    d->connect_port(h, audio_out[0], r.left.data() + b * kBlock);
    d->connect_port(h, audio_out.size() > 1 ? audio_out[1] : audio_out[0], r.right.data() + b * kBlock);
    peer.dssi->run_synth(h, kBlock, b == 0 ? starts.data() : nullptr, b == 0 ? starts.size() : 0);
  }
  r.cpu = thread_cpu_seconds() - t0;
  if (d->deactivate) d->deactivate(h);
  d->cleanup(h);
  r.left.resize(kFrames);
  r.right.resize(kFrames);
  return r;
}

// ---- checks and figures ------------------------------------------------------------------

double rms(const Render& r) {
  // The held part: after the first half second, when every attack is over.
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = kRate / 2; i < r.left.size(); ++i) {
    sum += double(r.left[i]) * r.left[i] + double(r.right[i]) * r.right[i];
    n += 2;
  }
  return n ? std::sqrt(sum / double(n)) : 0.0;
}

double peak(const Render& r) {
  float p = 0;
  for (std::size_t i = 0; i < r.left.size(); ++i) p = std::max({p, std::fabs(r.left[i]), std::fabs(r.right[i])});
  return p;
}

bool finite(const Render& r) {
  for (std::size_t i = 0; i < r.left.size(); ++i) {
    if (!std::isfinite(r.left[i]) || !std::isfinite(r.right[i])) return false;
  }
  return true;
}

double lowest(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}
#endif  // TONEWRIGHT_HAVE_DSSI

int write_renders(const std::string& dir) {
  for (int notes : kRows) {
    const Render ours = render_ours(notes);
    if (!ours.error.empty()) {
      std::printf("voice_peer: %s\n", ours.error.c_str());
      return 1;
    }
    const std::string path = dir + "/notes-" + std::to_string(notes) + ".f32";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      std::printf("voice_peer: cannot write %s\n", path.c_str());
      return 1;
    }
    const bool written = std::fwrite(ours.left.data(), sizeof(float), ours.left.size(), f) == ours.left.size() &&
                         std::fwrite(ours.right.data(), sizeof(float), ours.right.size(), f) == ours.right.size();
    if (std::fclose(f) != 0 || !written) {
      std::printf("voice_peer: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

int run() {
  _mm_setcsr(_mm_getcsr() | 0x8040);  // flush denormals, as an audio thread does
#ifndef TONEWRIGHT_HAVE_DSSI
  std::printf("voice_peer: the DSSI headers are missing (scripts/bench installs dssi-dev); no comparison\n");
  return 0;
#else
  const Peer peer = open_peer();
  if (!peer.dssi || !peer.dssi->run_synth) {
    std::printf("voice_peer: amsynth's DSSI plug-in is not installed (scripts/bench installs amsynth); no comparison\n");
    return 0;
  }
  if (!std::filesystem::exists(plugin_file())) {
    std::printf("voice_peer: %s is missing (build the tonewright_plugin target)\n", plugin_file().c_str());
    return 1;
  }
  // The outputs must agree before any time is printed. Notes of unrelated
  // pitch add in power, so a chord's power is the sum of its single notes'
  // powers; a dropped or stolen voice takes its share away.
  bool agree = true;
  for (int notes : kRows) {
    const Render ours = render_ours(notes), theirs = render_peer(peer, notes);
    if (!ours.error.empty() || !theirs.error.empty()) {
      std::printf("voice_peer: %s%s\n", ours.error.c_str(), theirs.error.c_str());
      return 1;
    }
    bool ok = ours.left.size() == kFrames && theirs.left.size() == kFrames && finite(ours) && finite(theirs);
    if (notes == 0) {
      ok = ok && peak(ours) == 0 && peak(theirs) < 1e-6;
      std::printf("check, idle: peak ours %g, amsynth %g\n", peak(ours), peak(theirs));
    } else {
      double ours_sum = 0, peer_sum = 0;
      for (int v = 0; v < notes; ++v) {
        ours_sum += std::pow(rms(render_ours(1, v)), 2.0);
        peer_sum += std::pow(rms(render_peer(peer, 1, v)), 2.0);
      }
      const double ours_share = std::pow(rms(ours), 2.0) / std::max(ours_sum, 1e-30);
      const double peer_share = std::pow(rms(theirs), 2.0) / std::max(peer_sum, 1e-30);
      auto sounding = [](double share) { return share > 0.75 && share < 1.33; };
      ok = ok && rms(ours) > 1e-3 && rms(theirs) > 1e-3 && sounding(ours_share) && sounding(peer_share);
      std::printf("check, %2d notes: level ours %.4f, amsynth %.4f; chord power over the sum of its notes ours %.2f, "
                  "amsynth %.2f\n",
                  notes, rms(ours), rms(theirs), ours_share, peer_share);
    }
    agree = agree && ok;
  }
  if (!agree) {
    std::printf("voice_peer: the two renders do not agree (length, silence, level or voice count); no figures\n");
    return 1;
  }
  std::printf("%.0f s at %d Hz in %zu-frame blocks, %d rounds interleaved, thread CPU of the process calls\n",
              double(kFrames) / kRate, kRate, kBlock, kRounds);
  std::printf("notes  tonewright us/block (min, median)  amsynth us/block (min, median)  ours / amsynth (min, median)\n");
  for (int notes : kRows) {
    std::vector<double> ours, theirs, ratio;
    for (int round = 0; round < kRounds; ++round) {
      const Render a = render_ours(notes);
      const Render b = render_peer(peer, notes);
      ours.push_back(1e6 * a.cpu / kBlocks);
      theirs.push_back(1e6 * b.cpu / kBlocks);
      ratio.push_back(a.cpu / b.cpu);
    }
    std::printf("%5d  %14.2f %8.2f  %20.2f %8.2f  %18.2f %7.2f\n", notes, lowest(ours), median(ours), lowest(theirs),
                median(theirs), lowest(ratio), median(ratio));
  }
  return 0;
#endif
}

}  // namespace
}  // namespace tonewright

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write") {
    _mm_setcsr(_mm_getcsr() | 0x8040);
    return tonewright::write_renders(argv[2]);
  }
  return tonewright::run();
}

// Synthesizer voices beside amsynth (its DSSI plug-in, loaded here and run
// offline), the same work on both sides: sixteen notes started together and
// held, two oscillators a voice, filter and a pitch LFO, one layer's engine
// against one plug-in instance, rendered at 48 kHz in 256-sample blocks to a
// stereo buffer of the same length. Setting up (building the engine,
// instantiating and activating the plug-in) is left out on both sides; the
// note starts are timed on both. Rounds alternate between the two and are
// repeated; before any figure is printed, the two renders are checked for
// the same length, finite samples, sound on both, and all sixteen voices
// sounding on both sides (the chord's power against its notes' powers).
// Prints voices a core and CPU ours / amsynth, each min and median.
// Runs from scripts/bench; amsynth comes from scripts/bench-packages.txt.
#include <dlfcn.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tonewright/engine/src/engine/engine.h"

#if __has_include(<dssi.h>)
#include <dssi.h>
#define TONEWRIGHT_HAVE_DSSI 1
#endif

namespace tonewright {
namespace {

constexpr int kRate = 48000;
constexpr std::size_t kBlock = 256;
constexpr std::size_t kFrames = 4 * kRate;  // four seconds
constexpr int kRounds = 7;
constexpr int kNotes = 16;
constexpr float kVelocity = 0.8f;

std::uint8_t note_of(int v) { return static_cast<std::uint8_t>(40 + 3 * v); }

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Render {
  std::vector<float> left, right;
  double cpu = 0;
};

// The voice of the voices-a-core benchmark: two oscillators, both filters, an
// LFO on the pitch.
EnginePatch two_oscillator_patch() {
  EnginePatch p = default_engine_patch();
  p.sampleRate = kRate;
  p.voices = kNotes;
  for (Envelope& e : p.envs) e.sampleRate = kRate;
  p.envs[0].sustain = 1.0f;
  for (int k = 0; k < 8; ++k) {
    OscSettings& o = p.oscs[static_cast<std::size_t>(k)];
    o.on = k < 2;
    o.level = 0.5f;
    o.shape = static_cast<std::uint8_t>(k % 4);
    o.pitch = 0.07f * k;
  }
  p.dfilter.cutoff = 80;
  p.dfilter.envAmt = 20;
  p.afilter.cutoff = 110;
  p.lfos[0].dest = 1;
  p.lfos[0].amount = 0.1f;
  return p;
}

// The layer's engine: the voices and what a layer does around them, without
// the stack's limiter (amsynth has none either, and it would hide the level
// check's growth).
Render render_ours(int notes, int first = 0) {
  SynthEngine engine = engine_new(two_oscillator_patch());
  Render r;
  r.left.assign(kFrames, 0.0f);
  r.right.assign(kFrames, 0.0f);
  const double t0 = thread_cpu_seconds();
  for (int v = first; v < first + notes; ++v) engine_note_on(engine, note_of(v), kVelocity);
  for (std::size_t at = 0; at < kFrames; at += kBlock) {
    engine_render(engine, r.left.data() + at, r.right.data() + at, std::min(kBlock, kFrames - at));
  }
  r.cpu = thread_cpu_seconds() - t0;
  return r;
}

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

// amsynth's two-oscillator patch of the same kind: two band-limited saws mixed,
// its 24 dB low-pass with key tracking, an LFO on the pitch; reverb and
// distortion off. Every other control keeps its port default.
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
  LADSPA_Handle h = d->instantiate(d, kRate);
  Render r;
  if (!h) return r;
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
  r.left.assign(kFrames, 0.0f);
  r.right.assign(kFrames, 0.0f);
  std::vector<snd_seq_event_t> starts(static_cast<std::size_t>(notes));
  for (int v = 0; v < notes; ++v) {
    snd_seq_event_t& e = starts[static_cast<std::size_t>(v)];
    e = snd_seq_event_t{};
    e.type = SND_SEQ_EVENT_NOTEON;
    e.time.tick = 0;
    e.data.note.channel = 0;
    e.data.note.note = note_of(first + v);
    e.data.note.velocity = static_cast<unsigned char>(std::lround(kVelocity * 127.0f));
  }
  const double t0 = thread_cpu_seconds();
  for (std::size_t at = 0; at < kFrames; at += kBlock) {
    const std::size_t n = std::min(kBlock, kFrames - at);
    d->connect_port(h, audio_out[0], r.left.data() + at);
    d->connect_port(h, audio_out.size() > 1 ? audio_out[1] : audio_out[0], r.right.data() + at);
    peer.dssi->run_synth(h, n, at == 0 ? starts.data() : nullptr, at == 0 ? starts.size() : 0);
  }
  r.cpu = thread_cpu_seconds() - t0;
  if (d->deactivate) d->deactivate(h);
  d->cleanup(h);
  return r;
}
#endif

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
  // The outputs must agree before any time is printed: same length, finite,
  // audible, and all sixteen voices sounding on both sides. Notes of
  // unrelated pitch add in power, so the chord's power is the sum of the
  // single notes' powers; a dropped or stolen voice takes its share away.
  const Render ours_all = render_ours(kNotes), peer_all = render_peer(peer, kNotes);
  double ours_sum = 0, peer_sum = 0;
  for (int v = 0; v < kNotes; ++v) {
    ours_sum += std::pow(rms(render_ours(1, v)), 2.0);
    peer_sum += std::pow(rms(render_peer(peer, 1, v)), 2.0);
  }
  const double ours_share = std::pow(rms(ours_all), 2.0) / std::max(ours_sum, 1e-30);
  const double peer_share = std::pow(rms(peer_all), 2.0) / std::max(peer_sum, 1e-30);
  std::printf("check: %zu and %zu frames; level of %d notes ours %.4f, amsynth %.4f; chord power over the sum of "
              "single notes ours %.2f, amsynth %.2f\n",
              ours_all.left.size(), peer_all.left.size(), kNotes, rms(ours_all), rms(peer_all), ours_share,
              peer_share);
  auto sounding = [](double share) { return share > 0.75 && share < 1.33; };
  const bool agree = ours_all.left.size() == kFrames && peer_all.left.size() == kFrames && finite(ours_all) &&
                     finite(peer_all) && rms(ours_all) > 1e-3 && rms(peer_all) > 1e-3 && sounding(ours_share) &&
                     sounding(peer_share);
  if (!agree) {
    std::printf("voice_peer: the two renders do not agree (length, level or voice count); no figures\n");
    return 1;
  }
  std::vector<double> ours, theirs, ratio;
  for (int round = 0; round < kRounds; ++round) {
    const Render a = render_ours(kNotes);
    const Render b = render_peer(peer, kNotes);
    ours.push_back(a.cpu);
    theirs.push_back(b.cpu);
    ratio.push_back(a.cpu / b.cpu);
  }
  const double audio = double(kFrames) / kRate;
  auto per_core = [&](double cpu) { return kNotes * audio / cpu; };
  std::printf("%d voices, %.0f s at %d Hz, %d rounds interleaved (CPU time)\n", kNotes, audio, kRate, kRounds);
  std::printf("tonewright  voices a core: best %.0f, median %.0f\n", per_core(lowest(ours)), per_core(median(ours)));
  std::printf("amsynth     voices a core: best %.0f, median %.0f\n", per_core(lowest(theirs)),
              per_core(median(theirs)));
  std::printf("CPU a voice, ours / amsynth: min %.2f, median %.2f\n", lowest(ratio), median(ratio));
  return 0;
#endif
}

}  // namespace
}  // namespace tonewright

int main() { return tonewright::run(); }

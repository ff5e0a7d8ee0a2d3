// The built bundles, loaded by the offline host through their CLAP entry and
// their VST3 factory exactly as audio hosts load them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/json/json.h"
#include "platform/plugin/host/host.h"
#include "platform/plugin/testing/needed_libraries.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/plugin/src/testing/malloc_counter.h"
#include "tools/render/render.h"

// Last: Xlib's macros would clash with the test framework's names.
#include <X11/Xlib.h>

namespace tonewright {
namespace {

namespace host = tramsel::platform::plugin::host;
namespace render = tramsel::tools::render;
namespace fs = std::filesystem;
using host::HostApi;

std::unique_ptr<host::HostedPlugin> load(HostApi api) {
  const char* dir = std::getenv("TRAMSEL_BINARY_DIR");
  std::string base = std::string(dir ? dir : "build") + "/plugins/Tonewright";
  std::string error;
  auto p = host::HostedPlugin::load(api == HostApi::Clap ? base + ".clap" : base + ".vst3", api, error);
  EXPECT_TRUE(p) << error;
  return p;
}

std::uint32_t param_id(host::HostedPlugin& p, const std::string& name) {
  for (auto& hp : p.params())
    if (hp.name == name) return hp.id;
  ADD_FAILURE() << "no parameter " << name;
  return 0;
}

// Three notes a fifth and an octave apart, each with silence after it.
render::RenderInput song() {
  render::RenderInput in;
  in.midi = {{0.2, 0x90, 60, 100}, {0.4, 0x80, 60, 0}, {0.8, 0x90, 67, 100},
             {1.0, 0x80, 67, 0},   {1.4, 0x90, 72, 100}, {1.6, 0x80, 72, 0}};
  in.length_seconds = 1.6;
  return in;
}

render::RenderResult play(host::HostedPlugin& p, double rate, std::uint32_t block, const render::RenderInput& in) {
  render::RenderSettings s;
  s.rate = rate;
  s.block = block;
  s.tail_seconds = 0.4;
  render::RenderResult r = render::render(p, in, s);
  EXPECT_EQ(r.error, "");
  return r;
}

struct Note {
  double onset;  // seconds
  double hz;
};

// Onsets from a 5 ms energy envelope; the pitch by autocorrelation just after each.
std::vector<Note> notes_of(const render::Audio& a) {
  const std::vector<float>& x = a.channels[0];
  double rate = a.rate;
  std::size_t frame = std::size_t(rate * 0.005);
  std::vector<double> env;
  for (std::size_t i = 0; i + frame <= x.size(); i += frame) {
    double e = 0;
    for (std::size_t k = 0; k < frame; ++k) e += double(x[i + k]) * x[i + k];
    env.push_back(e / frame);
  }
  std::vector<Note> out;
  for (std::size_t f = 1; f < env.size(); ++f) {
    if (!(env[f] > 1e-7 && env[f] > 8 * env[f - 1] + 1e-9)) continue;
    if (!out.empty() && f * 0.005 - out.back().onset < 0.2) continue;
    // The first sample above the noise floor inside the frame.
    std::size_t at = f * frame;
    while (at < (f + 1) * frame && std::fabs(x[at]) < 1e-4) ++at;
    std::size_t from = at + std::size_t(0.03 * rate), len = std::size_t(0.08 * rate);
    // The period by the cumulative-mean-normalised difference: the first dip
    // below 0.1, refined between its neighbours.
    std::size_t hi = std::size_t(rate / 100);
    std::vector<double> d(hi + 2, 0.0);
    double running = 0;
    std::size_t lag_best = 0;
    for (std::size_t lag = 1; lag <= hi + 1 && from + len + lag < x.size(); ++lag) {
      double sum = 0;
      for (std::size_t i = from; i < from + len; ++i) {
        double diff = double(x[i]) - x[i + lag];
        sum += diff * diff;
      }
      running += sum;
      d[lag] = running > 0 ? sum * double(lag) / running : 1;
    }
    for (std::size_t lag = std::size_t(rate / 1200); lag < hi; ++lag)
      if (d[lag] < 0.1 && d[lag] <= d[lag + 1]) {
        lag_best = lag;
        break;
      }
    if (lag_best == 0) lag_best = std::size_t(std::min_element(d.begin() + std::ptrdiff_t(rate / 1200), d.begin() + std::ptrdiff_t(hi)) - d.begin());
    double a = d[lag_best - 1], b = d[lag_best], c = d[lag_best + 1];
    double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
    out.push_back({double(at) / rate, rate / (double(lag_best) + shift)});
  }
  return out;
}

// A saved state holding `patch`: how a host hands an instance a project's patch.
std::string state_with_patch(const SynthParams& patch) {
  namespace json = tramsel::base::json;
  std::string quoted;
  json::append_quoted(quoted, write_synth_params_compact(patch));
  json::Value root = json::Value::object();
  root.set("format", "tramsel-plugin-state");
  root.set("id", "com.tramsel.tonewright");
  root.set("version", "0.3.51");
  json::Value pair = json::Value::array();
  pair.push_back("patch");
  pair.push_back(quoted);
  json::Value fields = json::Value::array();
  fields.push_back(pair);
  root.set("fields", fields);
  return json::write_compact(root);
}

// The init patch without its modulation, filters, echo and room, so each
// note has one clear pitch.
SynthParams plain_patch() {
  SynthParams p = synth_params_default();
  p.fmOn = false;
  p.ringOn = false;
  p.dfilter.on = false;
  p.afilter.on = false;
  p.fx.chorusOn = p.fx.delayOn = p.fx.reverbOn = p.fx.flangerOn = p.fx.phaserOn = false;
  return p;
}

class Bundles : public ::testing::TestWithParam<HostApi> {};

TEST_P(Bundles, HostsSeeEveryIdentityText) {
  auto p = load(GetParam());
  ASSERT_TRUE(p);
  const host::PluginInfo& i = p->info();
  EXPECT_EQ(i.name, "Tonewright");
  EXPECT_EQ(i.vendor, "Tramsel");
  EXPECT_EQ(i.version, "0.3.51");
  EXPECT_EQ(i.audio_inputs, 0u);
  EXPECT_EQ(i.audio_outputs, 2u);
  EXPECT_EQ(i.note_inputs, 1u);
  if (GetParam() == HostApi::Clap) {
    EXPECT_EQ(i.id, "com.tramsel.tonewright");
    EXPECT_EQ(i.features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
    EXPECT_EQ(i.support_url, "null");
    EXPECT_EQ(i.manual_url, i.url);
    EXPECT_EQ(i.description, "Dual-engine wavetable and FM synthesizer in the spirit of the great hardware wavetable synths");
  } else {
    EXPECT_EQ(i.id, "656E6F54727767696874565354334944");
    EXPECT_EQ(i.category, "Audio Module Class");
    EXPECT_EQ(i.features, (std::vector<std::string>{"Instrument", "Synth"}));
    EXPECT_EQ(i.sdk_version, "VST 3.6.14");
    EXPECT_EQ(i.factory_vendor, "Tramsel");
    EXPECT_EQ(i.midi_mappings, 2080u);
  }
  auto params = p->params();
  ASSERT_EQ(params.size(), 25u);
  EXPECT_EQ(params.front().name, "finalGain");
  EXPECT_EQ(params.back().name, "particle");
  EXPECT_NEAR(p->param_value(param_id(*p, "fxReverbTime")), 2.4, 1e-6);
}

TEST_P(Bundles, AStateRestoredIntoNewInstancesRendersTheSameAudioBitForBit) {
  auto a = load(GetParam());
  ASSERT_TRUE(a);
  render::RenderInput automated = song();
  automated.automation = {{0.5, "finalGain", 0.4}, {0.9, "fxReverb", 5}};
  render::RenderResult first = play(*a, 48000, 256, automated);
  std::string state;
  ASSERT_TRUE(a->save_state(state));
  EXPECT_NE(state.find("\"finalGain\":0.4"), std::string::npos);

  auto b = load(GetParam());
  auto c = load(GetParam());
  ASSERT_TRUE(b->load_state(state));
  ASSERT_TRUE(c->load_state(state));
  EXPECT_NEAR(b->param_value(param_id(*b, "finalGain")), 0.4, 1e-6);
  render::RenderResult rb = play(*b, 48000, 256, song());
  render::RenderResult rc = play(*c, 48000, 333, song());
  EXPECT_EQ(rb.audio.channels, rc.audio.channels);
  // The automated gain came through the state: quieter than the first note of the first render.
  auto peak = [](const std::vector<float>& v, double from, double to) {
    float m = 0;
    for (std::size_t i = std::size_t(from * 48000); i < std::size_t(to * 48000) && i < v.size(); ++i)
      m = std::max(m, std::fabs(v[i]));
    return m;
  };
  EXPECT_LT(peak(rb.audio.channels[0], 0.2, 0.45), 0.6f * peak(first.audio.channels[0], 0.2, 0.45));
  // And the restored instance saves what it was given.
  std::string again;
  ASSERT_TRUE(b->save_state(again));
  EXPECT_EQ(again, state);
  EXPECT_FALSE(b->load_state("{\"format\":\"tramsel-plugin-state\",\"id\":\"com.tramsel.tonewright\",\"fields\":7}"));
}

TEST_P(Bundles, BlockSizesAndRatesPlayTheSameNotes) {
  const double expected_hz[] = {261.626, 391.995, 523.251};
  const double starts[] = {0.2, 0.8, 1.4};
  struct Config {
    double rate;
    std::uint32_t block;
  };
  std::vector<Note> reference;
  for (Config cfg : {Config{48000, 64}, Config{48000, 1}, Config{48000, 7}, Config{48000, 4096}, Config{44100, 64},
                     Config{96000, 64}}) {
    auto p = load(GetParam());
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->load_state(state_with_patch(plain_patch())));
    render::RenderResult r = play(*p, cfg.rate, cfg.block, song());
    double latency = double(r.latency) / cfg.rate;
    std::vector<Note> notes = notes_of(r.audio);
    for (Note& n : notes) n.onset -= latency;
    std::string where = std::to_string(int(cfg.rate)) + " Hz, blocks of " + std::to_string(cfg.block);
    if (reference.empty()) {
      reference = notes;
      for (int i = 0; i < 3; ++i) {
        auto hit = std::find_if(notes.begin(), notes.end(), [&](const Note& n) { return std::fabs(n.onset - starts[i]) < 0.003; });
        ASSERT_NE(hit, notes.end()) << "note " << i;
        EXPECT_NEAR(std::log2(hit->hz / expected_hz[i]) * 1200, 0, 15) << "note " << i << ": " << hit->hz << " Hz";
      }
      continue;
    }
    ASSERT_EQ(notes.size(), reference.size()) << where;
    for (std::size_t i = 0; i < notes.size(); ++i) {
      EXPECT_NEAR(notes[i].onset, reference[i].onset, 0.003) << where << " onset " << i;
      EXPECT_NEAR(std::log2(notes[i].hz / reference[i].hz) * 1200, 0, 15) << where << " onset " << i;
    }
  }
}

TEST_P(Bundles, ProcessingAllocatesNothing) {
  auto p = load(GetParam());
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->activate(48000, 512));
  std::uint32_t pan = param_id(*p, "pan"), cutoff = param_id(*p, "dCutoff");
  // The counter sees this thread's allocations, whoever makes them.
  testing::count_allocations(true);
  auto probe = std::make_unique<std::vector<int>>(10);
  EXPECT_GE(testing::counted_allocations(), 2u);
  testing::count_allocations(false);
  std::uint64_t allocations = 0;
  bool counting = false;
  p->process_hook = [&](bool inside) {
    if (!counting) return;
    if (inside) testing::count_allocations(true);
    else allocations += testing::counted_allocations(), testing::count_allocations(false);
  };
  std::vector<float> l(512), r(512);
  float* outs[2] = {l.data(), r.data()};
  auto block = [&](int i) {
    host::HostBlock b;
    b.outputs = outs;
    b.output_channels = 2;
    b.frames = 512;
    if (i % 7 == 0) b.events.push_back({std::uint32_t(i % 500), 0x90, std::uint8_t(40 + i % 40), 100});
    if (i % 7 == 3) b.events.push_back({10, 0x80, std::uint8_t(40 + (i - 3) % 40), 0});
    if (i % 11 == 0) b.events.push_back({20, 0xB0, 1, std::uint8_t(i % 128)});
    if (i % 13 == 0) b.events.push_back({30, 0xE0, 0, std::uint8_t(i % 128)});
    if (i % 5 == 0) b.changes.push_back({100, pan, 0.1 + 0.8 * ((i / 5) % 9) / 8.0});
    if (i % 17 == 0) b.changes.push_back({200, cutoff, double(i % 128)});
    p->process(b);
  };
  for (int i = 0; i < 50; ++i) block(i);  // warm up: first notes, first rebuilds
  counting = true;
  for (int i = 50; i < 400; ++i) {
    block(i);
    if (i % 40 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let rebuilds arrive
  }
  counting = false;
  EXPECT_EQ(allocations, 0u);
  for (float v : l) ASSERT_TRUE(std::isfinite(v));
}

// A host that never opens the editor never loads the toolkit: only the
// editor object beside the plug-in needs it.
TEST_P(Bundles, ThePlugInNeedsNoToolkitAndFindsItsEditorBesideIt) {
  const char* dir = std::getenv("TRAMSEL_BINARY_DIR");
  std::string plugins = std::string(dir ? dir : "build") + "/plugins/";
  std::string file = GetParam() == HostApi::Clap ? plugins + "Tonewright.clap"
                                                 : plugins + "Tonewright.vst3/Contents/x86_64-linux/Tonewright.so";
  auto p = load(GetParam());
  ASSERT_TRUE(p);
  std::size_t needs = 0;
  EXPECT_EQ(tramsel::platform::plugin::testing::toolkit_needed(file, needs), std::vector<std::string>{}) << file;
  EXPECT_GT(needs, 0u);
  auto editor = tramsel::platform::plugin::testing::needed_libraries(file + ".editor");
  EXPECT_TRUE(editor.empty()) << "the editor object is loaded before the editor is asked for";
  EXPECT_TRUE(std::filesystem::exists(file + ".editor"));
}

TEST_P(Bundles, TheEditorOpensInAPlainX11WindowAndItsPageBoots) {
  fs::path dir = fs::temp_directory_path() / ("tw_bundle_editor_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path trace = dir / "trace.txt";
  setenv("TRAMSEL_WEBVIEW_TRACE", trace.c_str(), 1);
  auto p = load(GetParam());
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->has_editor());
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(p->editor_size(w, h));
  EXPECT_GE(w, 760u);
  EXPECT_GE(h, 620u);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, w, h, 0, 0, 0);
  XMapWindow(display, window);
  XFlush(display);
  ASSERT_TRUE(p->open_editor(window));
  auto text = [&] {
    std::ifstream in(trace);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // A busy machine takes long to start the web process: the wait ends at the page's first call.
  bool booted = false;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
       !booted && std::chrono::steady_clock::now() < end;) {
    p->pump(20);
    booted = text().find(R"("cmd":"get_params")") != std::string::npos;
  }
  EXPECT_TRUE(booted) << text();
  p->close_editor();
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  fs::remove_all(dir);
}

// Holds middle C while the transport plays each (seconds, tempo) span in turn,
// as a host does: the tempo and the position in every block's transport.
std::vector<float> hold_through_tempos(host::HostedPlugin& p, const std::vector<std::pair<double, double>>& spans) {
  const double rate = 48000;
  const std::uint32_t n = 480;
  EXPECT_TRUE(p.activate(rate, n));
  std::vector<float> left, l(n), r(n);
  float* outs[2] = {l.data(), r.data()};
  double beats = 0;
  bool first = true;
  for (auto [seconds, tempo] : spans) {
    for (std::size_t b = 0; b < std::size_t(seconds * rate / n); ++b) {
      host::HostBlock block;
      block.outputs = outs;
      block.output_channels = 2;
      block.frames = n;
      if (first) block.events.push_back({0, 0x90, 60, 100});
      first = false;
      block.transport.tempo = tempo;
      block.transport.position_beats = beats;
      block.transport.position_seconds = double(left.size()) / rate;
      EXPECT_TRUE(p.process(block));
      p.main_thread_tick();
      beats += n / rate / 60 * tempo;
      left.insert(left.end(), l.begin(), l.end());
    }
  }
  return left;
}

// The rate of a square level LFO between two times: rising crossings of the
// 5 ms energy envelope through the middle of its range (in decibels).
double lfo_hz(const std::vector<float>& x, double from, double to) {
  const std::size_t frame = 240;
  std::vector<double> db;
  for (std::size_t i = std::size_t(from * 48000); i + frame <= std::size_t(to * 48000) && i + frame <= x.size(); i += frame) {
    double e = 0;
    for (std::size_t k = 0; k < frame; ++k) e += double(x[i + k]) * x[i + k];
    db.push_back(10 * std::log10(e / frame + 1e-12));
  }
  if (db.size() < 2) return 0;
  const double mid = (*std::max_element(db.begin(), db.end()) + *std::min_element(db.begin(), db.end())) / 2;
  std::vector<double> rises;
  for (std::size_t i = 1; i < db.size(); ++i)
    if (db[i - 1] < mid && db[i] >= mid) rises.push_back(double(i) * frame / 48000);
  if (rises.size() < 3) return 0;
  return double(rises.size() - 1) / (rises.back() - rises.front());
}

TEST_P(Bundles, ASyncedLfoOnTheMidiClockFollowsTheTransportTempo) {
  // A quarter-note square on the level; the patch's own tempo is 120 (2 Hz).
  for (bool follows : {true, false}) {
    SynthParams patch = plain_patch();
    patch.arp.tempo = 120;
    LfoDto& l = patch.lfos[0];
    l.wave = "Square";
    l.dest = "level";
    l.amount = 1;
    l.sync = true;
    l.div = 13;
    l.midiTempo = follows;
    auto p = load(GetParam());
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->load_state(state_with_patch(patch)));
    std::vector<float> out = hold_through_tempos(*p, {{4, 90}, {4, 60}});
    // At 90 BPM a quarter lasts 2/3 s, at 60 one second; the change is heard within the note.
    const double at90 = lfo_hz(out, 0.5, 4), at60 = lfo_hz(out, 4.5, 8);
    EXPECT_NEAR(at90, follows ? 1.5 : 2, 0.05) << "following " << follows;
    EXPECT_NEAR(at60, follows ? 1 : 2, 0.05) << "following " << follows;
  }
}

// The render command with a patch whose one sound is a SoundFont preset that
// is not there: the render says so, fails and leaves no file, while the same
// patch with its own waves renders.
TEST_P(Bundles, TheRenderCommandFailsAPatchItCouldNotPlay) {
  fs::path dir = fs::temp_directory_path() / ("tw_bundle_missing_sf_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  SynthParams playable = plain_patch();
  playable.particle.on = false;
  SynthParams missing = playable;
  for (std::size_t k = 0; k < missing.oscs.size(); ++k) {
    if (k < 3) missing.oscs[k].source = "sf:Missing.sf2|0:0";
    else missing.oscs[k].on = false;
  }
  {
    std::ofstream(dir / "song.mid", std::ios::binary) << render::write_midi_file({{0.1, 0x90, 60, 100}, {0.5, 0x80, 60, 0}});
    std::ofstream(dir / "playable.state", std::ios::binary) << state_with_patch(playable);
    std::ofstream(dir / "missing.state", std::ios::binary) << state_with_patch(missing);
  }
  const char* bin = std::getenv("TRAMSEL_BINARY_DIR");
  std::string b = bin ? bin : "build";
  auto run = [&](const char* state, const char* out) {
    std::string cmd = "TONEWRIGHT_DATA_DIR=" + (dir / "data").string() + " " + b + "/bin/tramsel-render " + b +
                      "/plugins/Tonewright" + (GetParam() == HostApi::Clap ? ".clap" : ".vst3") + " --quiet --tail 0.2 --midi " +
                      (dir / "song.mid").string() + " --load-state " + (dir / state).string() + " --out " +
                      (dir / out).string() + " 2>" + (dir / "said.txt").string();
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  auto said = [&] {
    std::ifstream in(dir / "said.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_EQ(run("playable.state", "playable.wav"), 0) << said();
  EXPECT_TRUE(fs::exists(dir / "playable.wav"));
  EXPECT_EQ(run("missing.state", "missing.wav"), 1);
  std::string text = said();
  EXPECT_NE(text.find("tramsel-render: the plug-in played nothing for the notes it was given (the plug-in said: SoundFont "
                      "sf:Missing.sf2|0:0: "),
            std::string::npos)
      << text;
  EXPECT_FALSE(fs::exists(dir / "missing.wav"));
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(BothEntries, Bundles, ::testing::Values(HostApi::Clap, HostApi::Vst3),
                         [](const auto& info) { return info.param == HostApi::Clap ? "Clap" : "Vst3"; });

}  // namespace
}  // namespace tonewright

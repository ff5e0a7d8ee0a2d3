// The built bundles, loaded by the offline host through their CLAP entry and
// their VST3 factory exactly as audio hosts load them: identity, a signal
// rendered through the reverb with automation, the state restored bit for
// bit, and the sound at other block sizes and rates; the editor's object
// loaded only when asked for, and its absence a plain "no editor".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "caverla/engine/src/ir/pack.h"
#include "caverla/engine/src/preset/records.h"
#include "platform/plugin/host/host.h"
#include "platform/plugin/testing/needed_libraries.h"
#include "tools/render/render.h"

namespace caverla {
namespace {

namespace host = tramsel::platform::plugin::host;
namespace render = tramsel::tools::render;
using host::HostApi;

std::unique_ptr<host::HostedPlugin> load(HostApi api) {
  const char* dir = std::getenv("TRAMSEL_BINARY_DIR");
  std::string base = std::string(dir ? dir : "build") + "/plugins/Caverla";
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

// Two short noise bursts with silence between and after them.
render::RenderInput bursts(double rate) {
  render::RenderInput in;
  in.audio.rate = std::uint32_t(rate);
  std::size_t n = std::size_t(rate * 1.2);
  in.audio.channels.assign(2, std::vector<float>(n, 0.0f));
  std::uint32_t seed = 1;
  for (double start : {0.1, 0.6})
    for (std::size_t i = std::size_t(start * rate); i < std::size_t((start + 0.05) * rate); ++i) {
      seed = seed * 1664525u + 1013904223u;
      float v = float(int(seed >> 9) - (1 << 22)) / float(1 << 23);
      in.audio.channels[0][i] = v;
      in.audio.channels[1][i] = -v;
    }
  in.length_seconds = 1.2;
  return in;
}

render::RenderResult play(host::HostedPlugin& p, double rate, std::uint32_t block, const render::RenderInput& in) {
  render::RenderSettings s;
  s.rate = rate;
  s.block = block;
  s.tail_seconds = 0.5;
  render::RenderResult r = render::render(p, in, s);
  EXPECT_EQ(r.error, "");
  return r;
}

double energy(const std::vector<float>& v, double rate, double from, double to) {
  double e = 0;
  for (std::size_t i = std::size_t(from * rate); i < std::size_t(to * rate) && i < v.size(); ++i) e += double(v[i]) * v[i];
  return e;
}

// A saved state holding `preset` as its patch.
// The plug-in's own file in the build, for either interface.
std::string built_plugin(HostApi api) {
  const char* dir = std::getenv("TRAMSEL_BINARY_DIR");
  const std::string plugins = std::string(dir ? dir : "build") + "/plugins/";
  return api == HostApi::Clap ? plugins + "Caverla.clap" : plugins + "Caverla.vst3/Contents/x86_64-linux/Caverla.so";
}

std::string state_with_patch(const Preset& preset) {
  namespace json = tramsel::base::json;
  std::string quoted;
  json::append_quoted(quoted, preset.to_json());
  json::Value root = json::Value::object();
  root.set("format", "tramsel-plugin-state");
  root.set("id", "com.tramsel.caverla");
  root.set("version", "0.1.62");
  json::Value pair = json::Value::array();
  pair.push_back("patch");
  pair.push_back(quoted);
  json::Value fields = json::Value::array();
  fields.push_back(pair);
  root.set("fields", fields);
  return json::write_compact(root);
}

class Bundles : public ::testing::TestWithParam<HostApi> {};

TEST_P(Bundles, HostsSeeEveryIdentityText) {
  auto p = load(GetParam());
  ASSERT_TRUE(p);
  const host::PluginInfo& i = p->info();
  EXPECT_EQ(i.name, "Caverla");
  EXPECT_EQ(i.vendor, "Tramsel");
  EXPECT_EQ(i.version, "0.1.62");
  EXPECT_EQ(i.audio_inputs, 2u);
  EXPECT_EQ(i.audio_outputs, 2u);
  EXPECT_EQ(i.note_inputs, 0u);
  if (GetParam() == HostApi::Clap) {
    EXPECT_EQ(i.id, "com.tramsel.caverla");
    EXPECT_EQ(i.features, (std::vector<std::string>{"audio-effect", "stereo", "reverb"}));
    EXPECT_EQ(i.support_url, "null");
  } else {
    EXPECT_EQ(i.id, "43617665726C61565354334944303031");
    EXPECT_EQ(i.features, (std::vector<std::string>{"Fx", "Reverb"}));
    EXPECT_EQ(i.sdk_version, "VST 3.6.14");
    EXPECT_EQ(i.midi_mappings, 0u);
  }
  auto params = p->params();
  ASSERT_EQ(params.size(), 33u);
  EXPECT_EQ(params.front().name, "Master");
  EXPECT_EQ(params.back().name, "Layer 4 Echo Feedback");
  EXPECT_NEAR(p->param_value(param_id(*p, "Layer 3 Mix")), 40, 1e-6);
  EXPECT_EQ(p->param_text(param_id(*p, "Layer 1 Reverb Time"), 2), "2 s");
}

TEST_P(Bundles, AutomatedRenderAndItsStateRestoredBitForBit) {
  auto a = load(GetParam());
  ASSERT_TRUE(a);
  render::RenderInput in = bursts(48000);
  render::RenderInput automated = in;
  automated.automation = {{0.4, "Layer 1 Mix", 90}, {0.4, "Layer 1 Reverb Time", 6}, {0.5, "Master", -12}};
  render::RenderResult first = play(*a, 48000, 256, automated);
  auto plain_instance = load(GetParam());
  render::RenderResult plain = play(*plain_instance, 48000, 256, in);
  const auto& out = first.audio.channels[0];
  const auto& unmoved = plain.audio.channels[0];
  ASSERT_EQ(out.size(), unmoved.size());
  // The reverb rings on after the first burst; the moves count from their
  // block on (0.4 s is a block boundary) and not before.
  EXPECT_GT(energy(out, 48000, 0.2, 0.35), 1e-4);
  std::size_t move = std::size_t(0.4 * 48000);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + std::ptrdiff_t(move), unmoved.begin()));
  EXPECT_FALSE(std::equal(out.begin() + std::ptrdiff_t(move), out.end(), unmoved.begin() + std::ptrdiff_t(move)));
  // Master at -12 dB from 0.5 s on.
  EXPECT_LT(energy(out, 48000, 0.6, 0.7), 0.25 * energy(unmoved, 48000, 0.6, 0.7));
  std::string state;
  ASSERT_TRUE(a->save_state(state));
  EXPECT_NE(state.find("\"patch\""), std::string::npos);

  auto b = load(GetParam());
  auto c = load(GetParam());
  ASSERT_TRUE(b->load_state(state));
  ASSERT_TRUE(c->load_state(state));
  EXPECT_NEAR(b->param_value(param_id(*b, "Master")), -12, 1e-6);
  EXPECT_NEAR(b->param_value(param_id(*b, "Layer 1 Mix")), 90, 1e-6);
  render::RenderResult rb = play(*b, 48000, 256, in);
  render::RenderResult rc = play(*c, 48000, 256, in);
  EXPECT_EQ(rb.audio.channels, rc.audio.channels);
  std::string again;
  ASSERT_TRUE(b->save_state(again));
  EXPECT_EQ(again, state);
  EXPECT_FALSE(b->load_state("{\"format\":\"tramsel-plugin-state\",\"id\":\"com.tramsel.caverla\",\"fields\":7}"));
}

TEST_P(Bundles, BlockSizesAndRatesGiveTheSameTail) {
  Preset plate = Preset::default_preset();
  plate.layers[0].on = true;
  std::string state = state_with_patch(plate);
  struct Config {
    double rate;
    std::uint32_t block;
  };
  double reference = 0, reference_tail = 0;
  for (Config cfg : {Config{48000, 64}, Config{48000, 1}, Config{48000, 7}, Config{48000, 4096}, Config{44100, 64},
                     Config{96000, 64}}) {
    auto p = load(GetParam());
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->load_state(state));
    render::RenderResult r = play(*p, cfg.rate, cfg.block, bursts(cfg.rate));
    std::string where = std::to_string(int(cfg.rate)) + " Hz, blocks of " + std::to_string(cfg.block);
    for (const auto& ch : r.audio.channels)
      for (float v : ch) ASSERT_TRUE(std::isfinite(v)) << where;
    double whole = energy(r.audio.channels[0], cfg.rate, 0, 1.7) / cfg.rate;
    double tail = energy(r.audio.channels[0], cfg.rate, 0.2, 0.55) / cfg.rate;
    if (reference == 0) {
      reference = whole;
      reference_tail = tail;
      EXPECT_GT(tail, 0) << where;
      continue;
    }
    // Blocks change nothing at one rate; another rate moves the sound a little.
    double tolerance = cfg.rate == 48000 ? 0.05 : 2.5;
    EXPECT_NEAR(10 * std::log10(whole / reference), 0, tolerance) << where;
    EXPECT_NEAR(10 * std::log10(tail / reference_tail), 0, tolerance) << where;
  }
}

// The offline host renders offline (VST3's kOffline, CLAP's render mode), so
// an impulse layer restored from a state is prepared before the first block
// is processed: the render has the convolution from its start instead of the
// input unchanged.
TEST_P(Bundles, AnImpulseLayerFromAStateIsHeardFromTheFirstBlockOffline) {
  const ir::IrPack* pack = ir::factory_pack();
  ASSERT_TRUE(pack && pack->entry(0));
  Preset doc = Preset::default_preset();
  for (LayerParams& l : doc.layers) l.on = false;
  LayerParams& layer = doc.layers[0];
  layer.on = true;
  layer.kind = LayerKind::Ir;
  layer.irRef = "factory:" + pack->entry(0)->name;
  layer.ir.on = true;
  layer.ir.mix = 100;
  constexpr std::uint32_t kBlock = 256;
  render::RenderInput in;
  in.audio.rate = 48000;
  in.audio.channels.assign(2, std::vector<float>(48000 / 5));
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < in.audio.channels[0].size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    in.audio.channels[0][i] = in.audio.channels[1][i] = 0.3f * float(int(seed >> 9) - (1 << 22)) / float(1 << 23);
  }
  in.length_seconds = 0.2;
  auto p = load(GetParam());
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->load_state(state_with_patch(doc)));
  render::RenderResult r = play(*p, 48000, kBlock, in);
  ASSERT_GE(r.audio.channels[0].size(), std::size_t(4 * kBlock));
  // What the layer adds, against what came in, block by block.
  auto wet_db = [&](std::size_t block) {
    double wet = 0, dry = 0;
    for (std::size_t i = block * kBlock; i < (block + 1) * kBlock; ++i) {
      double d = double(r.audio.channels[0][i]) - in.audio.channels[0][i];
      wet += d * d;
      dry += double(in.audio.channels[0][i]) * in.audio.channels[0][i];
    }
    return 10 * std::log10(std::max(wet, 1e-30) / dry);
  };
  // The first block holds the start of its 20 ms fade-in; by the fourth it is plainly heard.
  EXPECT_GT(wet_db(0), -40);
  EXPECT_GT(wet_db(3), -12);
}

TEST_P(Bundles, ThePlugInNeedsNoToolkitAndFindsItsEditorBesideIt) {
  const std::string file = built_plugin(GetParam());
  auto p = load(GetParam());
  ASSERT_TRUE(p);
  std::size_t needs = 0;
  EXPECT_EQ(tramsel::platform::plugin::testing::toolkit_needed(file, needs), std::vector<std::string>{}) << file;
  EXPECT_GT(needs, 0u);
  EXPECT_TRUE(std::filesystem::exists(file + ".editor"));
}

// The cipher and character-property libraries serve the library files and
// the name rules only; a host that loads the plug-in to play does not map them.
TEST_P(Bundles, ThePlugInBindsCryptoAndIcuOnlyWhenUsed) {
  const std::string file = built_plugin(GetParam());
  auto p = load(GetParam());
  ASSERT_TRUE(p);
  const std::vector<std::string> needed = tramsel::platform::plugin::testing::needed_libraries(file);
  EXPECT_FALSE(needed.empty());
  for (const std::string& name : needed) {
    EXPECT_EQ(name.find("libcrypto"), std::string::npos) << name;
    EXPECT_EQ(name.find("libicu"), std::string::npos) << name;
  }
}

// A copy of the plug-in whose editor object is missing, broken or from
// another build still loads and plays; the host is told there is no editor,
// and why, once.
TEST_P(Bundles, AMissingOrBrokenEditorObjectIsNoEditor) {
  struct Case {
    const char* name;
    const char* editor_bytes;  // null: no editor file at all
    const char* editor_copy = nullptr;  // an editor object to put there instead
  };
  const Case cases[] = {{"missing", nullptr}, {"broken", "not an object file"},
                        {"from another build", nullptr, TRAMSEL_FOREIGN_EDITOR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = std::filesystem::temp_directory_path() / ("caverla-no-editor-" + std::to_string(getpid()) + c.name);
    std::filesystem::remove_all(root);
    std::string file, path;
    if (GetParam() == HostApi::Clap) {
      std::filesystem::create_directories(root);
      path = file = (root / "Caverla.clap").string();
      std::filesystem::copy_file(built_plugin(GetParam()), file);
    } else {
      auto module = root / "Caverla.vst3" / "Contents" / "x86_64-linux";
      std::filesystem::create_directories(module);
      file = (module / "Caverla.so").string();
      path = (root / "Caverla.vst3").string();
      std::filesystem::copy_file(built_plugin(GetParam()), file);
    }
    if (c.editor_bytes) std::ofstream(file + ".editor") << c.editor_bytes;
    if (c.editor_copy) std::filesystem::copy_file(c.editor_copy, file + ".editor");

    // What the plug-in logs goes to standard error; it is kept for the check.
    auto log = root / "stderr.txt";
    std::fflush(stderr);
    int saved = dup(2);
    FILE* sink = std::fopen(log.c_str(), "w");
    ASSERT_TRUE(sink);
    dup2(fileno(sink), 2);
    std::string error;
    auto p = host::HostedPlugin::load(path, GetParam(), error);
    bool activated = p && p->activate(48000, 512);
    std::uint32_t w = 0, h = 0;
    bool sized = p && p->editor_size(w, h);
    bool opened = p && p->open_editor(0);
    bool opened_again = p && p->open_editor(0);
    render::RenderResult out;
    if (activated) out = play(*p, 48000, 256, bursts(48000));
    p.reset();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(sink);

    ASSERT_TRUE(activated) << error;
    EXPECT_FALSE(sized);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(opened_again);
    ASSERT_EQ(out.audio.channels.size(), 2u);
    float peak = 0;
    for (float v : out.audio.channels[0]) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.0f);
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    std::string said = text.str();
    auto first = said.find("no editor");
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("no editor", first + 1), std::string::npos) << said;
    EXPECT_NE(said.find(file + ".editor"), std::string::npos) << said;
    std::filesystem::remove_all(root);
  }
}

INSTANTIATE_TEST_SUITE_P(BothEntries, Bundles, ::testing::Values(HostApi::Clap, HostApi::Vst3),
                         [](const auto& info) { return info.param == HostApi::Clap ? "Clap" : "Vst3"; });

}  // namespace
}  // namespace caverla

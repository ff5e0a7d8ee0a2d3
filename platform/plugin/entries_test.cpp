// The layer's two entry points, loaded from the built Testtone bundle by the
// offline host exactly as a host loads them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/plugin/host/host.h"

namespace tramsel::platform::plugin::host {
namespace {

std::string bundle(HostApi api) {
  const char* dir = std::getenv("TRAMSEL_BINARY_DIR");
  std::string base = std::string(dir ? dir : "build") + "/plugins/Testtone";
  return api == HostApi::Clap ? base + ".clap" : base + ".vst3";
}

std::unique_ptr<HostedPlugin> load(HostApi api) {
  std::string error;
  auto p = HostedPlugin::load(bundle(api), api, error);
  EXPECT_TRUE(p) << error;
  return p;
}

// Renders `seconds` of two notes and a gain move in blocks of `block` frames.
std::vector<float> render(HostedPlugin& p, std::uint32_t block, double rate = 48000, double seconds = 0.25) {
  std::uint32_t total = std::uint32_t(rate * seconds);
  std::vector<float> left(total), right(total);
  std::uint32_t gain_id = p.params()[0].id;
  struct Timed {
    std::uint32_t at;
    HostEvent e;
  };
  std::vector<Timed> notes = {{100, {0, 0x90, 60, 100}}, {2000, {0, 0x90, 67, 80}}, {6000, {0, 0x80, 60, 0}}};
  for (std::uint32_t at = 0; at < total; at += block) {
    std::uint32_t n = std::min(block, total - at);
    HostBlock b;
    float* outs[2] = {left.data() + at, right.data() + at};
    b.outputs = outs;
    b.output_channels = 2;
    b.frames = n;
    for (const Timed& t : notes)
      if (t.at >= at && t.at < at + n) b.events.push_back({t.at - at, t.e.status, t.e.data1, t.e.data2});
    if (3000 >= at && 3000 < at + n) b.changes.push_back({3000 - at, gain_id, 0.5});
    p.process(b);
  }
  return left;
}

class Entries : public ::testing::TestWithParam<HostApi> {};

TEST_P(Entries, IdentityAndParametersReachTheHost) {
  auto p = load(GetParam());
  ASSERT_TRUE(p);
  const PluginInfo& info = p->info();
  EXPECT_EQ(info.name, "Testtone");
  EXPECT_EQ(info.vendor, "Tramsel");
  EXPECT_EQ(info.version, "1.0.0");
  EXPECT_EQ(info.audio_inputs, 0u);
  EXPECT_EQ(info.audio_outputs, 2u);
  EXPECT_EQ(info.note_inputs, 1u);
  if (GetParam() == HostApi::Clap) {
    EXPECT_EQ(info.id, "com.tramsel.testtone");
    EXPECT_EQ(info.features, (std::vector<std::string>{"instrument", "stereo"}));
    EXPECT_EQ(info.support_url, "null");
    EXPECT_EQ(info.url, info.manual_url);
  } else {
    EXPECT_EQ(info.id, "54657374746F6E655653543349443031");
    EXPECT_EQ(info.category, "Audio Module Class");
    EXPECT_EQ(info.sdk_version, "VST 3.6.14");
    EXPECT_EQ(info.features, (std::vector<std::string>{"Instrument", "Synth"}));
    EXPECT_EQ(info.factory_email, "support@tramsel.com");
    EXPECT_EQ(info.midi_mappings, 2080u);
  }
  auto params = p->params();
  ASSERT_EQ(params.size(), 5u);
  EXPECT_EQ(params[0].name, "Gain");
  EXPECT_DOUBLE_EQ(params[0].default_value, 1);
  EXPECT_DOUBLE_EQ(params[4].min, double(0.1f));
  EXPECT_NEAR(params[4].max, 10, 1e-9);
  EXPECT_EQ(p->param_text(params[1].id, 3), "3 st");
  EXPECT_EQ(p->param_text(params[3].id, 1), "On");
}

TEST_P(Entries, BlocksOfAnySizeRenderTheSameAudio) {
  auto p = load(GetParam());
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->activate(48000, 4096));
  EXPECT_EQ(p->latency(), 16u);
  std::vector<float> reference = render(*p, 64);
  double energy = 0;
  for (float v : reference) energy += double(v) * v;
  EXPECT_GT(energy, 1);
  for (std::uint32_t block : {1u, 7u, 4096u}) {
    auto fresh = load(GetParam());
    ASSERT_TRUE(fresh->activate(48000, 4096));
    EXPECT_EQ(render(*fresh, block), reference) << "block " << block;
  }
}

TEST_P(Entries, StateMovesIntoANewInstance) {
  auto a = load(GetParam());
  ASSERT_TRUE(a);
  a->activate(48000, 512);
  render(*a, 512);  // leaves gain at 0.5
  std::string state;
  ASSERT_TRUE(a->save_state(state));
  auto b = load(GetParam());
  ASSERT_TRUE(b);
  ASSERT_TRUE(b->load_state(state));
  EXPECT_DOUBLE_EQ(b->param_value(b->params()[0].id), 0.5);
  std::string again;
  ASSERT_TRUE(b->save_state(again));
  EXPECT_EQ(again, state);
  EXPECT_FALSE(b->load_state("not a state"));
  EXPECT_DOUBLE_EQ(b->param_value(b->params()[0].id), 0.5);
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, Entries, ::testing::Values(HostApi::Clap, HostApi::Vst3),
                         [](const auto& info) { return info.param == HostApi::Clap ? "Clap" : "Vst3"; });

}  // namespace
}  // namespace tramsel::platform::plugin::host

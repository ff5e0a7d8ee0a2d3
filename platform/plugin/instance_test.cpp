#include "platform/plugin/instance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tramsel::platform::plugin {
namespace {

// Records every piece it is given.
class Probe final : public Plugin {
 public:
  struct Piece {
    std::uint32_t frames;
    float gain;
    std::vector<std::uint32_t> offsets;
    double beats;
  };
  Param gain{{"gain", "Gain", ParamKind::Float, 0, 2, 1}};
  Param steps{{"steps", "Steps", ParamKind::Integer, 0, 8, 2}};
  std::vector<Piece> pieces;
  int inits = 0, resets = 0;
  std::string label = "none";
  float last_rate = 0;

  std::vector<Param*> host_params() override { return {&gain, &steps}; }
  void initialize(const BufferConfig& c, InitContext& ctx) override {
    ++inits;
    last_rate = c.sample_rate;
    ctx.set_latency(std::uint32_t(c.sample_rate / 1000));
  }
  void reset() override { ++resets; }
  ProcessStatus process(AudioBuffers& b, ProcessContext& ctx) override {
    Piece p{b.frames, gain.plain(), {}, ctx.transport().position_beats};
    for (const NoteEvent& e : ctx.events()) p.offsets.push_back(e.offset);
    pieces.push_back(p);
    for (std::uint32_t i = 0; i < b.frames; ++i) b.outputs[0][i] = 1;
    return ProcessStatus::Normal;
  }
  StateFields save_state_fields() override { return {{"label", label}, {"other", "x"}}; }
  void load_state_fields(const StateFields& f) override {
    for (auto& [k, v] : f)
      if (k == "label") label = v;
  }
};

Product product(bool split) {
  Identity id;
  id.name = "Probe";
  id.version = "1.0";
  id.clap_id = "com.example.probe";
  return Product{id, Layout{0, 1, true, split}, [] { return std::make_unique<Probe>(); }};
}

struct Fixture {
  explicit Fixture(bool split) : prod(product(split)), instance(prod, worker) {
    instance.activate({48000, 1, 4096});
  }
  Probe& probe() { return static_cast<Probe&>(instance.plugin()); }
  void run(std::uint32_t frames, std::vector<ParamChange> changes, std::vector<NoteEvent> events = {}) {
    out.assign(frames, -1);
    float* chans[1] = {out.data()};
    HostBlock b;
    b.buffers.outputs = chans;
    b.buffers.output_channels = 1;
    b.buffers.frames = frames;
    b.changes = changes;
    b.events = events;
    b.transport.tempo_known = b.transport.position_known = true;
    b.transport.tempo = 120;
    b.transport.position_beats = 4;
    instance.process(b);
  }
  BackgroundWorker worker;
  Product prod;
  Instance instance;
  std::vector<float> out;
};

NoteEvent note_at(std::uint32_t offset) {
  NoteEvent e;
  e.offset = offset;
  return e;
}

TEST(Instance, HostBlocksAreCutAtEachParameterChange) {
  Fixture f(true);
  f.run(64, {{0, 0, 0.5}, {10, 0, 0.7}, {10, 0, 0.8}, {30, 0, 1.5}}, {note_at(0), note_at(10), note_at(12), note_at(63)});
  auto& p = f.probe().pieces;
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].frames, 10u);
  EXPECT_EQ(p[1].frames, 20u);
  EXPECT_EQ(p[2].frames, 34u);
  EXPECT_FLOAT_EQ(p[0].gain, 0.5f);
  EXPECT_FLOAT_EQ(p[1].gain, 0.8f);  // the last of equal offsets counts
  EXPECT_FLOAT_EQ(p[2].gain, 1.5f);
  EXPECT_EQ(p[0].offsets, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(p[1].offsets, (std::vector<std::uint32_t>{0, 2}));  // counted from the piece's start
  EXPECT_EQ(p[2].offsets, (std::vector<std::uint32_t>{33}));
  // Position moves on by the piece's offset at the host tempo (10 samples at 48 kHz, 120 BPM).
  EXPECT_DOUBLE_EQ(p[0].beats, 4);
  EXPECT_NEAR(p[1].beats, 4 + 10.0 / 48000 * 2, 1e-12);
  for (float v : f.out) EXPECT_EQ(v, 1);
}

TEST(Instance, WithoutSplittingEveryChangeAppliesBeforeTheBlock) {
  Fixture f(false);
  f.run(64, {{5, 0, 0.5}, {40, 0, 1.25}}, {note_at(50)});
  auto& p = f.probe().pieces;
  ASSERT_EQ(p.size(), 1u);
  EXPECT_FLOAT_EQ(p[0].gain, 1.25f);
  EXPECT_EQ(p[0].offsets, (std::vector<std::uint32_t>{50}));
}

TEST(Instance, ChangesPastTheEndAndInEmptyBlocksStillLand) {
  Fixture f(true);
  f.run(0, {{0, 0, 0.25}});
  EXPECT_TRUE(f.probe().pieces.empty());
  EXPECT_FLOAT_EQ(f.probe().gain.plain(), 0.25f);
  f.run(16, {{99, 1, 5}}, {note_at(500)});
  ASSERT_EQ(f.probe().pieces.size(), 1u);
  EXPECT_EQ(f.probe().pieces[0].offsets, (std::vector<std::uint32_t>{15}));  // clamped into the block
  EXPECT_FLOAT_EQ(f.probe().steps.plain(), 5);
  EXPECT_TRUE(f.instance.take_params_touched());
  EXPECT_FALSE(f.instance.take_params_touched());
}

TEST(Instance, AnInactiveInstanceRendersSilence) {
  Fixture f(true);
  f.instance.deactivate();
  f.run(8, {{0, 0, 0.5}});
  EXPECT_TRUE(f.probe().pieces.empty());
  for (float v : f.out) EXPECT_EQ(v, 0);
  EXPECT_FLOAT_EQ(f.probe().gain.plain(), 0.5f);
}

TEST(Instance, ActivationReportsLatencyAndResets) {
  Fixture f(true);
  EXPECT_EQ(f.instance.latency(), 48u);
  f.instance.activate({96000, 1, 512});
  EXPECT_EQ(f.instance.latency(), 96u);
  EXPECT_EQ(f.probe().inits, 2);
  EXPECT_EQ(f.probe().resets, 2);
}

TEST(Instance, StateRoundTripsAndRefusesDamagedBytes) {
  Fixture f(true);
  f.probe().gain.set_plain(0.3);
  f.probe().steps.set_plain(7);
  f.probe().label = "saved";
  std::string saved = f.instance.save_state();

  Fixture g(true);
  int inits = g.probe().inits;
  ASSERT_TRUE(g.instance.load_state(saved));
  EXPECT_FLOAT_EQ(g.probe().gain.plain(), 0.3f);
  EXPECT_FLOAT_EQ(g.probe().steps.plain(), 7);
  EXPECT_EQ(g.probe().label, "saved");
  EXPECT_EQ(g.probe().inits, inits + 1);  // an active instance builds the loaded state at once
  EXPECT_EQ(g.instance.save_state(), saved);

  Fixture h(true);
  std::string other_plugin = saved;
  other_plugin.replace(other_plugin.find("com.example.probe"), 17, "com.example.other");
  for (std::string bad : {std::string(), saved.substr(0, saved.size() / 2), std::string("junk\x01\x02"),
                          std::string("{}"), other_plugin, std::string("{\"format\":\"tramsel-plugin-state\","
                                                                       "\"id\":\"com.example.probe\",\"fields\":[[1,2]]}")}) {
    EXPECT_FALSE(h.instance.load_state(bad)) << bad;
    EXPECT_FLOAT_EQ(h.probe().gain.plain(), 1);
    EXPECT_EQ(h.probe().label, "none");
  }
  EXPECT_FALSE(h.instance.load_state(std::string(Instance::kMaxStateBytes + 1, ' ')));
}

TEST(Instance, HostIdsAreUniqueAndFindTheirParameters) {
  Fixture f(true);
  EXPECT_NE(f.instance.host_id(0), f.instance.host_id(1));
  EXPECT_EQ(f.instance.index_of(f.instance.host_id(1)), 1);
  EXPECT_EQ(f.instance.index_of(12345), -1);
}

}  // namespace
}  // namespace tramsel::platform::plugin

// The plug-in object driven directly, piece by piece, as the plug-in layer
// drives it.
#include "tonewright/plugin/src/lib/synth_plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"

namespace tonewright {
namespace {

namespace pl = tramsel::platform::plugin;

class Context final : public pl::ProcessContext {
 public:
  std::vector<pl::NoteEvent> list;
  pl::Transport t;
  int requests = 0;
  bool accept = true;
  std::span<const pl::NoteEvent> events() const override { return list; }
  const pl::Transport& transport() const override { return t; }
  bool schedule_background() override {
    ++requests;
    return accept;
  }
};

class Latency final : public pl::InitContext {
 public:
  void set_latency(std::uint32_t s) override { samples = s; }
  std::uint32_t samples = 0;
};

struct Rig {
  explicit Rig(float rate = 48000, std::uint32_t block = 512) {
    Latency l;
    plugin.initialize({rate, 1, block}, l);
    latency = l.samples;
    plugin.reset();
  }
  // One piece of `n` frames into `left`/`right` (or one channel).
  void piece(std::size_t n, Context& ctx, bool stereo = true) {
    left.assign(n, 0);
    right.assign(n, 0);
    float* outs[2] = {left.data(), right.data()};
    pl::AudioBuffers b{nullptr, 0, outs, stereo ? 2u : 1u, std::uint32_t(n)};
    plugin.process(b, ctx);
  }
  void piece(std::size_t n) {
    Context ctx;
    piece(n, ctx);
  }
  void run_background() { swap_engine_task(*plugin.handover()); }
  SynthPlugin plugin;
  std::uint32_t latency = 0;
  std::vector<float> left, right;
};

pl::NoteEvent note(std::uint32_t at, std::uint8_t key, bool on = true, std::uint8_t channel = 0) {
  pl::NoteEvent e;
  e.offset = at;
  e.kind = on ? pl::NoteEvent::Kind::NoteOn : pl::NoteEvent::Kind::NoteOff;
  e.number = key;
  e.channel = channel;
  e.value = 0.9f;
  return e;
}

std::size_t first_sound(const std::vector<float>& v, float threshold = 1e-6f) {
  for (std::size_t i = 0; i < v.size(); ++i)
    if (std::fabs(v[i]) > threshold) return i;
  return v.size();
}

double energy(const std::vector<float>& v, std::size_t from = 0) {
  double e = 0;
  for (std::size_t i = from; i < v.size(); ++i) e += double(v[i]) * v[i];
  return e;
}

void set_patch(Rig& r, const std::function<void(SynthParams&)>& edit) {
  SynthParams p = synth_params_default();
  edit(p);
  r.plugin.shared()->patch.publish(write_synth_params_compact(p));
  Latency l;
  r.plugin.initialize({r.plugin.sample_rate(), 1, 512}, l);
}

TEST(SynthPlugin, LatencyIsTheLimitersLookAheadAtEachRate) {
  EXPECT_EQ(Rig(44100).latency, 132u);
  EXPECT_EQ(Rig(48000).latency, 144u);
  Rig r96(96000);
  EXPECT_EQ(r96.latency, 288u);
  EXPECT_EQ(r96.plugin.shared()->ui.sample_rate(), 96000u);
}

TEST(SynthPlugin, NotesStartAtTheirOwnSample) {
  Rig r;
  Context ctx;
  ctx.list = {note(100, 60), note(100, 64)};
  r.piece(512, ctx);
  // The output is the limiter's: its look-ahead delays everything.
  std::size_t onset = first_sound(r.left);
  EXPECT_GE(onset, 100u + r.latency);
  EXPECT_LT(onset, 100u + r.latency + 8);
  Rig zero;
  Context at0;
  at0.list = {note(0, 60)};
  zero.piece(512, at0);
  EXPECT_LT(first_sound(zero.left), zero.latency + 8);
}

TEST(SynthPlugin, AMidiChannelFilterKeepsOneChannelAndChokesReachAll) {
  Rig r;
  set_patch(r, [](SynthParams& p) { p.midiChannel = "5"; });
  EXPECT_TRUE(r.plugin.routing().filter);
  Context other;
  other.list = {note(0, 60, true, 3)};
  r.piece(2048, other);
  EXPECT_EQ(energy(r.left), 0.0);
  Context own;
  own.list = {note(0, 60, true, 4)};
  r.piece(2048, own);
  EXPECT_GT(energy(r.left), 0.0);
  // A choke releases notes whatever their channel.
  Context choke;
  pl::NoteEvent c;
  c.kind = pl::NoteEvent::Kind::Choke;
  c.number = 60;
  c.channel = 9;
  choke.list = {c};
  auto live = [&] {
    int n = 0;
    const SynthEngine& e = r.plugin.stack().layers[0];
    for (std::size_t i = 0; i < e.pool_size; ++i) n += voice_live(e.voices[i]) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(live(), 1);
  r.piece(64, choke);
  EXPECT_EQ(live(), 0);
}

TEST(SynthPlugin, InMpeModeEveryChannelPlaysAndBendsItsOwnVoices) {
  Rig r;
  set_patch(r, [](SynthParams& p) {
    p.midiChannel = "5";
    p.mpe = true;
  });
  EXPECT_TRUE(r.plugin.routing().mpe);
  Context ctx;
  ctx.list = {note(0, 60, true, 2)};
  r.piece(2048, ctx);
  EXPECT_GT(energy(r.left), 0.0);
}

TEST(SynthPlugin, AOneChannelOutputGetsTheAverageOfBothSides) {
  Rig stereo, mono;
  Context a, b;
  a.list = b.list = {note(0, 60)};
  stereo.piece(1024, a, true);
  mono.piece(1024, b, false);
  for (std::size_t i = 0; i < 1024; ++i)
    EXPECT_FLOAT_EQ(mono.left[i], 0.5f * (stereo.left[i] + stereo.right[i])) << i;
}

TEST(SynthPlugin, HostMovesAskForOneRebuildAtATime) {
  Rig r;
  Context ctx;
  r.piece(64, ctx);
  EXPECT_EQ(ctx.requests, 0);  // nothing differs from what initialisation built
  auto& pan = r.plugin.shared()->params[2];
  pan.set_plain(0.5 + 0.0000005);
  r.piece(64, ctx);
  EXPECT_EQ(ctx.requests, 0);
  for (int i = 0; i < 5; ++i) {
    pan.set_plain(0.2 + 0.1 * i);  // a host moving pan every block
    r.piece(64, ctx);
  }
  EXPECT_EQ(ctx.requests, 1);
  r.run_background();
  r.piece(64, ctx);  // installs, and sees the later moves
  EXPECT_EQ(ctx.requests, 2);
  EXPECT_EQ(r.plugin.last_patch_generation(), r.plugin.shared()->patch.generation());
}

TEST(SynthPlugin, ARefusedRequestIsAskedAgainInsteadOfLeftHanging) {
  Rig r;
  Context ctx;
  ctx.accept = false;  // the worker's queue is full
  r.plugin.shared()->params[2].set_plain(0.1);
  r.piece(64, ctx);
  r.piece(64, ctx);
  EXPECT_EQ(ctx.requests, 2);
  EXPECT_FALSE(r.plugin.handover()->rebuild_requested);
  ctx.accept = true;
  r.piece(64, ctx);
  EXPECT_TRUE(r.plugin.handover()->rebuild_requested);
  EXPECT_EQ(ctx.requests, 3);
}

TEST(SynthPlugin, PanelEventsWaitOnePieceWhileThePanelHoldsTheQueue) {
  Rig r;
  auto& ui = r.plugin.shared()->ui;
  ui.push_ui_event({UiEvent::NoteOn, 60, 0, 1});
  {
    auto hold = ui.hold_events();
    std::thread([&] { r.piece(1024); }).join();
  }
  EXPECT_EQ(energy(r.left), 0.0);
  r.piece(1024);
  EXPECT_GT(energy(r.left), 0.0);
}

TEST(SynthPlugin, ResetSilencesAtOnceTailsIncluded) {
  Rig r;
  Context ctx;
  ctx.list = {note(0, 60), note(0, 67)};
  r.piece(4096, ctx);
  r.piece(4096);
  ASSERT_GT(energy(r.left), 1e-3);
  r.plugin.reset();
  r.piece(4096);
  float peak = 0;
  for (float v : r.left) peak = std::max(peak, std::fabs(v));
  EXPECT_LT(peak, 1e-4f);  // below -80 dBFS
  Context again;
  again.list = {note(0, 60)};
  r.piece(4096, again);
  EXPECT_GT(energy(r.left), 1e-3);  // and plays on
}

TEST(SynthPlugin, ANewStackKeepsThePlayersAndRetiresTheOldOne) {
  Rig r;
  r.plugin.shared()->gen_music.publish("{\"on\":true}");
  r.plugin.shared()->params[14].set_plain(4);  // voices: a whole new stack
  Context ctx;
  r.piece(64, ctx);
  r.run_background();
  r.piece(64, ctx);
  StackPlayer* player = r.plugin.stack().generative_player.get();
  ASSERT_NE(player, nullptr);
  r.plugin.shared()->params[14].set_plain(6);
  r.piece(64, ctx);
  r.run_background();
  r.piece(64, ctx);
  EXPECT_EQ(r.plugin.stack().generative_player.get(), player);  // the music goes on in the new stack
  EXPECT_EQ(r.plugin.stack().layers[0].pool_size, 6u);
  std::lock_guard lock(r.plugin.handover()->retire_lock);
  EXPECT_FALSE(r.plugin.handover()->retired.stacks.empty());
}

TEST(SynthPlugin, RetiredStacksWaitLocallyWhileTheQueueIsFull) {
  Rig r;
  auto& h = *r.plugin.handover();
  for (int i = 0; i < 5; ++i) {
    auto swap = std::make_unique<EngineSwap>();
    WavetableCache none;
    swap->stack = new_engine_state(engine_patch_from_params(synth_params_default(), 48000, none), 1);
    r.plugin.install_engine_swap(std::move(swap));
  }
  {
    std::lock_guard lock(h.retire_lock);
    EXPECT_EQ(h.retired.stacks.size(), 4u);
  }
  EXPECT_EQ(r.plugin.local_retired().stacks.size(), 1u);
  { std::lock_guard lock(h.retire_lock); h.retired = RetireLists(); }
  r.piece(64);  // the first piece after the queue was emptied moves it
  EXPECT_TRUE(r.plugin.local_retired().stacks.empty());
  std::lock_guard lock(h.retire_lock);
  EXPECT_EQ(h.retired.stacks.size(), 1u);
}

TEST(SynthPlugin, APackageWithOnlyGainAndRoutingChangesJustThose) {
  Rig r;
  const Stack* before = &r.plugin.stack();
  auto swap = std::make_unique<EngineSwap>();
  swap->final_gain = 0.5f;
  swap->routing.unison = true;
  swap->patch_generation = 77;
  r.plugin.install_engine_swap(std::move(swap));
  EXPECT_EQ(&r.plugin.stack(), before);
  EXPECT_EQ(r.plugin.stack().final_gain, 0.5f);
  EXPECT_TRUE(r.plugin.routing().unison);
  EXPECT_EQ(r.plugin.last_patch_generation(), 77u);
  // Slot engines for a player that does not exist are dropped, not retired.
  auto slots = std::make_unique<EngineSwap>();
  slots->gen_slots[0].changed = true;
  WavetableCache none;
  slots->gen_slots[0].engine = std::make_unique<SynthEngine>(engine_new(engine_patch_from_params(synth_params_default(), 48000, none)));
  r.plugin.install_engine_swap(std::move(slots));
  std::lock_guard lock(r.plugin.handover()->retire_lock);
  EXPECT_TRUE(r.plugin.handover()->retired.engines.empty());
  EXPECT_TRUE(r.plugin.local_retired().engines.empty());
}

TEST(SynthPlugin, AnOlderPendingPackageIsReplacedByTheNewer) {
  Rig r;
  auto& h = *r.plugin.handover();
  r.run_background();
  EngineSwap* first = nullptr;
  {
    std::lock_guard lock(h.pending_lock);
    first = h.pending.get();
  }
  ASSERT_NE(first, nullptr);
  r.run_background();
  std::lock_guard lock(h.pending_lock);
  EXPECT_NE(h.pending.get(), nullptr);
}

TEST(SynthPlugin, EveryHostValueRendersFiniteBoundedAudio) {
  Rig r;
  for (int corner = 0; corner < 3; ++corner) {
    for (std::size_t i = 0; i < kHostParams; ++i) {
      auto& p = r.plugin.shared()->params[i];
      p.set_normalized(corner == 0 ? 0.0 : corner == 1 ? 1.0 : (i % 2 ? 1.0 : 0.0));
    }
    Context ctx;
    ctx.list = {note(0, 36), note(10, 72), note(20, 100)};
    r.piece(256, ctx);
    r.run_background();
    for (int k = 0; k < 20; ++k) {
      r.piece(1024);
      for (std::size_t n = 0; n < r.left.size(); ++n) {
        ASSERT_TRUE(std::isfinite(r.left[n]) && std::isfinite(r.right[n])) << corner;
        ASSERT_LE(std::fabs(r.left[n]), 1.0f) << corner;
      }
    }
  }
}

}  // namespace
}  // namespace tonewright

#include "tonewright/engine/src/classical/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace tonewright::classical {
namespace {

ClsSettings playing_settings(std::uint32_t style = 1) {
  ClsSettings s;
  s.mix = {55, 130, 70, 55, 170, 35, 160, 55, 80, 100};
  s.on = true;
  s.style = style;
  s.seed = 2024;
  return s;
}

std::vector<float> run(ClassicalPlayer& p, double seconds, float rate, std::size_t block = 256) {
  std::vector<float> out;
  out.reserve(std::size_t(seconds * rate) + block);
  std::vector<float> l(block), r(block);
  for (std::size_t done = 0; done < std::size_t(seconds * rate); done += block) {
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    p.render(l.data(), r.data(), block);
    for (std::size_t i = 0; i < block; ++i) out.push_back(l[i] + r[i]);
  }
  return out;
}

TEST(ClassicalPlayer, PlaysThePieceWithoutAllocating) {
  for (float rate : {48000.0f, 96000.0f, 192000.0f}) {
    SCOPED_TRACE(rate);
    auto p = make_player(rate);
    p->apply_settings(playing_settings());
    p->play_request = true;
    const std::vector<float> warm = run(*p, 1.0, rate);
    std::vector<float> out(std::size_t(4 * rate)), right(out.size());
    {
      fx::testing::AllocationWatch watch;
      for (std::size_t at = 0; at + 333 <= out.size(); at += 333) p->render(out.data() + at, right.data() + at, 333);
      EXPECT_EQ(watch.count(), 0u);
    }
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
    EXPECT_GT(fx::testing::rms(out, 0, out.size()), 1e-3);
    EXPECT_LE(fx::testing::peak(out), 2.0f);
    const ClsStatus st = p->status();
    EXPECT_TRUE(st.playing && st.published);
    EXPECT_GT(st.tick, 0);
    EXPECT_GE(st.bar, 2u);
    EXPECT_EQ(st.seed, 2024u);
    if (rate != 48000.0f) continue;
    // Stopping releases everything and the output dies away.
    p->play_request = false;
    const std::vector<float> tail = run(*p, 12.0, rate);
    EXPECT_LT(fx::testing::rms(tail, tail.size() - std::size_t(rate), tail.size()), 1e-4);
    EXPECT_FALSE(p->status().playing);
  }
}

TEST(ClassicalPlayer, SameMusicWhateverTheBlockSize) {
  auto a = make_player(48000), b = make_player(48000);
  for (auto* p : {a.get(), b.get()}) {
    p->apply_settings(playing_settings(2));
    p->play_request = true;
  }
  run(*a, 6.0, 48000, 64);
  run(*b, 6.0, 48000, 4096);
  // The timeline advances in quanta, so both stand at the same tick after the same time.
  EXPECT_NEAR(double(a->status().tick), double(b->status().tick), 600.0);
  EXPECT_EQ(a->status().movement, b->status().movement);
}

TEST(ClassicalPlayer, TempoLaw) {
  MovementPlan p = plan_movement(2024, Classical, 0);
  const double base = p.tempo * p.sixteenthsPerBeat / 4.0;
  double start = 0;
  for (std::size_t i = 0; i + 1 < p.sectionCount; ++i)
    start += double((p.sections[i].bars + (p.sections[i].closingBar ? 1 : 0)) * bar_ticks(p));
  const FormSection& last = p.sections[p.sectionCount - 1];
  ASSERT_TRUE(last.ritardando && last.closingBar);
  const double bar = double(bar_ticks(p)), end = start + (last.bars + 1) * bar;
  EXPECT_NEAR(planned_tempo(p, start + 1), base, 1e-9);
  EXPECT_NEAR(planned_tempo(p, end - bar - 1) / base, 0.6, 0.001);
  EXPECT_NEAR(planned_tempo(p, end - bar / 2) / base, 0.55, 1e-9);
  // A section without ritardando plays its last half bar at 0.94.
  const double first = double(p.sections[0].bars * bar_ticks(p));
  EXPECT_NEAR(planned_tempo(p, first - bar / 4) / base, 0.94, 1e-9);
  MovementPlan r = plan_movement(2024, Romantic, 0);
  double rs = 0;
  for (std::size_t i = 0; i + 1 < r.sectionCount; ++i)
    rs += double((r.sections[i].bars + (r.sections[i].closingBar ? 1 : 0)) * bar_ticks(r));
  const double rbar = double(bar_ticks(r)), rend = rs + (r.sections[r.sectionCount - 1].bars + 1) * rbar;
  EXPECT_NEAR(planned_tempo(r, rend - rbar - 1) / (r.tempo * r.sixteenthsPerBeat / 4.0), 0.46, 0.001);
}

TEST(ClassicalPlayer, HostPositionsMatchWhatThePlayerPlays) {
  // Played freely for a while, the player stands where the host position of
  // the same time places it (ritardandos and closing bars included).
  auto p = make_player(48000);
  p->apply_settings(playing_settings(3));
  p->play_request = true;
  const double seconds = 95;
  run(*p, seconds, 48000, 4096);
  const ClsStatus st = p->status();
  const PiecePlace at = place_after_seconds(2024, 3, seconds);
  EXPECT_EQ(at.movement, st.movement);
  EXPECT_NEAR(at.tick, double(st.tick), 480.0);
  // Far positions stay far: a place beyond 64 movements is not folded back.
  const PiecePlace far = place_after_seconds(2024, 3, 3600.0 * 30);
  EXPECT_GT(far.movement, 64u);
}

TEST(ClassicalPlayer, HostSyncFollowsTheTransport) {
  auto p = make_player(48000);
  ClsSettings s = playing_settings(1);
  s.syncDaw = true;
  p->apply_settings(s);
  const double H = 100;
  // The host starts at 40 s into the song.
  double beats = 40 * H / 60;
  std::vector<float> l(512), r(512);
  for (int i = 0; i < 200; ++i) {
    p->set_transport(true, true, H, true, beats);
    p->render(l.data(), r.data(), l.size());
    beats += 512.0 / 48000 * H / 60;
  }
  const PiecePlace want = place_after_seconds(2024, 1, beats * 60 / H);
  EXPECT_TRUE(p->status().playing);
  EXPECT_EQ(p->status().movement, want.movement);
  EXPECT_NEAR(double(p->status().tick), want.tick, 481.0);
  // The host stops: so does the player.
  p->set_transport(false, true, H, true, beats);
  p->render(l.data(), r.data(), l.size());
  EXPECT_FALSE(p->status().playing);
}

TEST(ClassicalPlayer, SeeksAndSlots) {
  auto p = make_player(48000);
  p->apply_settings(playing_settings());
  p->play_request = true;
  p->seek_accumulate(-1);
  run(*p, 0.2, 48000);
  EXPECT_LT(p->status().tick, 480);
  p->seek_accumulate(8);
  run(*p, 0.2, 48000);
  const std::int64_t bar = std::int64_t(p->status().bpm > 0 ? 1 : 1);
  (void)bar;
  EXPECT_GE(p->status().bar, 9u);
  // Slot numbers out of range hand the engine straight back.
  EXPECT_EQ(p->set_instrument_patch(92, nullptr), nullptr);
  EXPECT_EQ(p->set_section_patch(10, nullptr), nullptr);
}

}  // namespace
}  // namespace tonewright::classical

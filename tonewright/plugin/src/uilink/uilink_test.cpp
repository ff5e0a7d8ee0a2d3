#include "tonewright/plugin/src/uilink/uilink.h"

#include <gtest/gtest.h>

#include <thread>

#include "tonewright/app/bridge/engine_block.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/engine/src/stack/stack.h"

namespace tonewright {
namespace {

Stack make_stack() {
  WavetableCache none;
  std::vector<SynthEngine> layers;
  layers.push_back(engine_new(engine_patch_from_params(synth_params_default(), 48000, none)));
  return stack_new(std::move(layers));
}

std::vector<UiEvent> drained(UiLink& link) {
  std::vector<UiEvent> out;
  EXPECT_TRUE(link.drain_events([&](const UiEvent& e) { out.push_back(e); }));
  return out;
}

TEST(UiLink, AFullQueueKeepsItsFirstEventsAndStillEndsInSilence) {
  UiLink link;
  for (int i = 0; i < 600; ++i) link.push_ui_event({UiEvent::NoteOn, std::uint8_t(i % 128), 0, 0.5f});
  auto events = drained(link);
  ASSERT_EQ(events.size(), 512u);
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].a, i % 128);
  for (int i = 0; i < 600; ++i) link.push_ui_event({UiEvent::NoteOn, 60, 0, 0.5f});
  link.push_ui_event({UiEvent::AllNotesOff, 0, 0, 0});
  events = drained(link);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, UiEvent::AllNotesOff);
  EXPECT_TRUE(drained(link).empty());
}

TEST(UiLink, EventsWaitWhileThePanelHoldsTheQueue) {
  UiLink link;
  link.push_ui_event({UiEvent::NoteOn, 60, 0, 1});
  link.push_ui_event({UiEvent::NoteOff, 60, 0, 0});
  {
    auto hold = link.hold_events();
    bool busy = true;
    std::thread([&] { busy = !link.drain_events([](const UiEvent&) {}); }).join();
    EXPECT_TRUE(busy);
  }
  auto events = drained(link);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, UiEvent::NoteOn);
  EXPECT_EQ(events[1].kind, UiEvent::NoteOff);
}

TEST(UiLink, ValuesAreClampedWhereTheyAreApplied) {
  UiLink link;
  Stack stack = make_stack();
  link.push_ui_event({UiEvent::FinalGain, 0, 0, 3.5f});
  link.apply_ui_changes(stack);
  EXPECT_EQ(stack.final_gain, 2.0f);
  link.push_ui_event({UiEvent::FinalGain, 0, 0, -1});
  link.apply_ui_changes(stack);
  EXPECT_EQ(stack.final_gain, 0.0f);
  EXPECT_EQ(mod_wheel_value(0.5f), 64);  // 63.5, halves away from zero
  EXPECT_EQ(mod_wheel_value(2), 127);
  EXPECT_EQ(mod_wheel_value(-1), 0);
}

TEST(UiLink, TheScopeRingKeepsTheLastFramesInTimeOrder) {
  UiLink link;
  Stack stack = make_stack();
  std::vector<float> left(10000), right(10000);
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = float(i), right[i] = -float(i);
  link.publish_ui_link(stack, left.data(), right.data(), left.size());
  auto s = link.audio_scope(std::nullopt);
  EXPECT_EQ(s.frames, 8192u);
  ASSERT_EQ(s.samples.size(), 2u * 8192);
  EXPECT_EQ(s.samples[0], float(10000 - 8192));
  EXPECT_EQ(s.samples.back(), -9999.0f);
  EXPECT_TRUE(link.audio_scope(8192).samples.empty());  // nothing new since then

  UiLink fresh;
  std::vector<float> hundred(100, 1.0f);
  fresh.publish_ui_link(stack, hundred.data(), nullptr, 100);  // one channel: left again
  auto t = fresh.audio_scope(std::nullopt);
  ASSERT_EQ(t.samples.size(), 2u * 8192);
  for (std::size_t f = 0; f < 8192; ++f) {
    float want = f >= 8192 - 100 ? 1.0f : 0.0f;
    EXPECT_EQ(t.samples[2 * f], want);
    EXPECT_EQ(t.samples[2 * f + 1], want);
  }
  EXPECT_TRUE(ui_link_scope({1.0f}, 0).empty());
}

TEST(UiLink, MetersAndStepNotesFollowThePiece) {
  UiLink link;
  Stack stack = make_stack();
  auto notes = link.step_notes();
  for (auto n : notes) EXPECT_EQ(n, 255);
  stack.peak_left = 0.25f;
  stack.peak_right = 0.5f;
  std::vector<float> buf(64);
  link.publish_ui_link(stack, buf.data(), buf.data(), buf.size());
  UiMeters m = link.meters();
  EXPECT_EQ(m.peak_left, 0.25f);
  EXPECT_EQ(m.peak_right, 0.5f);
  EXPECT_LE(m.voices_shown, 32u);
  link.set_sample_rate(44100.5f);
  EXPECT_EQ(link.sample_rate(), 44101u);
  link.set_sample_rate(-1);
  EXPECT_EQ(link.sample_rate(), 0u);
  link.set_sample_rate(5e9f);
  EXPECT_EQ(link.sample_rate(), 4294967295u);
}

TEST(UiLink, ACabinetResponseIsAppliedOncePerGeneration) {
  UiLink link;
  Stack stack = make_stack();
  std::uint32_t applied = 0;
  link.apply_cabinet(stack, applied);
  EXPECT_EQ(applied, 0u);
  link.load_amp_ir({std::vector<float>(64, 0.1f), 44100});
  link.apply_cabinet(stack, applied);
  EXPECT_EQ(applied, 1u);
  applied = 0xFFFFFFFFu;  // a new stack asks for it again
  link.apply_cabinet(stack, applied);
  EXPECT_EQ(applied, 1u);
}

}  // namespace
}  // namespace tonewright

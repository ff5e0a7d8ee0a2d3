#include "tonewright/engine/src/genmusic/mod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/genmusic/seed.h"

namespace tonewright {
namespace {

constexpr float kRate = 48000;

GenSettings playing_settings(std::uint32_t seed) {
  GenSettings s;
  s.mix = {110, 120, 90, 150, 10, 10, 20, 2, 40, 120, 45};
  s.on = true;
  s.seed = seed;
  s.mood = 0.5f;
  return s;
}

std::vector<float> render(GenerativePlayer& p, std::size_t frames, std::size_t block, std::vector<float>* right = nullptr) {
  std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
  for (std::size_t at = 0; at < frames; at += block) {
    const std::size_t n = std::min(block, frames - at);
    p.render(l.data() + at, r.data() + at, n);
  }
  if (right) *right = std::move(r);
  return l;
}

TEST(GenPlayer, SameAudioBitForBitAcrossBlockSizesAndRuns) {
  std::vector<std::vector<float>> outs;
  for (std::size_t block : {4096u, 1u, 64u, 4096u}) {
    auto p = gen_player_new(kRate);
    gen_apply_settings(*p, playing_settings(12345));
    p->play_request = true;
    std::vector<float> right;
    std::vector<float> left = render(*p, std::size_t(kRate) * 12, block, &right);
    left.insert(left.end(), right.begin(), right.end());
    outs.push_back(std::move(left));
  }
  for (std::size_t i = 1; i < outs.size(); ++i) ASSERT_TRUE(outs[i] == outs[0]) << "run " << i;
  float peak = 0;
  double energy = 0;
  for (float v : outs[0]) {
    ASSERT_TRUE(std::isfinite(v));
    peak = std::max(peak, std::fabs(v));
    energy += double(v) * v;
  }
  EXPECT_LE(peak, 0.97f);
  const double rms = std::sqrt(energy / double(outs[0].size()));
  EXPECT_GT(rms, 0.005);  // the music is heard
  // The first 0.3 s before the first beat hold at most the reverb's silence.
  EXPECT_LT(std::fabs(outs[0][100]), 1e-3f);
}

TEST(GenPlayer, TheAudioThreadAllocatesNothing) {
  auto p = gen_player_new(kRate);
  GenSettings s = playing_settings(31);
  s.mood = 0.9f;
  gen_apply_settings(*p, s);
  std::vector<float> l(256), r(256);
  fx::testing::AllocationWatch watch;
  p->play_request = true;
  for (int b = 0; b < 48000 * 8 / 256; ++b) p->render(l.data(), r.data(), 256);
  gen_audition_request(*p, 5);
  s.seed = 32;  // a cross-fade to a new seed
  s.revMs = 3000;  // and a new reverb response, written in slices
  s.mix[4] = 200;
  gen_apply_settings(*p, s);
  for (int b = 0; b < 48000 * 8 / 256; ++b) p->render(l.data(), r.data(), 256);
  gen_set_transport(*p, true, true, 100, true, 500);
  (void)gen_status(*p);
  p->play_request = false;
  for (int b = 0; b < 48000 * 2 / 256; ++b) p->render(l.data(), r.data(), 256);
  EXPECT_EQ(watch.count(), 0u);
}

TEST(GenPlayer, SilentWhenOffAndStatusFromTheSettings) {
  auto p = gen_player_new(kRate);
  GenSettings s = playing_settings(777);
  s.on = false;
  gen_apply_settings(*p, s);
  p->play_request = true;
  std::vector<float> l = render(*p, 48000, 512);
  for (float v : l) ASSERT_EQ(v, 0.0f);
  GenStatus st = gen_status(*p);
  const genmusic::SeedPlan plan = genmusic::seed_expand(777);
  EXPECT_EQ(st.seed, 777u);
  EXPECT_EQ(st.root, plan.root);
  EXPECT_EQ(st.mode, plan.mode);
  EXPECT_EQ(st.bpm, float(plan.bpm));
  EXPECT_FALSE(st.playing);
  for (float v : st.levels) EXPECT_EQ(v, -99.0f);
}

TEST(GenPlayer, StatusReportsElevenLayers) {
  auto p = gen_player_new(kRate);
  gen_apply_settings(*p, playing_settings(2024));
  p->play_request = true;
  render(*p, std::size_t(kRate) * 20, 256);
  GenStatus st = gen_status(*p);
  EXPECT_TRUE(st.playing);
  EXPECT_EQ(st.levels.size(), 11u);
  EXPECT_GT(st.beat, 5u);
  EXPECT_GT(st.levels[0], -60.0f);   // pads
  EXPECT_GT(st.levels[10], -60.0f);  // the music reverb
}

// The host plays at `bpm` for `seconds` from `start_beat`, synced.
GenStatus host_run(GenerativePlayer& p, double bpm, double start_beat, double seconds) {
  const std::size_t block = 480;
  const std::size_t blocks = std::size_t(seconds * kRate / block);
  std::vector<float> l(block), r(block);
  for (std::size_t b = 0; b < blocks; ++b) {
    const double beat = start_beat + double(b * block) / kRate * bpm / 60;
    gen_set_transport(p, true, true, bpm, true, beat);
    p.render(l.data(), r.data(), block);
  }
  return gen_status(p);
}

TEST(GenPlayer, FollowsTheHostsBarsAtTwoTempos) {
  for (double bpm : {90.0, 140.0}) {
    auto p = gen_player_new(kRate);
    GenSettings s = playing_settings(99);
    s.syncDaw = true;
    s.syncTempo = true;
    s.tempoRatio = 0.5f;
    gen_apply_settings(*p, s);
    GenStatus st = host_run(*p, bpm, 0, 10);
    EXPECT_FLOAT_EQ(st.bpm, float(bpm * 0.5));
    const double music_beat = 10 * bpm / 60 * 0.5;
    // The composer runs a look-ahead of 0.3 s (plus one beat being stepped) ahead of the bar.
    EXPECT_GE(double(st.beat), music_beat);
    EXPECT_LE(double(st.beat), music_beat + 0.3 * bpm * 0.5 / 60 + 1.5);
    // Placed at bar 17 (beat 64) of the host: the music is at its own beat 32.
    auto q = gen_player_new(kRate);
    gen_apply_settings(*q, s);
    st = host_run(*q, bpm, 64, 0.05);
    EXPECT_GE(double(st.beat), 32.0);
    EXPECT_LE(double(st.beat), 33.0 + 0.3 * bpm * 0.5 / 60 + 1.5);
    EXPECT_TRUE(st.playing);
  }
}

TEST(GenPlayer, LoopBackJumpsRestartSmallOnesDoNot) {
  auto p = gen_player_new(kRate);
  GenSettings s = playing_settings(5);
  s.syncDaw = true;
  s.syncTempo = true;
  s.tempoRatio = 1;
  gen_apply_settings(*p, s);
  GenStatus at = host_run(*p, 120, 0, 8);  // the host is at beat 16
  GenStatus small = host_run(*p, 120, 16 - 0.5, 0.02);
  EXPECT_GE(small.beat, at.beat);  // kept its place
  GenStatus back = host_run(*p, 120, 4, 0.05);
  EXPECT_LT(back.beat, at.beat);  // started again at the host's beat 4
  EXPECT_GE(back.beat, 4u);
  EXPECT_LE(back.beat, 6u);
}

TEST(GenPlayer, AnHourIntoTheSongCatchesUpInBoundedSteps) {
  auto p = gen_player_new(kRate);
  GenSettings s = playing_settings(12345);
  s.syncDaw = true;
  s.syncTempo = true;
  s.tempoRatio = 1;
  gen_apply_settings(*p, s);
  const double hour_beats = 3600 * 2.0;  // 120 BPM
  GenStatus first = host_run(*p, 120, hour_beats, 128.0 / kRate * 1.01);
  EXPECT_LE(first.beat, 2 * genmusic::kCatchUpBeatsPerQuantum + 1);  // one quantum of catching up at most
  GenStatus later = host_run(*p, 120, hour_beats + 128.0 / kRate * 2, 1.0);
  EXPECT_GE(double(later.beat), hour_beats + 2);
  EXPECT_LE(double(later.beat), hour_beats + 2 + 3);
}

TEST(GenPlayer, ReseedsOnItsTimerCountingOnlyPlayingTime) {
  auto p = gen_player_new(kRate);
  GenSettings s = playing_settings(1);
  s.autoMinutes = 1;
  s.sea = false;
  gen_apply_settings(*p, s);
  p->play_request = true;
  render(*p, std::size_t(kRate) * 40, 4096);
  p->play_request = false;
  render(*p, std::size_t(kRate) * 25, 4096);  // paused: the timer holds
  p->play_request = true;
  render(*p, std::size_t(kRate) * 15, 4096);
  EXPECT_EQ(gen_status(*p).seed, 1u);
  render(*p, std::size_t(kRate) * 6, 4096);
  const GenStatus st = gen_status(*p);
  EXPECT_NE(st.seed, 1u);
  EXPECT_TRUE(st.playing);
}

TEST(GenPlayer, PausedPlayResumesTheSameSeedInPlace) {
  auto p = gen_player_new(kRate);
  gen_apply_settings(*p, playing_settings(8));
  p->play_request = true;
  render(*p, std::size_t(kRate) * 10, 1024);
  const std::uint64_t beat = gen_status(*p).beat;
  p->play_request = false;
  render(*p, std::size_t(kRate) * 2, 1024);
  EXPECT_FALSE(gen_status(*p).playing);
  EXPECT_EQ(gen_status(*p).beat, beat);
  p->play_request = true;
  render(*p, std::size_t(kRate) * 1, 1024);
  EXPECT_GE(gen_status(*p).beat, beat);
  EXPECT_LT(gen_status(*p).beat, beat + 5);
}

TEST(GenPlayer, APatchTakesOverALayer) {
  auto p = gen_player_new(kRate);
  GenSettings s = playing_settings(12345);
  for (std::size_t i = 0; i < 11; ++i) s.mute[i] = i != 0;  // pads only
  s.sea = false;
  gen_apply_settings(*p, s);
  EnginePatch patch = default_engine_patch();
  patch.sampleRate = kRate;
  for (Envelope& e : patch.envs) e.sampleRate = kRate;
  EXPECT_EQ(gen_set_layer_patch(*p, 0, std::make_unique<SynthEngine>(engine_new(patch))), nullptr);
  EXPECT_NE(gen_set_layer_patch(*p, 11, std::make_unique<SynthEngine>(engine_new(patch))), nullptr);
  p->play_request = true;
  std::vector<float> out = render(*p, std::size_t(kRate) * 6, 512);
  double energy = 0;
  for (std::size_t i = std::size_t(kRate) * 3; i < out.size(); ++i) energy += double(out[i]) * out[i];
  EXPECT_GT(std::sqrt(energy / double(out.size() / 2)), 0.002);
  std::unique_ptr<SynthEngine> back = gen_set_layer_patch(*p, 0, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(engine_sounding(*back));
}

std::string run_command(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string midicsv_of(const std::string& bytes, const std::string& name) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  std::string csv = run_command("midicsv '" + path + "' 2>&1");
  std::remove(path.c_str());
  return csv;
}

TEST(GenExport, MidicsvReadsTracksTempoAndNotes) {
  GenSettings s = playing_settings(12345);
  MidiBytes m = gen_export_midi(s, 12345, 3, 48000);
  ASSERT_TRUE(m.error.empty());
  const std::string csv = midicsv_of(m.bytes, "gen_export.mid");
  const genmusic::SeedPlan plan = genmusic::seed_expand(12345);
  const auto us = static_cast<unsigned>(std::floor(1e6 * 60 / plan.bpm));
  EXPECT_NE(csv.find("0, 0, Header, 1, 8, 480"), std::string::npos) << csv.substr(0, 400);
  EXPECT_NE(csv.find("1, 0, Title_t, \"Tonewright Generative Music - seed 12345\""), std::string::npos);
  EXPECT_NE(csv.find("1, 0, Tempo, " + std::to_string(us)), std::string::npos);
  EXPECT_NE(csv.find("1, 0, Time_signature, 4, 2, 24, 8"), std::string::npos);
  EXPECT_NE(csv.find("1, 0, Marker_t, \"A double harmonic\""), std::string::npos);
  for (const char* track : {"Pads", "Voices", "Bass", "Plucks", "Glass", "Metal", "Bells"})
    EXPECT_NE(csv.find(std::string("Title_t, \"") + track + "\""), std::string::npos) << track;
  EXPECT_NE(csv.find("2, 0, Program_c, 0, 89"), std::string::npos);
  EXPECT_NE(csv.find("2, 0, Control_c, 0, 10, 64"), std::string::npos);
  const std::size_t ons = count_of(csv, "Note_on_c"), offs = count_of(csv, "Note_off_c");
  EXPECT_EQ(ons, offs);
  // Three minutes at 46 BPM with a chord every few beats: the pads alone give well over a hundred notes.
  EXPECT_GT(ons, 300u);
  // The end lies near three minutes: the last tick is about 138 beats in.
  EXPECT_NE(csv.find("End_of_file"), std::string::npos);
  // Same seed and settings, same file.
  EXPECT_EQ(gen_export_midi(s, 12345, 3, 48000).bytes, m.bytes);
}

TEST(GenExport, MutedLayersLeaveOnlyTheConductor) {
  GenSettings s = playing_settings(4);
  s.mute.fill(true);
  const std::string csv = midicsv_of(gen_export_midi(s, 4, 1, 48000).bytes, "gen_export_muted.mid");
  EXPECT_NE(csv.find("0, 0, Header, 1, 1, 480"), std::string::npos) << csv;
  EXPECT_EQ(count_of(csv, "Note_on_c"), 0u);
  // A whole-tone seed is written as a major key.
  for (std::uint32_t seed = 0;; ++seed) {
    if (genmusic::seed_expand(seed).mode != 11) continue;
    const std::string wt = midicsv_of(gen_export_midi(s, seed, 0.5, 48000).bytes, "gen_export_wt.mid");
    EXPECT_NE(wt.find("\"major\""), std::string::npos) << wt;
    break;
  }
}

}  // namespace
}  // namespace tonewright

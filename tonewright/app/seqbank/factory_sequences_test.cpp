#include "tonewright/app/seqbank/factory_sequences.h"

#include <gtest/gtest.h>

#include <set>

namespace tonewright {
namespace {

std::vector<std::size_t> on_steps(const SeqTrackDto& t) {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < t.steps.size(); ++k)
    if (t.steps[k].on) out.push_back(k);
  return out;
}

TEST(FactorySequences, FirstEntry) {
  const auto& bank = factory_sequence_bank();
  ASSERT_EQ(bank.size(), 500u);
  const FactorySequence& e = bank[0];
  EXPECT_EQ(e.name, "Warehouse Pulse");
  EXPECT_EQ(e.genre, "Techno");
  EXPECT_EQ(e.seq.name, "Warehouse Pulse");
  EXPECT_EQ(e.seq.origin, "factory");
  EXPECT_TRUE(e.seq.enabled);
  EXPECT_EQ(e.seq.direction, "forward");
  EXPECT_EQ(e.seq.division, 10u);
  EXPECT_EQ(e.seq.swing, 50.0f);

  const SeqTrackDto& lead = e.seq.tracks[0];
  EXPECT_TRUE(lead.on);
  EXPECT_EQ(lead.length, 16u);
  EXPECT_EQ(on_steps(lead), (std::vector<std::size_t>{2, 6, 10, 14}));
  const float notes[] = {0, 0, 0, 12};
  int i = 0;
  for (std::size_t k : {2, 6, 10, 14}) {
    EXPECT_EQ(lead.steps[k].note, notes[i++]) << k;
    EXPECT_EQ(lead.steps[k].chance, k == 2 ? 50.0f : 100.0f) << k;
    EXPECT_EQ(lead.steps[k].ratchet, 1.0f);
    EXPECT_EQ(lead.steps[k].nudge, 0.0f);
    EXPECT_EQ(lead.steps[k].modValue, 0.0f);
  }
  const SeqTrackDto& second = e.seq.tracks[1];
  EXPECT_TRUE(second.on);
  EXPECT_EQ(second.length, 16u);
  EXPECT_EQ(on_steps(second), (std::vector<std::size_t>{6, 14}));
  for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(second.steps[k].note, 12.0f);
  const SeqTrackDto& pulse = e.seq.tracks[2];
  EXPECT_TRUE(pulse.on);
  EXPECT_EQ(pulse.length, 5u);
  EXPECT_EQ(on_steps(pulse), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(pulse.steps[0].note, 7.0f);
  EXPECT_EQ(pulse.steps[0].velocity, 0.55f);
  EXPECT_EQ(pulse.steps[2].note, 19.0f);
  EXPECT_EQ(pulse.steps[2].velocity, 0.45f);
}

TEST(FactorySequences, WholeBankKeepsItsRules) {
  const auto& bank = factory_sequence_bank();
  EXPECT_EQ(&bank, &factory_sequence_bank());  // built once
  EXPECT_EQ(bank[499].genre, "Cinematic");
  EXPECT_EQ(bank[499].name, "Shadow Rise");
  EXPECT_EQ(bank[5].name, "Concrete Pulse");
  const auto again = build_factory_sequences();
  for (std::size_t i = 0; i < bank.size(); ++i) {
    const FactorySequence& e = bank[i];
    EXPECT_EQ(e.seq, again[i].seq) << i;
    EXPECT_EQ(e.genre, sequence_style_names()[i / 25]);
    ASSERT_EQ(e.seq.tracks.size(), 8u);
    for (std::size_t t = 0; t < 8; ++t) {
      const SeqTrackDto& tr = e.seq.tracks[t];
      ASSERT_EQ(tr.steps.size(), 64u);
      if (t >= 3) {
        EXPECT_FALSE(tr.on) << i;
        EXPECT_TRUE(on_steps(tr).empty()) << i;
      }
      for (std::size_t k = 0; k < 64; ++k) {
        const SeqStepDto& s = tr.steps[k];
        EXPECT_GE(s.note, -24.0f);
        EXPECT_LE(s.note, 24.0f);
        EXPECT_GE(s.gate, 5.0f);
        EXPECT_LE(s.gate, 150.0f);
        if (t == 0 && k < tr.length) {
          const bool downbeat = k % 4 == 0;
          EXPECT_TRUE(downbeat ? s.velocity >= 0.88f && s.velocity <= 1.0f : s.velocity >= 0.6f && s.velocity <= 0.84f)
              << i << " " << k;
        }
      }
    }
    if (e.genre == "Acid") {
      EXPECT_FALSE(e.seq.tracks[1].on) << i;
    }
    const std::set<std::string> with_pulse = {"Techno", "Progressive", "Electro", "Ambient", "Minimal"};
    if (!with_pulse.count(e.genre)) {
      EXPECT_FALSE(e.seq.tracks[2].on) << i;
    }
  }
}

TEST(FactorySequences, GenresAreTheStyleNames) {
  const auto names = sequence_style_names();
  ASSERT_EQ(names.size(), 20u);
  EXPECT_EQ(names.front(), "Techno");
  EXPECT_EQ(names[5], "Drum & Bass");
  EXPECT_EQ(names.back(), "Cinematic");
}

}  // namespace
}  // namespace tonewright

#include "tonewright/plugin/src/lib/identity.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tonewright {
namespace {

TEST(Identity, EveryTextAsHostsSeeIt) {
  const auto& id = synth_identity();
  EXPECT_EQ(id.name, "Tonewright");
  EXPECT_EQ(id.vendor, "Tramsel");
  EXPECT_EQ(id.version, "0.3.51");
  EXPECT_EQ(id.url.size(), 30u);
  EXPECT_EQ(id.url.rfind("https://", 0), 0u);
  EXPECT_NE(id.email.find('@'), std::string::npos);
  EXPECT_EQ(id.clap_id, "com.tramsel.tonewright");
  EXPECT_EQ(id.clap_description,
            "Dual-engine wavetable and FM synthesizer in the spirit of the great hardware wavetable synths");
  EXPECT_EQ(id.clap_features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
  EXPECT_EQ(id.vst3_subcategories, "Instrument|Synth");
  // "TonewrightVST3ID" with bytes 0-3, 4-5 and 6-7 reversed, 8-15 as they stand.
  std::string ascii = "TonewrightVST3ID";
  std::array<std::uint8_t, 16> want{};
  for (int i = 0; i < 16; ++i) want[std::size_t(i)] = std::uint8_t(ascii[std::size_t(i)]);
  std::reverse(want.begin(), want.begin() + 4);
  std::reverse(want.begin() + 4, want.begin() + 6);
  std::reverse(want.begin() + 6, want.begin() + 8);
  EXPECT_EQ(id.vst3_class_id, want);
  const auto& layout = synth_layout();
  EXPECT_EQ(layout.audio_inputs, 0u);
  EXPECT_EQ(layout.audio_outputs, 2u);
  EXPECT_TRUE(layout.note_input);
  EXPECT_TRUE(layout.split_at_param_changes);
}

}  // namespace
}  // namespace tonewright

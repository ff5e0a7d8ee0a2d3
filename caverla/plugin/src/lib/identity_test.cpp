#include "caverla/plugin/src/lib/identity.h"

#include <gtest/gtest.h>

namespace caverla {
namespace {

TEST(Identity, EveryTextAsHostsSeeIt) {
  const auto& id = reverb_identity();
  EXPECT_EQ(id.name, "Caverla");
  EXPECT_EQ(id.vendor, "Tramsel");
  EXPECT_EQ(id.version, "0.1.62");
  EXPECT_EQ(id.url.rfind("https://", 0), 0u);
  EXPECT_NE(id.email.find('@'), std::string::npos);
  EXPECT_EQ(id.clap_id, "com.tramsel.caverla");
  EXPECT_EQ(id.clap_id.substr(id.clap_id.rfind('.')), ".caverla");
  EXPECT_EQ(id.clap_description, "Four-layer reverb: reverb, vintage machines, multitap echo and convolution, in series");
  EXPECT_EQ(id.clap_features, (std::vector<std::string>{"audio-effect", "stereo", "reverb"}));
  EXPECT_EQ(id.vst3_subcategories, "Fx|Reverb");
  std::string ascii = "CaverlaVST3ID001";
  EXPECT_EQ(std::string(id.vst3_class_id.begin(), id.vst3_class_id.end()), ascii);
  const auto& layout = reverb_layout();
  EXPECT_EQ(layout.audio_inputs, 2u);
  EXPECT_EQ(layout.audio_outputs, 2u);
  EXPECT_FALSE(layout.note_input);
  EXPECT_FALSE(layout.split_at_param_changes);
}

}  // namespace
}  // namespace caverla

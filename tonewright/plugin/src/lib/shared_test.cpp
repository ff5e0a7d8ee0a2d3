#include "tonewright/plugin/src/lib/shared.h"

#include <gtest/gtest.h>

namespace tonewright {
namespace {

std::string field(const tramsel::platform::plugin::StateFields& f, const std::string& key) {
  for (auto& [k, v] : f)
    if (k == key) return v;
  return "<missing>";
}

TEST(SharedState, ANewInstanceSavesEmptyTextsAndZeroGenerations) {
  PluginShared s;
  auto f = s.save_state_fields();
  ASSERT_EQ(f.size(), 7u);
  std::vector<std::string> keys;
  for (auto& [k, v] : f) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"patch", "patchGen", "genMusic", "genMusicGen", "editorSize", "clsMusic",
                                            "clsMusicGen"}));
  EXPECT_EQ(field(f, "patch"), "\"\"");
  EXPECT_EQ(field(f, "patchGen"), "0");
  EXPECT_EQ(field(f, "editorSize"), "[0,0]");
  EXPECT_EQ(field(f, "genMusic"), "\"\"");
  EXPECT_EQ(field(f, "clsMusicGen"), "0");
}

TEST(SharedState, RestoredFieldsOfTheWrongFormAreSkippedOneByOne) {
  PluginShared s;
  s.set_editor_size({900, 700});
  s.patch.restore("{\"level\":10}", 7);
  struct Case {
    std::string key, value;
    bool changes;
  };
  std::vector<Case> cases = {
      {"editorSize", " [ 1200 , 800 ] \n", true}, {"editorSize", "[1,2,3]", false}, {"editorSize", "[1000]", false},
      {"editorSize", "big", false},                {"editorSize", "[5,-1]", false},  {"editorSize", "[1,2] x", false},
      {"patch", "42", false},                       {"patchGen", "-3", false},        {"patchGen", "1.5", false},
      {"patchGen", "4294967296", false},            {"patchGen", "\"5\"", false},
  };
  for (const Case& c : cases) {
    PluginShared t;
    t.set_editor_size({900, 700});
    t.patch.restore("{}", 7);
    t.load_state_fields({{c.key, c.value}});
    EditorSize size = t.editor_size();
    auto p = t.patch.read();
    bool changed = size.width != 900 || size.height != 700 || p.text != "{}" || p.generation != 7;
    EXPECT_EQ(changed, c.changes) << c.key << " = " << c.value;
  }
  PluginShared u;
  u.load_state_fields({{"editorSize", " [ 1200 , 800 ] "}});
  EXPECT_EQ(u.editor_size().width, 1200u);
  EXPECT_EQ(u.editor_size().height, 800u);
}

TEST(SharedState, AStateRoundTripsAndUnknownKeysAreIgnored) {
  PluginShared a;
  a.patch.restore("{\"level\":\"quo\\\"ted\"}", 12);
  a.gen_music.restore("{\"on\":true}", 3);
  a.cls_music.restore("[1,2]", 4294967295u);
  a.set_editor_size({1000, 700});
  auto fields = a.save_state_fields();
  fields.emplace_back("fromALaterVersion", "\"x\"");
  PluginShared b;
  b.load_state_fields(fields);
  EXPECT_EQ(b.save_state_fields(), a.save_state_fields());
  // An empty patch is stored as it is; without patchGen the generation stays.
  PluginShared c;
  c.patch.restore("{}", 9);
  c.load_state_fields({{"patch", "\"\""}});
  EXPECT_EQ(c.patch.read().text, "");
  EXPECT_EQ(c.patch.read().generation, 9u);
}

TEST(SharedState, GenerationsWrapAndARestoreGetsPastWhatAPanelSaw) {
  PluginShared s;
  s.patch.restore("{}", 4294967295u);
  EXPECT_EQ(s.patch.publish("{\"level\":1}"), 0u);
  // Once a panel reads, a restored patch at a generation it has seen comes
  // with a newer one, so the panel shows it instead of keeping its copy.
  s.patch.restore("{}", 5);
  s.panel_reads = true;
  s.load_state_fields({{"patch", "\"{\\\"level\\\":3}\""}, {"patchGen", "5"}});
  EXPECT_EQ(s.patch.read().generation, 6u);
  s.load_state_fields({{"patch", "\"{}\""}, {"patchGen", "40"}});
  EXPECT_EQ(s.patch.read().generation, 40u);
  s.load_state_fields({{"patch", "\"{}\""}});
  EXPECT_EQ(s.patch.read().generation, 41u);
}

TEST(SharedState, APublicationOnlyLandsOnTheGenerationItExpects) {
  DocumentSlot d;
  d.restore("a", 3);
  EXPECT_FALSE(d.publish_if("b", 2));
  EXPECT_EQ(d.read().text, "a");
  EXPECT_EQ(d.publish_if("c", 3), 4u);
  EXPECT_EQ(d.read().text, "c");
}

}  // namespace
}  // namespace tonewright

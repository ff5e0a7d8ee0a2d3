#include "caverla/engine/src/store/store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "caverla/engine/src/preset/details.h"
#include "caverla/engine/src/store/disk.h"

namespace caverla::store {
namespace {

namespace fs = std::filesystem;

class StoreDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("cv_store_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path presets() const { return dir_ / "presets"; }
  void put(const fs::path& rel, std::string_view body) {
    fs::path p = presets() / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << body;
  }
  void put_preset(const fs::path& rel, const std::string& name, const std::string& category, int order = 0) {
    Preset p = Preset::named(name, category);
    p.order = order;
    put(rel, p.to_json());
  }
  std::string read(const fs::path& rel) { return *read_file(presets() / rel, 1 << 20); }
  std::vector<std::string> names(const PresetStore& s) {
    std::vector<std::string> out;
    for (const PresetEntry& e : s.entries) out.push_back(e.preset.category + "|" + e.preset.name);
    return out;
  }
  std::size_t find(const PresetStore& s, std::string_view name) {
    for (std::size_t i = 0; i < s.entries.size(); ++i)
      if (s.entries[i].preset.name == name) return i;
    ADD_FAILURE() << "no preset " << name;
    return 0;
  }
  template <class T>
  static const T& ok(const Outcome<T>& o) {
    if (auto* f = std::get_if<Failure>(&o)) ADD_FAILURE() << f->message;
    return std::get<T>(o);
  }
  template <class T>
  static std::string error(const Outcome<T>& o) {
    auto* f = std::get_if<Failure>(&o);
    return f ? f->message : "(no error)";
  }
  fs::path dir_;
};

TEST(Names, FileStemsFoldersAndOutsideNames) {
  const std::pair<const char*, const char*> stems[] = {
      {" My: Hall?. ", "My- Hall-"}, {"...", "Untitled"}, {"", "Untitled"}, {"a:b?", "a-b-"},
      {"tab\there", "tabhere"},      {"aux", "aux_"},     {"Com3.x", "Com3.x_"}};
  for (auto [in, out] : stems) EXPECT_EQ(file_stem_for(in), out) << in;
  EXPECT_EQ(file_stem_for(std::string(100, 'x')), std::string(96, 'x'));

  const std::pair<const char*, const char*> safe[] = {
      {"COM1", "COM1_"}, {"com1.zqpv", "com1.zqpv_"}, {"Hall/Room", "Hall_Room"},
      {"Caf\xC3\xA9 \xE2\x84\x96" "5", "Caf\xC3\xA9 _5"}, {" .x. ", "x"}, {"..", "Untitled"}};
  for (auto [in, out] : safe) EXPECT_EQ(safe_file_name(in), out) << in;

  EXPECT_EQ(normalize_folder_path(" A \\ .. \\ B / . / C "), "A/B/C");
  EXPECT_EQ(normalize_folder_path("/abs//x/"), "abs/x");
  // Drive segments never survive, so a joined path stays inside the tree.
  EXPECT_EQ(normalize_folder_path("C:\\Windows\\x"), "Windows/x");
  EXPECT_EQ(normalize_folder_path("C:x/y"), "x/y");
  EXPECT_EQ(safe_folder_path("a:b/../COM1"), "b/COM1_");
  EXPECT_EQ(safe_folder_path("x/a:b"), "x/b");
  EXPECT_EQ(safe_folder_path("x/ab:c"), "x/ab_c");
  EXPECT_EQ(preset_file_path("f", "a:b?"), fs::path("f") / "a-b-.zqpv");
}

TEST_F(StoreDir, OpeningReadsBothTreesSortedWithFavouritesAndLibraries) {
  put_preset("factory/Plate/Bright.zqpv", "Bright", "Plate");
  put_preset("factory/Plate/alpha.zqpv", "alpha", "Plate");
  put_preset("factory/Plate/Beta.zqpv", "Beta", "Plate");
  put_preset("factory/Plate/Early.zqpv", "Early", "Plate", -1);
  put_preset("Users/A/InB.zqpv", "InB", "B");
  put_preset("Users/Root.zqpv", "Root", "");
  put_preset("Users/pads/x.zqpv", "x", "pads");
  put_preset("Users/Pads/y.zqpv", "y", "Pads");
  put("Users/A/broken.zqpv", "{ not json");
  put("Users/A/notes.txt", "ignored");
  put("Users/A/upper.ZQPV", Preset::named("Upper", "A").to_json());
  fs::create_directories(presets() / "Users" / "X" / "Y");
  put("Users/Lib/library.json", R"({"name":"  ","author":"Ann","description":"Things"})");
  put("Users/Lib/cover.png", "\x89PNG\r\n\x1A\n....");
  put("Users/Lib2/library.json", R"({"name":"Second"})");
  put("Users/Lib2/EULA.txt", "terms");
  put("Users/NotLib/library.json", "not json");
  put("favorites.json", "[\"Users/B/InB\"]\n");

  PresetStore s = open_preset_store(dir_);
  EXPECT_EQ(names(s), (std::vector<std::string>{"|Root", "B|InB", "Pads|y", "Plate|Early", "Plate|alpha", "Plate|Beta",
                                                "Plate|Bright", "pads|x"}));
  EXPECT_EQ(s.favourites, std::vector<std::string>{"Users/B/InB"});
  EXPECT_TRUE(is_favourite(s, find(s, "InB")));
  EXPECT_FALSE(is_favourite(s, 99));
  ASSERT_EQ(s.libraries.size(), 2u);
  EXPECT_EQ(s.libraries[0].folder, "Lib");
  EXPECT_EQ(s.libraries[0].name, "Lib");  // a blank name falls back to the folder's
  EXPECT_EQ(s.libraries[0].author, "Ann");
  EXPECT_EQ(s.libraries[0].cover, std::optional<std::string>("cover.png"));
  EXPECT_EQ(s.libraries[1].name, "Second");
  EXPECT_TRUE(s.libraries[1].eula);

  auto roots = list_presets(s);
  EXPECT_EQ(roots[0].name, "Favorites");
  EXPECT_EQ(roots[0].presets, std::vector<std::size_t>{find(s, "InB")});
  const TreeNode& users = roots[2];
  EXPECT_EQ(users.presets, std::vector<std::size_t>{find(s, "Root")});
  std::vector<std::string> top;
  for (const TreeNode& c : users.children) top.push_back(c.name);
  // Listed by the documents' categories; empty folders appear too; names differing in case are two nodes.
  EXPECT_EQ(top, (std::vector<std::string>{"A", "B", "Lib", "Lib2", "NotLib", "Pads", "pads", "X"}));
  const TreeNode& x = users.children.back();
  ASSERT_EQ(x.children.size(), 1u);
  EXPECT_EQ(x.children[0].path, "X/Y");
  EXPECT_TRUE(x.children[0].presets.empty());
  EXPECT_EQ(library_of_preset(s, find(s, "Bright")), nullptr);
}

TEST_F(StoreDir, FavouritesFileMustBeAnArrayOfTexts) {
  for (const char* bad : {"[\"a\", 1]", "{\"a\":1}", "[\"a\"] x", "nope"}) {
    put("favorites.json", bad);
    EXPECT_TRUE(open_preset_store(dir_).favourites.empty()) << bad;
  }
}

TEST_F(StoreDir, FactoryInstallHonoursTheMarkerAndWritesItLast) {
  std::vector<Preset> list{Preset::named("One", "Plate"), Preset::named("Two", "Plate/Sub"), Preset::named("a:b", "")};
  PresetStore s = open_preset_store(dir_);
  EXPECT_FALSE(fs::exists(presets()));  // opening creates nothing
  // Stopped part-way, it leaves no marker, so the next install starts over.
  int calls = 0;
  EXPECT_EQ(error(install_factory_presets(s, list, [&] { return ++calls < 2; })),
            "the factory presets were not all written: stopped");
  EXPECT_FALSE(fs::exists(presets() / "factory" / "version.txt"));
  EXPECT_TRUE(factory_presets_needed(s));
  EXPECT_EQ(ok(install_factory_presets(s, list)), 3u);
  EXPECT_EQ(read("factory/version.txt"), "7");
  EXPECT_TRUE(fs::exists(presets() / "factory" / "Plate" / "Sub" / "Two.zqpv"));
  EXPECT_TRUE(fs::exists(presets() / "factory" / "a-b.zqpv"));
  EXPECT_EQ(s.entries.size(), 3u);

  put("factory/version.txt", " 7\n");
  fs::remove(presets() / "factory" / "Plate" / "One.zqpv");
  EXPECT_EQ(ok(install_factory_presets(s, list)), 0u);
  EXPECT_FALSE(fs::exists(presets() / "factory" / "Plate" / "One.zqpv"));
  put("factory/version.txt", "6");
  EXPECT_EQ(ok(install_factory_presets(s, list)), 3u);
  EXPECT_TRUE(fs::exists(presets() / "factory" / "Plate" / "One.zqpv"));
}

TEST_F(StoreDir, LibraryCoverByItsBytesNotItsName) {
  put("Users/L/library.json", "{}");
  put("Users/L/cover.png", std::string("\xFF\xD8\xFF\xE0", 4));
  PresetStore s = open_preset_store(dir_);
  EXPECT_EQ(library_cover_data_url(s, "L"), std::optional<std::string>("data:image/jpeg;base64,/9j/4A=="));
  put("Users/L/cover.png", "\xFF\xD8");
  EXPECT_EQ(library_cover_data_url(s, "L"), std::nullopt);
  EXPECT_EQ(library_cover_data_url(s, "Other"), std::nullopt);
}

TEST_F(StoreDir, SaveRenameCopyMoveDuplicate) {
  PresetStore s = open_preset_store(dir_);
  Preset hall = Preset::named("Hall", "A/B");
  EXPECT_EQ(ok(save_preset(s, hall, false)), presets() / "Users" / "A" / "B" / "Hall.zqpv");
  EXPECT_EQ(error(save_preset(s, hall, false)), "\u201CHall\u201D already exists");
  hall.note = "second";
  ok(save_preset(s, hall, true));
  EXPECT_EQ(s.entries[find(s, "Hall")].preset.note, "second");

  // Another preset whose name maps to the same file stem is never replaced.
  Preset odd = Preset::named("a:b?", "A");
  Preset other = Preset::named("a/b?", "A");
  EXPECT_EQ(ok(save_preset(s, odd, true)).filename(), "a-b-.zqpv");
  EXPECT_EQ(ok(save_preset(s, other, true)).filename(), "a-b- 2.zqpv");
  EXPECT_EQ(ok(save_preset(s, other, true)).filename(), "a-b- 2.zqpv");
  EXPECT_EQ(s.entries.size(), 3u);

  Preset h = Preset::named("Hall", "A");
  ok(save_preset(s, h, false));
  s.favourites = {"Users/A/Hall"};
  std::size_t at = 0;
  for (std::size_t i = 0; i < s.entries.size(); ++i)
    if (s.entries[i].preset.name == "Hall" && s.entries[i].preset.category == "A") at = i;
  ok(rename_preset(s, at, "Hall Big"));
  EXPECT_TRUE(fs::exists(presets() / "Users" / "A" / "Hall Big.zqpv"));
  EXPECT_FALSE(fs::exists(presets() / "Users" / "A" / "Hall.zqpv"));
  EXPECT_EQ(s.favourites, std::vector<std::string>{"Users/A/Hall Big"});
  EXPECT_EQ(read("favorites.json"), "[\n  \"Users/A/Hall Big\"\n]");

  // Copies: the base name when free, then "copy", "copy 2" ...
  Preset take = Preset::named("Take copy x", "C");
  ok(save_preset(s, take, false));
  EXPECT_EQ(ok(copy_preset(s, find(s, "Take copy x"), "C")), "Take copy x copy");
  EXPECT_EQ(ok(copy_preset(s, find(s, "Hall Big"), "D")), "Hall Big");
  EXPECT_EQ(ok(copy_preset(s, find(s, "Hall Big"), "D")), "Hall Big copy");
  EXPECT_EQ(ok(copy_preset(s, find(s, "Hall Big copy"), "D")), "Hall Big copy 2");
  EXPECT_EQ(ok(duplicate_preset(s, find(s, "Hall Big copy 2"))), "Hall Big copy 3");
  EXPECT_EQ(strip_copy_suffix("x copy 12"), "x");
  EXPECT_EQ(strip_copy_suffix("x copy 1a"), "x copy 1a");

  // Moves rewrite category and order; a name taken in the target is refused.
  std::size_t big = 0;
  for (std::size_t i = 0; i < s.entries.size(); ++i)
    if (s.entries[i].preset.name == "Hall Big" && s.entries[i].preset.category == "A") big = i;
  EXPECT_EQ(error(move_preset(s, big, "D", 0)), "\u201CHall Big\u201D already exists");
  ok(move_preset(s, big, "E", 4));
  EXPECT_TRUE(fs::exists(presets() / "Users" / "E" / "Hall Big.zqpv"));
  EXPECT_FALSE(fs::exists(presets() / "Users" / "A" / "Hall Big.zqpv"));
  EXPECT_EQ(s.favourites, std::vector<std::string>{"Users/E/Hall Big"});
  for (const PresetEntry& e : s.entries) {
    if (e.preset.category == "E") {
      EXPECT_EQ(e.preset.order, 4);
    }
  }
  EXPECT_EQ(error(delete_preset(s, 999)), "no such preset");
}

// What a full reading of the disk lists, to compare an index with.
std::vector<std::string> listing(const PresetStore& s) {
  std::vector<std::string> out;
  for (const PresetEntry& e : s.entries)
    out.push_back(std::string(e.user ? "U|" : "F|") + e.preset.category + "|" + e.preset.name + "|" +
                  std::to_string(e.preset.order) + "|" + e.path.string());
  std::vector<std::string> folders = s.user_folders;
  std::sort(folders.begin(), folders.end());
  for (const std::string& f : folders) out.push_back("folder " + f);
  for (const LibraryFolder& l : s.libraries) out.push_back("library " + l.folder);
  return out;
}

TEST_F(StoreDir, EachOperationUpdatesTheIndexByItsOwnChangeWithoutReadingPresets) {
  for (int i = 0; i < 40; ++i)
    put_preset("factory/F" + std::to_string(i % 5) + "/p" + std::to_string(i) + ".zqpv", "P" + std::to_string(i),
               "F" + std::to_string(i % 5), i % 3);
  put_preset("Users/A/Mine.zqpv", "Mine", "A");
  put_preset("Users/F1/Alongside.zqpv", "p7", "F1", 1);  // sorts among the factory's F1 presets
  PresetStore s = open_preset_store(dir_);
  EXPECT_EQ(s.files_read, 42u);
  s.files_read = 0;
  const auto at = [&](std::string_view name, bool user) {
    for (std::size_t i = 0; i < s.entries.size(); ++i)
      if (s.entries[i].preset.name == name && s.entries[i].user == user) return i;
    ADD_FAILURE() << "no preset " << name;
    return std::size_t(0);
  };
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"save", [&] { ok(save_preset(s, Preset::named("New", "B/C"), false)); }},
      {"save over", [&] {
         Preset p = Preset::named("New", "B/C");
         p.order = -2;
         ok(save_preset(s, p, true));
       }},
      {"rename", [&] { ok(rename_preset(s, at("Mine", true), "aaa")); }},
      {"copy a factory preset", [&] { ok(copy_preset(s, at("P3", false), "A")); }},
      {"copy it again", [&] { ok(copy_preset(s, at("P3", false), "A")); }},
      {"move", [&] { ok(move_preset(s, at("aaa", true), "F1", 1)); }},
      {"move a factory preset", [&] { ok(move_preset(s, at("P4", false), "", 0)); }},
      {"duplicate", [&] { ok(duplicate_preset(s, at("P9", false))); }},
      {"delete", [&] { ok(delete_preset(s, at("New", true))); }},
      {"folder", [&] { ok(create_user_folder(s, "X/Y/Z")); }},
      {"favourite", [&] { ok(toggle_favourite(s, at("P1", false))); }},
  };
  for (const Step& step : steps) {
    step.run();
    EXPECT_EQ(s.files_read, 0u) << step.what;
    EXPECT_EQ(listing(s), listing(open_preset_store(dir_))) << step.what;
    EXPECT_FALSE(rescan(s)) << step.what;
  }
  EXPECT_EQ(s.files_read, 0u);
}

TEST_F(StoreDir, AChangeBehindTheStoresBackIsReadTreeByTree) {
  for (int i = 0; i < 20; ++i) put_preset("factory/F/p" + std::to_string(i) + ".zqpv", "P" + std::to_string(i), "F");
  put_preset("Users/A/Mine.zqpv", "Mine", "A");
  fs::create_directories(presets() / "Users" / "Outside");
  PresetStore s = open_preset_store(dir_);
  ok(save_preset(s, Preset::named("Own", "A"), false));
  s.files_read = 0;
  EXPECT_FALSE(rescan(s));
  // Another program (another instance, say) drops a file into the user's tree:
  // only that tree is read again.
  put_preset("Users/Outside/Theirs.zqpv", "Theirs", "Outside");
  EXPECT_TRUE(rescan(s));
  EXPECT_EQ(s.files_read, 3u);
  EXPECT_EQ(listing(s), listing(open_preset_store(dir_)));
  // The factory tree rewritten behind its back (by another instance's
  // install, which writes the marker last): that tree alone.
  s.files_read = 0;
  put_preset("factory/F/q.zqpv", "Q", "F");
  EXPECT_FALSE(rescan(s));
  ASSERT_EQ(write_file(presets() / "factory" / "version.txt", "7"), 0);
  EXPECT_TRUE(rescan(s));
  EXPECT_EQ(s.files_read, 21u);
  EXPECT_EQ(listing(s), listing(open_preset_store(dir_)));
  // A user folder removed behind its back.
  s.files_read = 0;
  fs::remove_all(presets() / "Users" / "Outside");
  EXPECT_TRUE(rescan(s));
  EXPECT_EQ(s.files_read, 2u);
  EXPECT_EQ(listing(s), listing(open_preset_store(dir_)));
}

TEST_F(StoreDir, FactoryPresetsAreNeverChanged) {
  put_preset("factory/Pads/Warm.zqpv", "Warm", "Pads");
  PresetStore s = open_preset_store(dir_);
  EXPECT_EQ(error(delete_preset(s, 0)), "factory presets cannot be deleted");
  EXPECT_EQ(error(rename_preset(s, 0, "X")), "factory presets are read-only");
  ok(move_preset(s, 0, "Mine", 3));
  EXPECT_TRUE(fs::exists(presets() / "factory" / "Pads" / "Warm.zqpv"));
  EXPECT_TRUE(fs::exists(presets() / "Users" / "Mine" / "Warm.zqpv"));
  std::size_t factory = 0;
  for (std::size_t i = 0; i < s.entries.size(); ++i)
    if (!s.entries[i].user) factory = i;
  EXPECT_EQ(ok(duplicate_preset(s, factory)), "Warm copy");
  EXPECT_TRUE(fs::exists(presets() / "Users" / "Pads" / "Warm copy.zqpv"));
}

TEST_F(StoreDir, FavouritesToggleAndFolders) {
  put_preset("factory/Pads/Warm.zqpv", "Warm", "Pads");
  PresetStore s = open_preset_store(dir_);
  fs::remove(presets() / "favorites.json");
  EXPECT_TRUE(ok(toggle_favourite(s, 0)));
  EXPECT_EQ(read("favorites.json"), "[\n  \"factory/Pads/Warm\"\n]");
  EXPECT_FALSE(ok(toggle_favourite(s, 0)));
  EXPECT_EQ(read("favorites.json"), "[]");

  ok(create_user_folder(s, "X/Y"));
  EXPECT_NE(std::find(s.user_folders.begin(), s.user_folders.end(), "X/Y"), s.user_folders.end());

  put_preset("Users/A/one.zqpv", "one", "A");
  put_preset("Users/A/B/two.zqpv", "two", "A/B");
  put_preset("Users/AB/x.zqpv", "x", "AB");
  // A file in A whose document says another category goes with the folder and is counted.
  put_preset("Users/A/stray.zqpv", "stray", "Elsewhere");
  // A file elsewhere that says category A stays, and is not counted.
  put_preset("Users/Q/claims.zqpv", "claims", "A");
  rescan(s);
  s.favourites = {"Users/A/one", "Users/AB/x"};
  EXPECT_EQ(error(delete_user_folder(s, " / ")), "the Users folder itself cannot be deleted");
  EXPECT_EQ(ok(delete_user_folder(s, "A")), 3u);
  EXPECT_FALSE(fs::exists(presets() / "Users" / "A"));
  EXPECT_TRUE(fs::exists(presets() / "Users" / "Q" / "claims.zqpv"));
  EXPECT_EQ(s.favourites, std::vector<std::string>{"Users/AB/x"});
}

TEST_F(StoreDir, FolderRenamesCarryPresetsAndFavourites) {
  put_preset("Users/A/B/h.zqpv", "h", "A/B");
  put_preset("Users/A/B/D/d.zqpv", "d", "A/B/D");
  put_preset("Users/A/C2/keep.zqpv", "keep", "A/C2");
  PresetStore s = open_preset_store(dir_);
  s.favourites = {"Users/A/B/D/d"};
  EXPECT_EQ(error(rename_user_folder(s, "", "x")), "the Users folder itself cannot be renamed");
  EXPECT_EQ(error(rename_user_folder(s, "A/B", "   ")), "type a name for the folder");
  EXPECT_EQ(error(rename_user_folder(s, "A/B", "C2")), "\u201C" "C2" "\u201D already exists here");
  EXPECT_EQ(ok(rename_user_folder(s, "A/B", "C")), "A/C");
  EXPECT_TRUE(fs::exists(presets() / "Users" / "A" / "C" / "D" / "d.zqpv"));
  EXPECT_FALSE(fs::exists(presets() / "Users" / "A" / "B"));
  EXPECT_EQ(s.entries[find(s, "d")].preset.category, "A/C/D");
  EXPECT_EQ(s.favourites, std::vector<std::string>{"Users/A/C/D/d"});
  EXPECT_EQ(ok(rename_user_folder(s, "A/C", "a?b")), "A/a-b");

  // A case-only rename keeps every preset it moves.
  put_preset("Users/Pads/p.zqpv", "p", "Pads");
  rescan(s);
  EXPECT_EQ(ok(rename_user_folder(s, "Pads", "pads")), "pads");
  EXPECT_TRUE(fs::exists(presets() / "Users" / "pads" / "p.zqpv"));
  EXPECT_EQ(s.entries[find(s, "p")].preset.category, "pads");
}

}  // namespace
}  // namespace caverla::store

#include "tonewright/plugin/src/lib/services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/json/json.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

struct TempHome {
  TempHome() {
    root = fs::temp_directory_path() / ("tw_services_" + std::to_string(::getpid()));
    fs::create_directories(root / "run");
    ::chmod((root / "run").c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  }
  ~TempHome() { fs::remove_all(root); }
  fs::path root;
};

TEST(Services, ListingProgressCountsAcrossTheThreeGroups) {
  ListingProgress p(3, 5, 2);
  EXPECT_EQ(p.total(), 10u);
  EXPECT_EQ(p.report(0, 0), (ListingReport{"listing", 0, 10}));
  EXPECT_EQ(p.report(0, 3), (ListingReport{"listing", 3, 10}));
  EXPECT_EQ(p.report(1, 5), (ListingReport{"listing", 8, 10}));
  EXPECT_EQ(p.report(2, 2), (ListingReport{"listing", 10, 10}));
  EXPECT_EQ(path_error_text("/a/b", "Not found"), "/a/b: Not found");
  EXPECT_EQ(bank_damaged_text("bad tag"), "the bank body is damaged: bad tag");
  EXPECT_NE(fxpresets_error_text("x").find("fxpresets: x"), std::string::npos);
}

TEST(Services, FolderPathsSplitIntoTrimmedComponents) {
  PathComponents c("/ a//b /");
  EXPECT_EQ(c.next_path_component(), "a");
  EXPECT_EQ(c.next_owned_path_component(), "b");
  EXPECT_FALSE(c.next_path_component());
  PathComponents empty(" / //  / ");
  EXPECT_FALSE(empty.next_path_component());
}

TEST(Services, BankArchivesAreFoundByTheirExactExtension) {
  TempHome h;
  fs::path dir = h.root / "banks";
  fs::create_directories(dir);
  std::ofstream(dir / "A.HYDRA") << "x";
  std::ofstream(dir / "b.hydra") << "x";
  std::ofstream(dir / "c.txt") << "x";
  HydraFiles files(dir);
  auto first = files.next_hydra_file();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->filename(), "b.hydra");
  EXPECT_FALSE(files.next_hydra_file());
  HydraFiles none(h.root / "no such folder");
  EXPECT_FALSE(none.next_hydra_file());
}

TEST(Services, OnlyWebLinksOpenAndAFailingOpenerIsReported) {
  TempHome h;
  for (const char* bad : {"HTTP://x", "ftp://x", "file:///etc", "javascript:1", ""})
    EXPECT_EQ(open_url(bad), "only http(s) links can be opened") << bad;
  // The opener is a program on the path; a recorder stands in for it.
  fs::path bin = h.root / "bin";
  fs::create_directories(bin);
  fs::path log = h.root / "opened.txt";
  {
    std::ofstream s(bin / "xdg-open");
    s << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << log.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", bin.c_str(), 1);
  EXPECT_EQ(open_url("http://"), std::nullopt);
  EXPECT_EQ(open_url("https://example.com/a b;rm -rf x"), std::nullopt);
  // The opener runs on its own: wait for its record, however busy the machine.
  const std::string want = "https://example.com/a b;rm -rf x|";  // one argument, no shell
  std::string got;
  for (int i = 0; i < 12000; ++i, usleep(10000)) {
    std::ifstream in(log);
    got.assign(std::istreambuf_iterator<char>(in), {});
    if (got.find(want) != std::string::npos) break;
  }
  EXPECT_NE(got.find(want), std::string::npos) << got;
  setenv("PATH", (h.root / "empty").c_str(), 1);
  auto failed = open_url("https://example.com");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->rfind("the link could not be opened: ", 0), 0u);
  setenv("PATH", path.c_str(), 1);
}

TEST(Services, MidiLearnIsNeverActiveInThePlugin) {
  EXPECT_EQ(tramsel::base::json::write_compact(midi_learn_idle_status()),
            R"({"active":null,"armed":null,"capture":null,"dirty":false,"mappings":[],"on":false,"owned":true,"path":null})");
}

TEST(Services, ExportTitlesAndFileNames) {
  EXPECT_EQ(classical_export_title(2, 2, 2024, 0, 3), "Tonewright Romantic Piano concerto - seed 2024 - movements 1-3");
  EXPECT_EQ(classical_export_title(0, 0, 7, 0, 1), "Tonewright Baroque - seed 7 - movement 1");
  EXPECT_EQ(classical_export_title(9, 1, 7, 2, 4), "Tonewright Cinematic Piano - seed 7 - movements 3-6");
  EXPECT_EQ(classical_export_title(1, 0, 7, 0, 0), "Tonewright Classical - seed 7 - movement 1");
  EXPECT_EQ(generative_export_title(12345, 1.5f), "Tonewright Ambient - seed 12345 - 1.5 min");
  EXPECT_EQ(generative_export_title(1, 2.0f), "Tonewright Ambient - seed 1 - 2 min");
  EXPECT_EQ(midi_file_name("a/b:c 😀 é-٣_.x"), "a_b_c _ é-٣_.x.mid");
}

TEST(Services, ExportsGoToAFolderOnlyTheUserEnters) {
  TempHome h;
  fs::path folder = midi_export_folder();
  EXPECT_EQ(folder, h.root / "run" / "Tonewright MIDI");
  ExportResult r = write_midi_temp("Song: one", "MThd");
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.path, (folder / "Song_ one.mid").string());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(check_midi_drag_path(r.path));
  EXPECT_EQ(check_midi_drag_path(folder.string() + "//Song_ one.mid").path, folder.string() + "//Song_ one.mid");
  std::ofstream(folder / "UP.MID") << "x";
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "sub" / "x.mid") << "x";
  std::ofstream(h.root / "elsewhere.mid") << "x";
  for (std::string bad : {(folder / "UP.MID").string(), (folder / "sub" / "x.mid").string(),
                          (h.root / "elsewhere.mid").string(), (folder / "gone.mid").string(), (folder / "sub").string()})
    EXPECT_EQ(check_midi_drag_path(bad).error, "not a Tonewright MIDI file: " + bad);
  // A link planted where the folder goes is refused, not followed.
  fs::remove_all(folder);
  fs::create_directories(h.root / "target");
  fs::create_directory_symlink(h.root / "target", folder);
  ExportResult planted = write_midi_temp("x", "MThd");
  EXPECT_FALSE(planted);
  EXPECT_EQ(planted.error.rfind("cannot create " + folder.string() + ": ", 0), 0u);
  // The generative export lands in the folder under its own name.
  fs::remove(folder);
  ExportResult gen = export_generative_midi(GenSettings{}, 1, 0.5f);
  ASSERT_TRUE(gen) << gen.error;
  EXPECT_EQ(gen.path, (folder / "Tonewright Ambient - seed 1 - 0.5 min.mid").string());
  std::ifstream in(gen.path, std::ios::binary);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "MThd");
}

TEST(Services, ANewPatchFileStartsFromTheDefaults) {
  PatchFileRecord f = patch_meta_defaults("Pad", "{}");
  EXPECT_EQ(f.name, "Pad");
  EXPECT_EQ(f.params, "{}");
  EXPECT_EQ(f.author, "Tonewright");
  EXPECT_EQ(f.origin, "tonewright");
  EXPECT_TRUE(f.category.empty() && f.mood.empty() && f.designer.empty() && f.bank.empty());
  EXPECT_FALSE(f.slot || f.categoryCode || f.words);
}

}  // namespace
}  // namespace tonewright

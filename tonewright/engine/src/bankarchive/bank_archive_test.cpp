#include "tonewright/engine/src/bankarchive/bank_archive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace tonewright {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> patch_bytes(std::string_view name, std::uint8_t category, std::size_t size = 40) {
  std::vector<std::uint8_t> d(std::max<std::size_t>(size, 6 + name.size()), 0);
  d[4] = category;
  for (std::size_t i = 0; i < name.size(); ++i) d[5 + i] = static_cast<std::uint8_t>(name[i]);
  return d;
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("bank_archive_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string make(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries) {
    std::string path = (dir / ("a" + std::to_string(counter++) + ".hydra")).string();
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [name, data] : entries) {
      zip_source_t* src = nullptr;
      if (data.empty()) {
        src = zip_source_buffer(z, nullptr, 0, 0);
      } else {
        void* copy = std::malloc(data.size());
        std::copy(data.begin(), data.end(), static_cast<std::uint8_t*>(copy));
        src = zip_source_buffer(z, copy, data.size(), 1);  // libzip frees it
      }
      zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    zip_close(z);
    return path;
  }
  static std::vector<std::uint8_t> text(std::string_view s) { return {s.begin(), s.end()}; }

  fs::path dir;
  int counter = 0;
};

TEST_F(ArchiveTest, EntriesTakeSlotsInByteOrder) {
  auto path = make({{"B.patch", patch_bytes("Bee", 1)},
                    {"a.patch", patch_bytes("", 2, 6)},
                    {"A.patch", patch_bytes("Ay", 3)},
                    {"X.PATCH", patch_bytes("no", 4)},
                    {"cover.png", text("img")}});
  auto listing = list_patch_bank_archive(path);
  ASSERT_TRUE(listing) << listing.error.message();
  ASSERT_EQ(listing.value->size(), 3u);
  EXPECT_EQ((*listing.value)[0].name, "Ay");
  EXPECT_EQ((*listing.value)[1].name, "Bee");
  EXPECT_EQ((*listing.value)[1].category, 1);
  EXPECT_EQ((*listing.value)[2].name, "a.patch");  // empty embedded name
  auto imported = import_patch_bank_archive(path);
  ASSERT_TRUE(imported);
  EXPECT_EQ((*imported.value)[0].name, "Ay");
  EXPECT_EQ((*imported.value)[0].data.size(), 40u);
}

TEST_F(ArchiveTest, ThePatchListNamesSlots) {
  auto path = make({{"p0.patch", patch_bytes("Zero", 0)},
                    {"p1.patch", patch_bytes("One", 0)},
                    {"p2.patch", patch_bytes("Two", 0)},
                    {"Bank/Lead.patch", patch_bytes("", 0, 6)},
                    {"list.xml", text("<list>\r\n<patch id=\"+1\" name=\"Uno &amp; Dos\"/>\n"
                                      "<patch id=\"2\" name=\"first\"/>\n<patch id=\"2\" name=\"\"/>\n"
                                      "<patches filename=\"x\" name=\"y\" id=\"0\"/>\n</list>")}});
  auto listing = list_patch_bank_archive(path);
  ASSERT_TRUE(listing) << listing.error.message();
  const auto& l = *listing.value;
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].name, "x");  // "name=" first matches inside filename=
  EXPECT_EQ(l[1].name, "Uno & Dos");
  EXPECT_EQ(l[2].name, "p1.patch");  // later line wins, empty name gives the entry name
  EXPECT_EQ(l[3].name, "Two");
  auto imported = import_patch_bank_archive(path);
  ASSERT_TRUE(imported);
  EXPECT_EQ((*imported.value)[1].name, "Zero");  // the import ignores the list
}

TEST_F(ArchiveTest, Failures) {
  auto missing = list_patch_bank_archive((dir / "none.hydra").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error.message().rfind("I/O error: ", 0), 0u);
  std::string junk = (dir / "junk.hydra").string();
  std::ofstream(junk) << "not a zip archive at all";
  auto bad = import_patch_bank_archive(junk);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error.message().rfind("zip error: ", 0), 0u);
  auto short_one = list_patch_bank_archive(make({{"s.patch", std::vector<std::uint8_t>(5, 1)}}));
  ASSERT_FALSE(short_one);
  EXPECT_EQ(short_one.error.message(), "patch too short: 5 bytes");
  auto empty = import_patch_bank_archive(make({{"e.patch", {}}}));
  EXPECT_EQ(empty.error.message(), "patch too short: 0 bytes");
  auto unterminated = import_patch_bank_archive(make({{"u.patch", std::vector<std::uint8_t>(30, 'a')}}));
  EXPECT_EQ(unterminated.error.message(), "patch name length 0 out of range");
  auto none = list_patch_bank_archive(make({{"readme.txt", text("hi")}}));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value->empty());
}

// A small archive that expands far beyond any bank: each entry is under the
// entry limit, the whole is not. Both operations refuse it with a clear
// error instead of holding it all in memory.
TEST_F(ArchiveTest, AnArchiveThatExpandsTooFarIsRefused) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries;
  for (int i = 0; i < 5; ++i) entries.push_back({"p" + std::to_string(i) + ".patch", patch_bytes("Big", 0, 15u << 20)});
  const auto path = make(entries);
  EXPECT_LT(fs::file_size(path), 1u << 20);
  for (const auto& result : {list_patch_bank_archive(path).error, import_patch_bank_archive(path).error})
    EXPECT_EQ(result.message(), "I/O error: the archive expands to more than 64 MiB");
}

TEST_F(ArchiveTest, AnArchiveOfTooManyEntriesIsRefused) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries;
  for (int i = 0; i < 16385; ++i) entries.push_back({"e" + std::to_string(i), {}});
  const auto path = make(entries);
  for (const auto& result : {list_patch_bank_archive(path).error, import_patch_bank_archive(path).error})
    EXPECT_EQ(result.message(), "zip error: the archive holds more than 16384 entries");
}

// A long list naming every slot twice (the later line wins) and ids beyond
// the slots, over many patches.
TEST_F(ArchiveTest, ALongListNamesEverySlot) {
  const int slots = 2000;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries;
  std::string list = "<list>\n";
  for (int round = 0; round < 2; ++round)
    for (int id = 0; id < 4 * slots; ++id)
      list += "<patch id=\"" + std::to_string(id) + "\" name=\"" + (round ? "n" : "old") + std::to_string(id) + "\"/>\n";
  entries.push_back({"list.xml", text(list)});
  for (int i = 0; i < slots; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%05d.patch", i);
    entries.push_back({name, patch_bytes("embedded", std::uint8_t(i % 19))});
  }
  auto listing = list_patch_bank_archive(make(entries));
  ASSERT_TRUE(listing) << listing.error.message();
  ASSERT_EQ(listing.value->size(), std::size_t(slots));
  for (int i = 0; i < slots; ++i) {
    ASSERT_EQ((*listing.value)[i].name, "n" + std::to_string(i));
    ASSERT_EQ((*listing.value)[i].category, i % 19);
  }
}

TEST(PatchList, IdsAndEntities) {
  struct Row {
    const char* id;
    std::uint32_t expected;
  } rows[] = {{"+7", 7}, {"007", 7}, {"-1", 0}, {" 7", 0}, {"4294967296", 0}, {"", 0}, {"4294967295", 4294967295u}};
  for (const Row& r : rows) {
    std::string line = std::string("<patch name=\"n\" id=\"") + r.id + "\"/>";
    auto list = parse_patch_list(line);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, r.expected) << r.id;
  }
  EXPECT_EQ(parse_patch_list("<patch name=\"n\"/>")[0].id, 0u);
  EXPECT_TRUE(parse_patch_list("<patch id=\"3\"/>").empty());
  EXPECT_EQ(*xml_attribute_value("a name=\"x &amp;lt; &#65; &lt;\"", "name"), "x &lt; &#65; <");
  EXPECT_EQ(*xml_attribute_value("<patch filename=\"x\" name=\"y\"", "name"), "x");
  EXPECT_FALSE(xml_attribute_value("<patch name='x'", "name"));
  EXPECT_FALSE(xml_attribute_value("<patch name = \"x\"", "name"));
  EXPECT_FALSE(xml_attribute_value("<patch name=\"x", "name"));
}

TEST(PatchEntry, WordsAndCodes) {
  EXPECT_TRUE(patch_entry_words(std::vector<std::uint8_t>(23)).empty());
  std::vector<std::uint8_t> d(25, 0);
  d[22] = 0x34;
  d[23] = 0x12;
  auto w = patch_entry_words(d);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], 0x1234);
  EXPECT_EQ(patch_entry_words(std::vector<std::uint8_t>(2786)).size(), 1382u);
  EXPECT_EQ(patch_entry_words(std::vector<std::uint8_t>(3000)).size(), 1382u);
  EXPECT_EQ(patch_name_code("BS Deep Bass"), "BS");
  EXPECT_EQ(patch_name_code("PAD"), "PAD");
  for (const char* none : {"Pad2 Warm", "X Lead", " BS", "LEAD one"}) EXPECT_EQ(patch_name_code(none), "") << none;
  // The embedded name keeps valid UTF-8 and replaces each invalid sequence.
  auto entry = parse_patch_entry({0, 0, 0, 0, 7, 'a', 0xFF, 'b', 0xC3, 0xA9, 0});
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry.value->name,
            "a\xEF\xBF\xBD"
            "b\xC3\xA9");
}

}  // namespace
}  // namespace tonewright

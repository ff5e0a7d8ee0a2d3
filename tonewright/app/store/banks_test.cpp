#include "tonewright/app/store/banks.h"

#include <gtest/gtest.h>

#include "base/json/json.h"
#include "tonewright/app/qelpatch/patch_text.h"
#include "tonewright/app/store/test_folder.h"
#include "tonewright/app/store/tree.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
namespace json = tramsel::base::json;

void put_patch(const fs::path& path, const std::string& name, const std::string& category = "", const std::string& bank = "") {
  PatchFileRecord r = patch_meta_defaults(name, R"({"level":1})");
  r.category = category;
  r.bank = bank;
  r.mood = "Warm";
  r.origin = "user";
  ASSERT_EQ(write_patch_file(path, r), "");
}

std::vector<std::string> names_of(const Soundbank& b) {
  std::vector<std::string> n;
  for (const auto& p : b.patches) n.push_back(p.name + "|" + p.category);
  return n;
}

TEST(BankGathering, FolderFilterCategoriesAndOrder) {
  testing::DataFolder d;
  const fs::path root = d.root() / "tree";
  put_patch(root / "Leads" / "Bright" / "x.tonewright", "Pad");
  put_patch(root / "Leads" / "a.tonewright", "Bass");
  put_patch(root / "Pads" / "p.tonewright", "Pad");
  put_patch(root / "top.tonewright", "Z", "Own/Cat");
  put_patch(root / "low.tonewright", "a");
  d.write("tree/y.Tonewright", "format = tonewright-patch\nversion = 1\nname = no\nparams = {}\n");
  d.write("tree/y.tonewright.bak", "format = tonewright-patch\nversion = 1\nname = no\nparams = {}\n");
  d.write("tree/broken.tonewright", "not a patch");
  auto filtered = bank_from_folder(root, "B", BankKind::User, "Users", "leads");
  ASSERT_TRUE(filtered) << filtered.error;
  EXPECT_EQ(names_of(*filtered.value), (std::vector<std::string>{"Bass|Leads", "Pad|Leads/Bright", "Z|Own/Cat", "a|"}));
  auto all = bank_from_folder(root, "B", BankKind::User, "Users", std::nullopt);
  ASSERT_EQ(all.value->patches.size(), 5u);
  EXPECT_EQ(all.value->patches[1].name, "Pad");
  EXPECT_EQ(all.value->patches[2].name, "Pad");
  EXPECT_EQ(bank_from_folder(d.root() / "none", "B", BankKind::User, "Users", std::nullopt).error.rfind(
                (d.root() / "none").string() + ": ", 0),
            0u);

  EXPECT_EQ(bank_category_for_patch("Users/My Patches/Leads/Soft", "own"), "Leads/Soft");
  EXPECT_EQ(bank_category_for_patch("Users/My Patches", "own"), "own");
  EXPECT_EQ(bank_category_for_patch("Users/My Patches/   ", "own"), "own");
  EXPECT_EQ(bank_category_for_patch("factory/Leads/x", "own"), "own");
  EXPECT_EQ(split_category_path(" Leads / Bright/"), (std::vector<std::string>{"Leads", "Bright"}));
  EXPECT_TRUE(split_category_path("//").empty());
  EXPECT_EQ(split_category_path("a/../b"), (std::vector<std::string>{"a", "Untitled", "b"}));
}

Soundbank import_bank() {
  Soundbank b;
  b.name = "Night Drive";
  b.author = "   ";
  b.description = "  All night  ";
  b.legal = "Use it well.";
  b.patches = {{"Warm Pad", "Bass / Sub//", "Soft", "", R"({"level":2})"},
               {"Blank", "Pad", "Soft", "", "   "},
               {"Twin", "Pad", "Dark", "RK", "{}"},
               {"Twin", "Pad", "Dark", "RK", "{}"},
               {"Dots", "..", "x", "", "{}"}};
  b.cover = base64_encode(std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a'});
  return b;
}

TEST(BankFolders, ImportWritesPatchesManifestAndTerms) {
  testing::DataFolder d;
  const fs::path users = users_dir();
  d.write("patches/Users/Night Drive/cover.png", "old");
  auto w = write_bank_folder(users, import_bank());
  ASSERT_TRUE(w) << w.error;
  const fs::path f = users / "Night Drive";
  EXPECT_EQ(w.value->folder, f);
  EXPECT_EQ(w.value->written, 4u);
  EXPECT_FALSE(fs::exists(f / "cover.png"));
  EXPECT_FALSE(fs::exists(f / "cover.jpg"));
  EXPECT_EQ(testing::DataFolder::read(f / "bank.json"), R"({"author":"   ","description":"  All night  ","name":"Night Drive","patches":5})");
  EXPECT_EQ(testing::DataFolder::read(f / "Terms of use.txt"), "Night Drive\n\nAll night\n\nUse it well.\n");
  auto warm = read_patch_file(f / "Bass" / "Sub" / "0000_Warm Pad.tonewright");
  ASSERT_TRUE(warm) << warm.error;
  EXPECT_EQ(warm.record.category, "Bass / Sub//");
  EXPECT_EQ(warm.record.bank, "Users/Night Drive/Bass/Sub");
  EXPECT_EQ(warm.record.designer, "Imported");
  EXPECT_EQ(warm.record.origin, "qel");
  EXPECT_EQ(warm.record.author, "Tonewright");
  EXPECT_EQ(warm.record.slot, 0u);
  EXPECT_TRUE(fs::exists(f / "Pad" / "0002_Twin.tonewright"));
  EXPECT_TRUE(fs::exists(f / "Pad" / "0003_Twin.tonewright"));
  EXPECT_TRUE(fs::exists(f / "Untitled" / "0004_Dots.tonewright"));
  EXPECT_FALSE(fs::exists(f / "Pad" / "0001_Blank.tonewright"));

  // The user saves a patch of their own into the bank folder; a second import
  // of the same bank replaces its own files only and keeps the terms.
  put_patch(f / "Pad" / "mine.tonewright", "Mine", "Night Drive/Pad", "Users/Night Drive/Pad");
  Soundbank again = import_bank();
  again.legal.reset();
  again.patches.resize(1);
  std::vector<std::uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1};
  again.cover = base64_encode(png);
  ASSERT_TRUE(write_bank_folder(users, again));
  EXPECT_TRUE(fs::exists(f / "Pad" / "mine.tonewright"));
  EXPECT_FALSE(fs::exists(f / "Pad" / "0002_Twin.tonewright"));
  EXPECT_FALSE(fs::exists(f / "Untitled"));
  EXPECT_TRUE(fs::exists(f / "Terms of use.txt"));
  EXPECT_EQ(testing::DataFolder::read(f / "cover.png").size(), png.size());

  auto info = bank_info("Users/Night Drive/Pad");
  ASSERT_TRUE(info.is_object());
  EXPECT_EQ(info.find("name")->as_string(), "Night Drive");
  EXPECT_TRUE(info.find("cover")->as_string().starts_with("data:image/png;base64,"));
}

TEST(BankFolders, AFolderOfTheSameNameThatIsNoBankFolderIsLeftAlone) {
  testing::DataFolder d;
  const fs::path users = users_dir();
  put_patch(users / "Night Drive" / "mine.tonewright", "Mine", "Night Drive", "Users/Night Drive");
  auto w = write_bank_folder(users, import_bank());
  ASSERT_TRUE(w) << w.error;
  EXPECT_EQ(w.value->folder, users / "Night Drive 2");
  EXPECT_TRUE(fs::exists(users / "Night Drive" / "mine.tonewright"));
  EXPECT_FALSE(fs::exists(users / "Night Drive" / "bank.json"));
  auto p = read_patch_file(users / "Night Drive 2" / "Pad" / "0002_Twin.tonewright");
  EXPECT_EQ(p.record.bank, "Users/Night Drive 2/Pad");
  // Imported again, it finds its own folder.
  EXPECT_EQ(write_bank_folder(users, import_bank()).value->folder, users / "Night Drive 2");
}

TEST(BankFolders, BankInfoAndReadImage) {
  testing::DataFolder d;
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "data";
  d.write("patches/Users/Only Cover/cover.jpg", png);
  d.write("patches/Users/Manifest/bank.json", R"({"name":"","author":7})");
  d.write("patches/Users/Null/bank.json", "null");
  d.write("patches/Users/Bad/bank.json", "{");
  auto cover_only = bank_info("Users/Only Cover");
  ASSERT_TRUE(cover_only.is_object());
  EXPECT_EQ(cover_only.find("name")->as_string(), "Only Cover");
  EXPECT_EQ(cover_only.find("author")->as_string(), "");
  EXPECT_TRUE(cover_only.find("cover")->as_string().starts_with("data:image/png;base64,"));
  auto m = bank_info("Users/Manifest/x");
  EXPECT_EQ(m.find("name")->as_string(), "");
  EXPECT_TRUE(m.find("cover")->is_null());
  for (const char* none : {"Users/", "Users//x", "users/Manifest", "Users/Null", "Users/Bad", "Users/Missing"})
    EXPECT_TRUE(bank_info(none).is_null()) << none;

  const fs::path jpg = d.write("Cover.JPG", "\xff\xd8\xff rest");
  EXPECT_TRUE(read_image(jpg.string()).value->starts_with("data:image/jpeg;base64,/9j/"));
  const fs::path webp = d.write("x.webp", "RIFF");
  EXPECT_TRUE(read_image(webp.string()).value->starts_with("data:image/webp;base64,"));
  for (const char* bad : {"cover.tiff", ".png", "noext"})
    EXPECT_EQ(read_image((d.root() / bad).string()).error, "not a picture: " + (d.root() / bad).string());
  EXPECT_EQ(read_image((d.root() / "gone.png").string()).error.rfind((d.root() / "gone.png").string() + ": ", 0), 0u);
  {
    std::ofstream big(d.root() / "big.gif", std::ios::binary);
    big.seekp(41943040);
    big.put('x');
  }
  EXPECT_EQ(read_image((d.root() / "big.gif").string()).error, "the picture is larger than 40 MB");
}

TEST(SoundbankCommands, ExportInspectImportAndExportAgain) {
  testing::DataFolder d;
  const fs::path users = users_dir();
  put_patch(users / "My Patches" / "Leads" / "lead.tonewright", "Lead One", "My Patches/Leads", "Users/My Patches/Leads");
  put_patch(factory_patches_dir() / "Keys" / "ep.tonewright", "EP", "Keys", "Factory/Keys");
  put_patch(d.root() / "outside.tonewright", "Out");

  ExportRequest q;
  q.name = "Night/Drive";
  q.paths = {(users / "My Patches" / "Leads" / "lead.tonewright").string(), (factory_patches_dir() / "Keys" / "ep.tonewright").string()};
  q.password = " pw ";
  q.legal = "Terms";
  q.description = "A bank";
  q.author = "Ana";
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
  q.cover = "data:image/jpeg;base64,data:image/jpeg;base64," + base64_encode(jpeg);
  auto exported = export_qel(q);
  ASSERT_TRUE(exported) << exported.error;
  EXPECT_EQ(*exported.value, (exports_dir() / "Night_Drive.qel").string());

  auto info = inspect_qel(*exported.value);
  ASSERT_TRUE(info) << info.error;
  EXPECT_EQ(info.value->find("name")->as_string(), "Night/Drive");
  EXPECT_EQ(info.value->find("count")->as_unsigned(), 2u);
  EXPECT_EQ(info.value->find("legal")->as_string(), "Terms");
  EXPECT_EQ(info.value->find("cover")->as_string(), "data:image/jpeg;base64," + base64_encode(jpeg));
  EXPECT_EQ(info.value->find("path")->as_string(), *exported.value);

  EXPECT_EQ(import_qel(*exported.value, "   ", "Terms").error, "this bank needs its password");
  EXPECT_EQ(import_qel(*exported.value, " pw ", std::nullopt).error,
            "this bank's legal statement must be approved before it is imported");
  auto imported = import_qel(*exported.value, " pw ", "Terms");
  ASSERT_TRUE(imported) << imported.error;
  EXPECT_EQ(imported.value->find("bank")->as_string(), "Night/Drive");
  EXPECT_EQ(imported.value->find("written")->as_unsigned(), 2u);
  EXPECT_EQ(imported.value->find("owner")->as_string(), "");
  EXPECT_EQ(imported.value->find("categories")->size(), 2u);
  const fs::path lead = users / "Night_Drive" / "Leads" / "0000_Lead One.tonewright";
  ASSERT_TRUE(fs::exists(lead));
  EXPECT_TRUE(fs::exists(users / "Night_Drive" / "Keys" / "0001_EP.tonewright"));

  // Exported again from the bank folder, a factory bank this time, into a
  // chosen file; imported under its new name it keeps the same folders.
  ExportRequest again;
  again.name = "Second";
  again.paths = {lead.string()};
  again.kind = "FACTORY";
  again.destination = "  " + (d.root() / "out" / "x.QEL").string() + " ";
  auto second = export_qel(again);
  ASSERT_TRUE(second) << second.error;
  EXPECT_EQ(*second.value, (d.root() / "out" / "x.QEL").string());
  auto reimported = import_qel(*second.value, "anything", std::nullopt);
  ASSERT_TRUE(reimported) << reimported.error;
  EXPECT_TRUE(fs::exists(users / "Second" / "Leads" / "0000_Lead One.tonewright"));
}

TEST(SoundbankCommands, Refusals) {
  testing::DataFolder d;
  const fs::path users = users_dir();
  put_patch(users / "a.tonewright", "A");
  put_patch(d.root() / "outside.tonewright", "Out");
  ExportRequest q;
  q.name = "B";
  EXPECT_EQ(export_qel(q).error, "nothing selected to export");
  // Only the root's own files and the matching folder are gathered.
  q.category = "empty";
  fs::create_directories(users / "Empty");
  q.password = "   ";
  EXPECT_EQ(export_qel(q).error, "a password is required to export a soundbank");
  q.kind = "factory ";
  EXPECT_EQ(export_qel(q).error, "a password is required to export a soundbank");
  q.paths = {(d.root() / "outside.tonewright").string()};
  EXPECT_EQ(export_qel(q).error, (d.root() / "outside.tonewright").string() + " is outside the patch folder");
  q.paths = {(users / "a.txt").string()};
  EXPECT_EQ(export_qel(q).error, "not a patch file: " + (users / "a.txt").string());
  q.paths = {(users / "a.tonewright").string()};
  q.password = "pw";
  q.destination = "Banks";
  EXPECT_EQ(export_qel(q).error, "choose a full folder path for the export: Banks");
  fs::create_directories(d.root() / "Banks.qel");
  EXPECT_EQ(*export_file_path("My Soundbank", (d.root() / "Banks.qel").string()).value,
            d.root() / "Banks.qel" / "My Soundbank.qel");

  EXPECT_EQ(import_qel((d.root() / "gone.qel").string(), "   ", std::nullopt).error, "this bank needs its password");
  EXPECT_EQ(import_qel("bank.qel.bak", "pw", std::nullopt).error, "not a .qel soundbank: bank.qel.bak");
  EXPECT_EQ(inspect_qel("bank.txt").error, "not a .qel soundbank: bank.txt");
  std::string foreign = R"(QELPACK1{"cover":"PHNjcmlwdD4=","coverType":"text/html","format":"tonewright-bank","packVersion":3})";
  foreign += '\n' + std::string(32, 'x');
  auto html = inspect_qel(d.write("html.qel", foreign).string());
  ASSERT_TRUE(html) << html.error;
  EXPECT_TRUE(html.value->find("cover")->is_null());
  const fs::path junk = d.write("bank.QEL", "QELPACK1 not a bank at all, too short?");
  EXPECT_EQ(inspect_qel(junk.string()).error, "not a Tonewright soundbank (.qel)");
  EXPECT_EQ(inspect_qel((d.root() / "gone.qel").string()).error.rfind((d.root() / "gone.qel").string() + ": ", 0), 0u);
}

}  // namespace
}  // namespace tonewright

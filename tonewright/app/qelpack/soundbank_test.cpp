#include "tonewright/app/qelpack/soundbank.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/json/json.h"
#include "tonewright/app/qelpack/sealed.h"

namespace tonewright {
namespace {

namespace json = tramsel::base::json;
using sealed::Bytes;

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

Soundbank sample_bank() {
  Soundbank b;
  b.name = "Night Drive";
  b.owner = "Users";
  b.patches = {{"Warm Pad", "Pads/Soft", "Warm", "JD", R"({"level":64})"},
               {"Bass \"1\"", "", "Dark", "", "{}"}};
  return b;
}

// A file sealed by hand, field by field, as older writers and damaged or
// foreign files have it.
struct Craft {
  std::string header = R"({"format":"tonewright-bank","kind":"user","packVersion":3})";
  std::string body = R"({"patches":[]})";
  std::string password = "pw";
  std::uint32_t iterations = sealed::kCurrentIterations;
  sealed::Form form = sealed::Form::Current;
  Bytes salt, nonce;
  Bytes seal() const {
    const sealed::BankKeys k = sealed::derive_bank_keys(password, salt, iterations);
    Bytes ct;
    EXPECT_FALSE(sealed::deflate_best(sealed::bytes_of(body), ct));
    sealed::apply_keystream(k.enc, nonce, ct);
    const sealed::Key tag = sealed::compute_tag(form, k.mac, header, ct);
    std::string f(kSoundbankMagic);
    f += header;
    f += '\n';
    f.append(ct.begin(), ct.end());
    f.append(tag.begin(), tag.end());
    return Bytes(f.begin(), f.end());
  }
};

TEST(Soundbank, WritesTheHeaderInClearAndOpensWithItsPassword) {
  Soundbank b = sample_bank();
  b.description = "  " + std::string(4096, 'd') + " \n";
  b.author = " Ana ";
  // 65,537 bytes with CR LF ends, 65,536 once they become LF.
  std::string legal;
  while (legal.size() < 65535) legal += "a\r\n";
  legal.resize(65535);
  legal += "\r\n";
  ASSERT_EQ(legal.size(), 65537u);
  b.legal = legal;
  Bytes jpeg(4194304, 0x11);
  jpeg[0] = 0xFF, jpeg[1] = 0xD8, jpeg[2] = 0xFF;
  b.cover = "  " + base64_encode(jpeg) + " ";
  auto file = write_soundbank(b, " secret ", 7);
  ASSERT_TRUE(file) << file.error;
  const std::string raw = text_of(*file.value);
  ASSERT_TRUE(raw.starts_with("QELPACK1{\"author\":\"Ana\",\"cipher\":\"sha256-ctr\",\"compress\":\"deflate-best\",\"count\":2,"
                              "\"cover\":\"/9j/"));
  EXPECT_NE(raw.find("\"coverType\":\"image/jpeg\",\"description\":\"dddd"), std::string::npos);
  EXPECT_NE(raw.find("\"format\":\"tonewright-bank\",\"kind\":\"user\",\"legal\":\"a\\na\\n"), std::string::npos);
  EXPECT_NE(raw.find("\"name\":\"Night Drive\",\"nonce\":\""), std::string::npos);
  EXPECT_NE(raw.find("\"owner\":\"Users\",\"packVersion\":3,\"salt\":\""), std::string::npos);
  EXPECT_EQ(raw.find("Warm Pad"), std::string::npos);  // patch names only in the sealed body

  auto info = inspect_soundbank(*file.value);
  ASSERT_TRUE(info);
  EXPECT_EQ(info.value->name, "Night Drive");
  EXPECT_EQ(info.value->count, 2u);
  EXPECT_EQ(info.value->description, std::string(4096, 'd'));
  EXPECT_EQ(info.value->author, "Ana");
  EXPECT_EQ(info.value->cover_type, "image/jpeg");
  ASSERT_TRUE(info.value->legal);
  std::string expected;
  for (int i = 0; i < 21844; ++i) expected += "a\n";
  EXPECT_EQ(*info.value->legal, expected + "a");

  EXPECT_EQ(read_soundbank(*file.value, " secret ", std::nullopt).error,
            "this bank's legal statement must be approved before it is imported");
  EXPECT_EQ(read_soundbank(*file.value, " secret ", *info.value->legal + " ").error,
            "this bank's legal statement must be approved before it is imported");
  EXPECT_EQ(read_soundbank(*file.value, "secret", info.value->legal).error, "wrong password (or the bank is damaged)");
  auto opened = read_soundbank(*file.value, " secret ", info.value->legal);
  ASSERT_TRUE(opened) << opened.error;
  const Soundbank& o = *opened.value;
  EXPECT_EQ(o.name, "Night Drive");
  EXPECT_EQ(o.owner, "Users");
  EXPECT_EQ(o.kind, BankKind::User);
  EXPECT_EQ(o.author, "Ana");
  ASSERT_EQ(o.patches.size(), 2u);
  EXPECT_EQ(o.patches[0].category, "Pads/Soft");
  EXPECT_EQ(o.patches[0].designer, "JD");
  EXPECT_EQ(o.patches[1].name, "Bass \"1\"");
  EXPECT_EQ(o.patches[0].params, R"({"level":64})");
  EXPECT_EQ(*o.cover, base64_encode(jpeg));
}

TEST(Soundbank, WriterRefusesBeforeAnyKeyIsDerived) {
  struct Case {
    std::function<void(Soundbank&)> change;
    std::string password;
    std::string error;
  };
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  Bytes big_png(4194305, 0);
  const std::uint8_t sig[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::copy(sig, sig + 8, big_png.begin());
  std::vector<Case> cases = {
      {[](Soundbank&) {}, " \t ", "a bank cannot be exported without a password"},
      {[](Soundbank& b) { b.legal = std::string(65537, 'l'); }, "p", "the legal statement is too long (at most 65536 bytes)"},
      {[](Soundbank& b) { b.description = std::string(4097, 'd'); }, "p", "the description is too long (at most 4096 bytes)"},
      {[](Soundbank& b) { b.author = std::string(257, 'a'); }, "p", "the author's name is too long (at most 256 bytes)"},
      {[](Soundbank& b) { b.cover = std::string(5592412, 'A'); }, "p", "the cover picture is too large (at most 4 MB)"},
      {[](Soundbank& b) { b.cover = "abc-"; }, "p", "the cover picture is not readable"},
      {[&](Soundbank& b) { b.cover = base64_encode(big_png); }, "p", "the cover picture is too large (at most 4 MB)"},
      {[&](Soundbank& b) { b.cover = base64_encode(gif); }, "p", "the cover must be a JPEG or PNG picture"},
      // Nothing is written that the reader would refuse.
      {[](Soundbank& b) { b.name = std::string(5740300, 'n'); }, "p", "the bank header is too large"},
      {[](Soundbank& b) { b.description = std::string(4096, '\x01'); b.name = std::string(5720000, 'n'); }, "p",
       "the bank header is too large"},
  };
  for (const Case& c : cases) {
    Soundbank b = sample_bank();
    c.change(b);
    EXPECT_EQ(write_soundbank(b, c.password, 1).error, c.error);
  }
}

TEST(Soundbank, FactoryBanksOpenWithTheBuiltInPasswordFirst) {
  Soundbank b = sample_bank();
  b.kind = BankKind::Factory;
  b.owner = "Factory";
  b.cover = "   ";
  auto file = write_soundbank(b, factory_bank_password(), 3);
  ASSERT_TRUE(file) << file.error;
  const std::string raw = text_of(*file.value);
  EXPECT_EQ(raw.find("\"cover"), std::string::npos);
  for (const char* pw : {"", "not the password"}) {
    auto o = read_soundbank(*file.value, pw, std::nullopt);
    ASSERT_TRUE(o) << o.error;
    EXPECT_EQ(o.value->kind, BankKind::Factory);
    EXPECT_EQ(o.value->owner, "Factory");
  }
  EXPECT_EQ(factory_bank_password().size(), 37u);
}

TEST(Soundbank, ReaderSteps) {
  Craft base;
  // A user bank with no password fails before any key is derived.
  EXPECT_EQ(read_soundbank(base.seal(), "", std::nullopt).error, "this bank needs its password");

  // The older form: 20,000 iterations and the plain SHA-256 tag; no salt in the
  // header means an empty salt.
  Craft older;
  older.header = R"({"format":"tonewright-bank","kind":"user","nonce":"0a0b","packVersion":2})";
  older.nonce = {0x0a, 0x0b};
  older.iterations = sealed::kOlderIterations;
  older.form = sealed::Form::Older;
  older.body = R"({"kind":"Factory","patches":[{"category":"Keys"},7,{"name":3,"mood":"Dark","params":"{}"}]})";
  auto o = read_soundbank(older.seal(), "pw", std::nullopt);
  ASSERT_TRUE(o) << o.error;
  EXPECT_EQ(o.value->name, "Soundbank");
  EXPECT_EQ(o.value->owner, "Users");
  EXPECT_EQ(o.value->kind, BankKind::Factory);
  ASSERT_EQ(o.value->patches.size(), 3u);
  EXPECT_EQ(o.value->patches[0].name, "Untitled");
  EXPECT_EQ(o.value->patches[0].mood, "Neutral");
  EXPECT_EQ(o.value->patches[0].category, "Keys");
  EXPECT_EQ(o.value->patches[1].mood, "Neutral");
  EXPECT_EQ(o.value->patches[2].name, "Untitled");
  EXPECT_EQ(o.value->patches[2].mood, "Dark");
  // Read in the current form, the same file fails the tag.
  Craft as_current = older;
  as_current.header = R"({"format":"tonewright-bank","kind":"user","nonce":"0a0b","packVersion":3})";
  EXPECT_EQ(read_soundbank(as_current.seal(), "pw", std::nullopt).error, "wrong password (or the bank is damaged)");

  // A header kind "Factory" does not bring in the built-in password.
  Craft capital;
  capital.header = R"({"format":"tonewright-bank","kind":"Factory","packVersion":3})";
  capital.password = factory_bank_password();
  EXPECT_EQ(read_soundbank(capital.seal(), "", std::nullopt).error, "this bank needs its password");

  struct Case {
    std::string header, body, error;
  };
  const std::string h3 = R"("format":"tonewright-bank","kind":"user","packVersion":3)";
  std::vector<Case> cases = {
      {"{" + h3 + R"(,"salt":"abc"})", "{}", "the bank has no salt"},
      {"{" + h3 + R"(,"nonce":"zz"})", "{}", "the bank has no nonce"},
      {"{" + h3 + "}", "\"\xff\"", "the bank body is not text"},
      {"{" + h3 + "}", "{\"patches\":", "the bank body is damaged: "},
      {"{" + h3 + "}", R"({"patches":{}})", "the bank has no patches"},
      {"{" + h3 + "}", R"({"name":"Empty","patches":[]})", ""},
  };
  for (const Case& c : cases) {
    Craft k;
    k.header = c.header;
    k.body = c.body;
    auto r = read_soundbank(k.seal(), "pw", std::nullopt);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error;
      EXPECT_EQ(r.value->name, "Empty");
      EXPECT_TRUE(r.value->patches.empty());
    } else {
      EXPECT_TRUE(r.error.starts_with(c.error)) << r.error;
    }
  }
}

TEST(Soundbank, FrameMessages) {
  auto file_with_header = [](const std::string& h) {
    std::string s(kSoundbankMagic);
    s += h;
    s += '\n';
    s.append(32, '\0');
    return Bytes(s.begin(), s.end());
  };
  std::string t = "\x89QEL\r\n\x1a\n";
  t.append(12, '\0');
  const Bytes tulvex(t.begin(), t.end());
  std::string s41(kSoundbankMagic);
  s41.append(33, '\n');
  const Bytes short41(s41.begin(), s41.end());
  struct Case {
    Bytes file;
    std::string error;
  };
  std::vector<Case> cases = {
      {Bytes{'Q'}, "not a Tonewright soundbank (.qel)"},
      {tulvex, "this .qel is a Tulvex archive, not a Tonewright soundbank: open it with unQel or Tulvex"},
      {short41, "not a Tonewright soundbank (.qel)"},
      {file_with_header("[1]"), "not a Tonewright soundbank (.qel)"},
      {file_with_header(R"({"format":"Tonewright-bank","packVersion":3})"), "not a Tonewright soundbank (.qel)"},
      {file_with_header(R"({"format":"tonewright-bank"})"), "this bank needs a newer Tonewright (container 0)"},
      {file_with_header(R"({"format":"tonewright-bank","packVersion":-1})"), "this bank needs a newer Tonewright (container 0)"},
      {file_with_header(R"({"format":"tonewright-bank","packVersion":4})"), "this bank needs a newer Tonewright (container 4)"},
      {file_with_header(R"({"format":"tonewright-bank","packVersion":4294967300})"), "this bank needs a newer Tonewright (container 4)"},
      {file_with_header("{"), "the bank header is not readable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inspect_soundbank(c.file).error, c.error);
    EXPECT_EQ(read_soundbank(c.file, "pw", std::nullopt).error, c.error);
  }
  auto info = inspect_soundbank(file_with_header(R"({"format":"tonewright-bank","packVersion":1,"count":-3,"legal":7})"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info.value->name, "Soundbank");
  EXPECT_EQ(info.value->count, 0u);
  EXPECT_FALSE(info.value->legal);
}

TEST(Soundbank, Base64) {
  const std::string s = "any carnal pleas";
  const Bytes b(s.begin(), s.end());
  EXPECT_EQ(base64_encode(b), "YW55IGNhcm5hbCBwbGVhcw==");
  EXPECT_EQ(text_of(*base64_decode("YW55IGNhcm5hbCBwbGVhcw==")), s);
  EXPECT_EQ(text_of(*base64_decode("YW55IGNhcm5hbCBwbGVhcw")), s);
  EXPECT_EQ(text_of(*base64_decode("YW55IGNhcm5hbCBwbGVhcx")), s);  // leftover low bits ignored
  EXPECT_EQ(base64_encode({}), "");
  for (const char* bad : {"YW55 IGNh", "YW5-", "YW_5", "Y=W5", "YW55I"}) EXPECT_FALSE(base64_decode(bad)) << bad;
}

}  // namespace
}  // namespace tonewright

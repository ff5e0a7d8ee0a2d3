#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "base/crypto/crypto.h"
#include "caverla/engine/src/bank/library.h"
#include "caverla/engine/src/bank/operations.h"
#include "caverla/engine/src/store/disk.h"

namespace caverla::bank {
namespace {

namespace fs = std::filesystem;
namespace crypto = tramsel::base::crypto;

ByteString bytes(std::string_view s) { return ByteString(s.begin(), s.end()); }
std::string text_of(const ByteString& b) { return std::string(b.begin(), b.end()); }

template <class T>
const T& ok(const Result<T>& r) {
  if (auto* e = std::get_if<std::string>(&r)) ADD_FAILURE() << *e;
  return std::get<T>(r);
}
template <class T>
std::string error(const Result<T>& r) {
  auto* e = std::get_if<std::string>(&r);
  return e ? *e : "(no error)";
}

LibraryContents sample() {
  LibraryContents c;
  c.name = "Rooms";
  c.description = "  Small rooms  ";
  c.author = "Ann";
  Preset a = Preset::named("Booth", "Mine/Rooms");
  a.layers[1].irRef = "user:booth.qelir";
  c.presets.emplace_back("", a);
  c.presets.emplace_back("Deep", Preset::named("Cellar", "Mine/Rooms/Deep"));
  c.irs.emplace_back("booth.qelir", bytes("IRDATA"));
  return c;
}

// A frame with the given header text and body bytes, sealed under no key.
ByteString frame(std::string_view header, std::size_t body_and_trailer) {
  std::string out = "CAVERLA1" + std::string(header) + "\n" + std::string(body_and_trailer, '\0');
  return bytes(out);
}

TEST(LibraryFile, WritesTheLayoutAndReadsItBack) {
  const std::uint64_t seed = 0x1234567890abcdefULL;
  ByteString file = ok(write_library(sample(), "pw ", seed));
  std::string_view all(reinterpret_cast<const char*>(file.data()), file.size());
  ASSERT_EQ(all.substr(0, 8), "CAVERLA1");
  std::size_t lf = all.find('\n');
  std::string header(all.substr(8, lf - 8));
  auto salt = crypto::random_bytes16(seed);
  auto nonce = crypto::random_bytes16((seed << 17) | (seed >> 47));
  EXPECT_EQ(header, R"({"author":"Ann","cipher":"sha256-ctr","compressed":"deflate-best","count":2,)"
                    R"("description":"Small rooms","format":"caverla-library","kind":"user","name":"Rooms","nonce":")" +
                        crypto::hex_encode(nonce) + R"(","owner":"Users","packVersion":1,"product":"Caverla","salt":")" +
                        crypto::hex_encode(salt) + R"("})");
  // The trailer is the HMAC of header and body under the derived mac key.
  auto keys = derive_library_keys(crypto::bytes_of("pw "), salt);
  std::span<const std::uint8_t> body(file.data() + lf + 1, file.size() - lf - 1 - 32);
  auto mac = library_mac(keys.mac, header, body);
  EXPECT_EQ(0, std::memcmp(mac.data(), file.data() + file.size() - 32, 32));
  EXPECT_EQ(file.size(), 41 + header.size() + body.size());
  // Same seed, same bytes; another seed changes salt, nonce, body and tag.
  EXPECT_EQ(ok(write_library(sample(), "pw ", seed)), file);
  EXPECT_NE(ok(write_library(sample(), "pw ", seed + 2)), file);

  LibraryContents back = ok(read_library(file, "pw ", std::nullopt));
  EXPECT_EQ(back.name, "Rooms");
  EXPECT_EQ(back.description, "Small rooms");
  ASSERT_EQ(back.presets.size(), 2u);
  EXPECT_EQ(back.presets[1].first, "Deep");
  EXPECT_EQ(back.presets[0].second, sample().presets[0].second);
  ASSERT_EQ(back.irs.size(), 1u);
  EXPECT_EQ(text_of(back.irs[0].second), "IRDATA");
  EXPECT_FALSE(back.factory);
  // The password is used exactly: without its blank it fails.
  EXPECT_EQ(error(read_library(file, "pw", std::nullopt)), "wrong password (or the library is damaged)");
  EXPECT_EQ(error(read_library(file, "", std::nullopt)), "this library needs its password");
}

TEST(LibraryFile, DamageAnywhereFailsAsAWrongPassword) {
  ByteString file = ok(write_library(sample(), "secret", 7));
  std::string_view all(reinterpret_cast<const char*>(file.data()), file.size());
  std::size_t in_description = all.find("Small");
  for (std::size_t at : {in_description, all.find('\n') + 3, file.size() - 1}) {
    ByteString bad = file;
    bad[at] ^= 0x01;
    EXPECT_EQ(error(read_library(bad, "secret", std::nullopt)), "wrong password (or the library is damaged)") << at;
  }
}

TEST(LibraryFile, FramingChecksInOrder) {
  const std::string lib = R"({"format":"caverla-library","packVersion":1})";
  const std::pair<ByteString, std::string> rows[] = {
      {bytes("CAVERLA"), "not a Caverla library (.qel)"},
      {bytes("CAVERLA1{}\n" + std::string(20, 'x')), "not a Caverla library (.qel)"},
      {bytes(std::string("QELPACK1") + std::string(60, 'x')),
       "this .qel is a Tonewright soundbank, not a Caverla library: import it in Tonewright"},
      {bytes(std::string("\x89QEL\r\n\x1A\n", 8)),
       "this .qel is a TULVEX archive, not a Caverla library: open it with unQel or TULVEX"},
      {bytes("CAVERLA1" + std::string(40, 'x')), "the library has no header"},
      {frame("\xFF\xFE", 32), "the library header is not text"},
      {frame(lib, 31), "the library is truncated"},
      {frame("{nope", 32), "the library header is not readable"},
      {frame(R"({"format":"other","packVersion":1})", 32), "not a Caverla library (.qel)"},
      {frame(R"({"format":"caverla-library","packVersion":2})", 32), "this library needs a newer Caverla (container 2)"},
      {frame(R"({"format":"caverla-library","packVersion":"1"})", 32), "this library needs a newer Caverla (container 0)"},
      {frame(R"({"format":"caverla-library"})", 32), "this library needs a newer Caverla (container 0)"},
  };
  for (const auto& [file, message] : rows) EXPECT_EQ(error(identify_library(file)), message) << message;
  EXPECT_TRUE(std::holds_alternative<LibraryParts>(identify_library(frame(lib, 32))));

  // The header bound: 5,740,372 bytes pass the size check, one more does not.
  std::string big = R"({"format":"caverla-library","packVersion":1,"pad":")";
  std::string at_limit = big + std::string(kMaxHeaderBytes - big.size() - 2, 'a') + "\"}";
  ASSERT_EQ(at_limit.size(), kMaxHeaderBytes);
  EXPECT_TRUE(std::holds_alternative<LibraryParts>(identify_library(frame(at_limit, 32))));
  std::string over = big + std::string(kMaxHeaderBytes - big.size() - 1, 'a') + "\"}";
  EXPECT_EQ(error(identify_library(frame(over, 32))), "the library header is too large");
}

TEST(LibraryFile, SaltNonceEulaAndFactoryPassword) {
  // A missing salt is an empty one, so nothing matches; odd hex is no salt at all.
  std::string h1 = R"({"format":"caverla-library","packVersion":1,"nonce":""})";
  EXPECT_EQ(error(read_library(frame(h1, 32), "x", std::nullopt)), "wrong password (or the library is damaged)");
  std::string h2 = R"({"format":"caverla-library","packVersion":1,"salt":")" + std::string(31, 'a') + "\"}";
  EXPECT_EQ(error(read_library(frame(h2, 32), "x", std::nullopt)), "the library has no salt");

  LibraryContents c = sample();
  c.legal = "  Line one\r\nLine two\r  ";
  ByteString file = ok(write_library(c, "pw", 1));
  const std::string approved = "Line one\nLine two";
  EXPECT_EQ(error(read_library(file, "pw", std::nullopt)), "this library's EULA must be approved before it is imported");
  EXPECT_EQ(error(read_library(file, "pw", std::string("Line one\r\nLine two"))),
            "this library's EULA must be approved before it is imported");
  EXPECT_EQ(ok(read_library(file, "pw", approved)).legal, approved);

  LibraryContents f = sample();
  f.factory = true;
  ByteString factory = ok(write_library(f, factory_password(), 3));
  EXPECT_TRUE(ok(read_library(factory, "", std::nullopt)).factory);
  ByteString own = ok(write_library(f, "another", 3));
  EXPECT_EQ(ok(read_library(own, "another", std::nullopt)).presets.size(), 2u);
}

TEST(LibraryFile, WriterChecksTextsAndCover) {
  LibraryContents c = sample();
  EXPECT_EQ(error(write_library(c, "   ", 1)), "a library cannot be exported without a password");
  c.legal = std::string(65536, 'x');
  EXPECT_TRUE(std::holds_alternative<ByteString>(write_library(c, "p", 1)));
  c.legal = std::string(65537, 'x');
  EXPECT_EQ(error(write_library(c, "p", 1)), "the EULA is too long (at most 65536 bytes)");
  std::string crlf;
  for (int i = 0; i < 32768; ++i) crlf += "x\r\n";  // 98,304 bytes, 65,536 after CR LF became LF
  c.legal = crlf;
  EXPECT_TRUE(std::holds_alternative<ByteString>(write_library(c, "p", 1)));
  c = sample();
  c.description = " " + std::string(4097, 'd');
  EXPECT_EQ(error(write_library(c, "p", 1)), "the description is too long (at most 4096 bytes)");
  c = sample();
  c.author = std::string(257, 'a');
  EXPECT_EQ(error(write_library(c, "p", 1)), "the author's name is too long (at most 256 bytes)");
  c = sample();
  c.cover = "data:image/gif;base64," + crypto::base64_encode(crypto::bytes_of("GIF89a....."));
  EXPECT_EQ(error(write_library(c, "p", 1)), "the cover must be a JPEG or PNG picture");
  c.cover = "/9j/ 4AAQ";
  EXPECT_EQ(error(write_library(c, "p", 1)), "the cover picture is not readable");
  ByteString jpeg(4194304, 0);
  jpeg[0] = 0xFF, jpeg[1] = 0xD8, jpeg[2] = 0xFF;
  std::string b64 = crypto::base64_encode(jpeg);
  c.cover = "data:image/jpeg;base64," + b64.substr(0, 100) + "\r\n" + b64.substr(100);
  ByteString file = ok(write_library(c, "p", 1));
  auto parts = ok(identify_library(file));
  EXPECT_EQ(parts.header.find("coverType")->as_string(), "image/jpeg");
  EXPECT_EQ(parts.header.find("cover")->as_string().substr(0, 10), b64.substr(0, 10));
  jpeg.push_back(0);
  c.cover = crypto::base64_encode(jpeg);
  EXPECT_EQ(error(write_library(c, "p", 1)), "the cover picture is too large (at most 4 MB)");
}

TEST(LibraryFile, Base64DataAndSources) {
  EXPECT_EQ(text_of(*decode_base64_data("data:x/y;base64, Zm9v\r\nYmFy== ")), "foobar");
  EXPECT_FALSE(decode_base64_data("Zm9v YmFy"));
  EXPECT_EQ(decode_base64_data("")->size(), 0u);

  fs::path dir = fs::temp_directory_path() / ("cv_bank_src_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "a.QEL") << "abc";
  json::Value r = json::Value::object();
  r.set("path", (dir / "a.QEL").string());
  EXPECT_EQ(text_of(ok(read_library_source(r))), "abc");
  r.set("path", (dir / "a.qel.bak").string());
  EXPECT_EQ(error(read_library_source(r)), "not a .qel library: " + (dir / "a.qel.bak").string());
  r.set("data", "Zm9v");
  EXPECT_EQ(text_of(ok(read_library_source(r))), "foo");
  r.set("data", "%%");
  EXPECT_EQ(error(read_library_source(r)), "the file could not be read");
  EXPECT_EQ(error(read_library_source(json::Value::object())), "no file was given");
  fs::remove_all(dir);
}

class LibraryOps : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("cv_bank_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "exports");
    setenv("CAVERLA_DATA_DIR", dir_.c_str(), 1);
    unsetenv("USERPROFILE");
    setenv("HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("CAVERLA_DATA_DIR");
    fs::remove_all(dir_);
  }
  void put_preset(const std::string& rel, Preset p) {
    fs::path file = dir_ / "presets" / rel;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << p.to_json();
  }
  json::Value call(store::PresetStore& s, const std::string& request) { return library_request(s, request); }
  static std::string err(const json::Value& a) {
    const json::Value* e = a.find("error");
    return e ? std::string(e->as_string()) : "(ok)";
  }
  fs::path dir_;
};

TEST_F(LibraryOps, RequestsAnswerInTheirForm) {
  store::PresetStore s = store::open_preset_store(dir_);
  EXPECT_EQ(json::write_compact(call(s, "not json")), R"({"error":"no operation","ok":false,"op":""})");
  EXPECT_EQ(json::write_compact(call(s, R"({"op":"nope","req":2})")),
            R"({"error":"unknown library operation `nope`","ok":false,"op":"nope","req":2})");
  EXPECT_EQ(call(s, R"({"op":"exportInfo","req":-1})").find("req"), nullptr);
  EXPECT_EQ(call(s, R"({"op":"exportInfo","req":1.5})").find("req"), nullptr);
  json::Value info = call(s, R"({"op":"exportInfo","root":"FACTORY"})");
  EXPECT_EQ(info.find("name")->as_string(), "Caverla Factory");
  EXPECT_TRUE(info.find("factory")->as_bool());
  EXPECT_EQ(call(s, R"({"op":"exportInfo"})").find("name")->as_string(), "My Caverla Library");
  EXPECT_EQ(call(s, R"({"op":"exportInfo","path":"A/Bee"})").find("name")->as_string(), "Bee");
  EXPECT_EQ(err(call(s, R"({"op":"export","name":"  "})")), "give the library a name");
  EXPECT_EQ(err(call(s, R"({"op":"export","name":"X","path":"None"})")), "this folder has no presets to export");
}

TEST_F(LibraryOps, ExportGathersPresetsAndUserImpulsesThenImportPlansAndImports) {
  Preset a = Preset::named("Booth", "Mine");
  a.layers[0].irRef = "user:rooms\\booth";
  Preset b = Preset::named("Cellar", "Mine/Deep");
  b.layers[2].irRef = "user:rooms/booth";
  b.layers[3].irRef = "user:../secret";
  Preset c = Preset::named("Sibling", "Mine2");
  c.layers[0].irRef = "user:/etc/passwd";
  put_preset("Users/Mine/Booth.zqpv", a);
  put_preset("Users/Mine/Deep/Cellar.zqpv", b);
  put_preset("Users/Mine2/Sibling.zqpv", c);
  fs::create_directories(dir_ / "ir" / "rooms");
  std::ofstream(dir_ / "ir" / "rooms" / "booth.qelir") << "IMPULSE";
  store::PresetStore s = store::open_preset_store(dir_);

  auto gathered = ok(collect_user_irs(s, false, "Mine", "Rooms"));
  ASSERT_EQ(gathered.presets.size(), 2u);
  EXPECT_EQ(gathered.presets[0].first, "");
  EXPECT_EQ(gathered.presets[1].first, "Deep");
  ASSERT_EQ(gathered.irs.size(), 1u);
  EXPECT_EQ(gathered.irs[0].first, "rooms/booth.qelir");
  auto outside = ok(collect_user_irs(s, false, "Mine2", "x"));
  EXPECT_TRUE(outside.irs.empty());

  EXPECT_EQ(err(call(s, R"({"op":"export","name":"Rooms","path":"Mine","password":" "})")),
            "a password is required: the library is encrypted with it");
  EXPECT_EQ(err(call(s, R"({"op":"export","name":"Rooms","path":"Mine","password":"pw","destination":"rel/dir"})")),
            "choose a full folder path for the export: rel/dir");
  json::Value exported = call(s, R"({"op":"export","name":"Rooms","path":"Mine","password":"pw","author":"Ann",)"
                                 R"("destination":")" + (dir_ / "out").string() + R"("})");
  ASSERT_TRUE(exported.find("ok")->as_bool()) << err(exported);
  EXPECT_EQ(exported.find("file")->as_string(), (dir_ / "out" / "Rooms.qel").string());
  EXPECT_EQ(exported.find("count")->as_unsigned(), 2u);
  std::string file = (dir_ / "out" / "Rooms.qel").string();

  json::Value inspected = call(s, R"({"op":"inspect","path":")" + file + R"("})");
  EXPECT_EQ(inspected.find("name")->as_string(), "Rooms");
  EXPECT_EQ(inspected.find("author")->as_string(), "Ann");
  EXPECT_EQ(inspected.find("count")->as_unsigned(), 2u);
  EXPECT_TRUE(inspected.find("legal")->is_null());

  // A user folder named like the library is not the library's: the import goes to its own folder.
  put_preset("Users/Rooms/Mine.zqpv", Preset::named("Mine", "Rooms"));
  fs::remove_all(dir_ / "ir");
  store::rescan(s);
  std::string src = R"("path":")" + file + R"(","password":"pw")";
  json::Value plan = call(s, R"({"op":"importPlan",)" + src + "}");
  ASSERT_TRUE(plan.find("ok")->as_bool()) << err(plan);
  EXPECT_EQ(plan.find("folder")->as_string(), "Rooms 2");
  EXPECT_FALSE(plan.find("folderExists")->as_bool());
  EXPECT_EQ(plan.find("newCount")->as_unsigned(), 2u);
  json::Value done = call(s, R"({"op":"import",)" + src + "}");
  ASSERT_TRUE(done.find("ok")->as_bool()) << err(done);
  EXPECT_EQ(done.find("written")->as_unsigned(), 2u);
  EXPECT_EQ(done.find("irs")->as_unsigned(), 1u);
  EXPECT_TRUE(fs::exists(dir_ / "presets" / "Users" / "Rooms 2" / "Deep" / "Cellar.zqpv"));
  EXPECT_TRUE(fs::exists(dir_ / "presets" / "Users" / "Rooms" / "Mine.zqpv"));
  EXPECT_EQ(*store::read_file(dir_ / "ir" / "rooms" / "booth.qelir", 100), "IMPULSE");
  ASSERT_EQ(s.libraries.size(), 1u);
  EXPECT_EQ(s.libraries[0].folder, "Rooms 2");

  // Again into the same library folder: one file changed by the user.
  Preset changed = Preset::named("Booth", "Rooms 2");
  changed.note = "edited";
  put_preset("Users/Rooms 2/Booth.zqpv", changed);
  plan = call(s, R"({"op":"importPlan",)" + src + "}");
  EXPECT_EQ(plan.find("folder")->as_string(), "Rooms 2");
  EXPECT_TRUE(plan.find("folderExists")->as_bool());
  EXPECT_EQ(json::write_compact(*plan.find("conflicts")),
            R"([{"category":"Rooms 2","identical":false,"key":"Rooms 2/Booth","name":"Booth"},)"
            R"({"category":"Rooms 2/Deep","identical":true,"key":"Rooms 2/Deep/Cellar","name":"Cellar"}])");
  // Without an overwrite answer nothing differing is replaced.
  done = call(s, R"({"op":"import",)" + src + "}");
  EXPECT_EQ(done.find("kept")->as_unsigned(), 1u);
  EXPECT_EQ(done.find("unchanged")->as_unsigned(), 1u);
  EXPECT_EQ(done.find("written")->as_unsigned(), 0u);
  done = call(s, R"({"op":"import",)" + src + R"(,"overwrite":["Rooms 2/Booth"]})");
  EXPECT_EQ(done.find("replaced")->as_unsigned(), 1u);
  EXPECT_EQ(done.find("written")->as_unsigned(), 1u);
  EXPECT_EQ(err(call(s, R"({"op":"import","path":")" + file + R"(","password":"no"})")),
            "wrong password (or the library is damaged)");

  json::Value deleted = call(s, R"({"op":"folderDelete","path":"Rooms 2"})");
  EXPECT_EQ(deleted.find("deleted")->as_unsigned(), 2u);
  json::Value renamed = call(s, R"({"op":"folderRename","path":"Rooms","name":"Halls"})");
  EXPECT_EQ(renamed.find("path")->as_string(), "Halls");
}

TEST_F(LibraryOps, FactoryExportNeedsNoPasswordAndCoversLand) {
  put_preset("factory/Plate/P.zqpv", Preset::named("P", "Plate"));
  store::PresetStore s = store::open_preset_store(dir_);
  std::string dest = (dir_ / "f.QEL").string();
  json::Value exported = call(s, R"({"op":"export","root":"factory","path":"Plate","name":"Plates","password":"ignored",)"
                                 R"("cover":"data:image/png;base64,iVBORw0KGgoAAAA=","destination":")" + dest + R"("})");
  ASSERT_TRUE(exported.find("ok")->as_bool()) << err(exported);
  EXPECT_EQ(exported.find("file")->as_string(), dest);
  json::Value inspected = call(s, R"({"op":"inspect","path":")" + dest + R"("})");
  EXPECT_TRUE(inspected.find("factory")->as_bool());
  EXPECT_EQ(inspected.find("cover")->as_string(), "data:image/png;base64,iVBORw0KGgoAAAA=");
  json::Value done = call(s, R"({"op":"import","path":")" + dest + R"("})");
  ASSERT_TRUE(done.find("ok")->as_bool()) << err(done);
  EXPECT_TRUE(fs::exists(dir_ / "presets" / "Users" / "Plates" / "cover.png"));
  json::Value cover = call(s, R"({"op":"libraryCover","folder":"Plates"})");
  EXPECT_EQ(cover.find("cover")->as_string(), "data:image/png;base64,iVBORw0KGgoAAAA=");
}

}  // namespace
}  // namespace caverla::bank

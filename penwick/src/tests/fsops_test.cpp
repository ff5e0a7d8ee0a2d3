#include "penwick/src/fsops/fsops.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "base/text/text.h"
#include "penwick/src/tests/fixture.h"

namespace penwick::testing {
namespace {

std::string hdr(const std::vector<std::string>& path, const std::string& tag, bool append, bool last, double mtime = 0) {
  JsonWriter w;
  w.begin_object().key("drive").string("C").key("path").begin_array();
  for (auto& p : path) w.string(p);
  w.end_array().key("tag").string(tag).key("append").boolean(append).key("last").boolean(last).key("mtime").number(mtime).end_object();
  std::string out;
  for (unsigned char ch : w.str()) {
    if (std::isalnum(ch) || std::strchr("-_.!~*'()", ch)) out += char(ch);
    else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", ch);
      out += b;
    }
  }
  return out;
}

// A channel that keeps what it is sent.
class Keeper : public tramsel::platform::shell::Transport {
 public:
  std::vector<std::string> seen;
  void answer(std::uint64_t, Answer) override {}
  void channel_message(std::uint64_t, std::string json) override { seen.push_back(json); }
};

TEST_F(Backend, StatListAndReadDescribeItems) {
  write_file(c / "a.txt", "hello");
  write_file(c / ".hidden", "h");
  fs::create_directories(c / "sub");
  fs::create_symlink(c / "sub", c / "dirlink");
  fs::create_symlink(c / "gone", c / "deadlink");
  EXPECT_EQ(call("fs_stat", at("C", {"missing"})).data, "null");
  EXPECT_EQ(call("fs_stat", at("C", {"a.txt", "below"})).data, "null");
  auto root_entry = parse_json(call("fs_stat", at("C", {})).data);
  EXPECT_EQ(root_entry.find("name")->as_string(), "");
  EXPECT_TRUE(root_entry.find("isDir")->as_bool());
  auto dead = parse_json(call("fs_stat", at("C", {"deadlink"})).data);
  EXPECT_FALSE(dead.find("isDir")->as_bool());
  auto hidden = parse_json(call("fs_stat", at("C", {".hidden"})).data);
  EXPECT_TRUE(hidden.find("hidden")->as_bool());
  EXPECT_EQ(hidden.find("link"), nullptr);

  auto list = parse_json(call("fs_list", at("C", {})).data);
  std::map<std::string, const JsonValue*> by_name;
  for (auto& e : list.as_array()) by_name[std::string(e.find("name")->as_string())] = &e;
  ASSERT_EQ(by_name.size(), 5u);
  EXPECT_TRUE(by_name["dirlink"]->find("link")->as_bool());
  EXPECT_TRUE(by_name["dirlink"]->find("isDir")->as_bool());
  EXPECT_EQ(by_name["dirlink"]->find("size")->as_unsigned(), 0u);
  EXPECT_TRUE(by_name["deadlink"]->find("link")->as_bool());
  EXPECT_FALSE(by_name["deadlink"]->find("isDir")->as_bool());
  EXPECT_EQ(by_name["a.txt"]->find("link"), nullptr);
  EXPECT_EQ(call("fs_list", at("C", {"sub"})).data, "[]");
  EXPECT_EQ(call("fs_list", at("C", {"nope"})).data, "Not found");

  // Old file times clamp to 0.
  struct timespec old[2] = {{0, UTIME_OMIT}, {-100, 0}};
  utimensat(AT_FDCWD, (c / "a.txt").c_str(), old, 0);
  EXPECT_EQ(parse_json(call("fs_stat", at("C", {"a.txt"})).data).find("mtime")->as_double(), 0.0);
}

// Names on the disk may be any bytes. The listing shows them repaired, as
// valid JSON, and the shown name still reaches the same file.
TEST_F(Backend, NamesThatAreNotUtf8AreShownRepairedAndStillReached) {
  write_file(c / "caf\xE9.txt", "latin");
  fs::create_directories(c / "d\xFF" "ir");
  write_file(c / "d\xFF" "ir" / "in.txt", "inner");
  write_file(c / "twin\xFE", "one");
  write_file(c / "twin\xFD", "two");
  const std::string listing = call("fs_list", at("C", {})).data;
  auto list = parse_json(listing);
  std::set<std::string> names;
  for (auto& e : list.as_array()) names.emplace(e.find("name")->as_string());
  const std::string cafe = "caf\xEF\xBF\xBD.txt", dir = "d\xEF\xBF\xBD" "ir", twin = "twin\xEF\xBF\xBD";
  EXPECT_EQ(names, (std::set<std::string>{cafe, dir, twin}));
  EXPECT_EQ(call("fs_read", at("C", {cafe})).data, "latin");
  EXPECT_EQ(parse_json(call("fs_stat", at("C", {cafe})).data).find("size")->as_unsigned(), 5u);
  EXPECT_EQ(call("fs_read", at("C", {dir, "in.txt"})).data, "inner");
  EXPECT_EQ(parse_json(call("fs_list", at("C", {dir})).data).as_array().size(), 1u);
  // Saving under the shown name writes the file that was opened.
  ASSERT_EQ(page->invoke_raw("fs_write", "saved", {{"x-lm", hdr({cafe}, "t9", false, true)}}).data, "null");
  EXPECT_EQ(read_file(c / "caf\xE9.txt"), "saved");
  EXPECT_FALSE(fs::exists(c / cafe));
  // Two names that look alike reach neither, and say so: taken for a name still to be
  // made, the shown name would open as an empty file and save as a third.
  const std::string apart = "Invalid or incomplete multibyte or wide character";
  EXPECT_EQ(call("fs_read", at("C", {twin})).data, apart);
  EXPECT_EQ(call("fs_stat", at("C", {twin})).data, apart);
  EXPECT_EQ(page->invoke_raw("fs_write", "third", {{"x-lm", hdr({twin}, "t8", false, true)}}).data, apart);
  EXPECT_EQ(read_file(c / "twin\xFE") + read_file(c / "twin\xFD"), "onetwo");
  EXPECT_FALSE(fs::exists(c / twin));
  // A name that really holds U+FFFD is itself.
  write_file(c / ("real" + std::string("\xEF\xBF\xBD")), "real");
  EXPECT_EQ(call("fs_read", at("C", {"real\xEF\xBF\xBD"})).data, "real");
}

TEST_F(Backend, ReadsAtTheirLimits) {
  write_file(c / "f.bin", "0123456789");
  struct Case {
    std::string body;
    std::string want;
  } cases[] = {
      {at_with("C", {"f.bin"}, "\"limit\":null"), "0123456789"},
      {at("C", {"f.bin"}), "0123456789"},
      {at_with("C", {"f.bin"}, "\"limit\":0"), ""},
      {at_with("C", {"f.bin"}, "\"limit\":3"), "012"},
      {at_with("C", {"f.bin"}, "\"limit\":18446744073709551615"), "0123456789"},
  };
  for (auto& t : cases) {
    auto a = call("fs_read", t.body);
    EXPECT_EQ(a.kind, Answer::Kind::Bytes) << t.body;
    EXPECT_EQ(a.data, t.want) << t.body;
  }
  struct Range {
    std::uint64_t offset, len;
    std::string want;
  } ranges[] = {{0, 4, "0123"}, {8, 4, "89"}, {10, 4, ""}, {11, 1, ""}, {3, 0, ""}, {0, UINT64_MAX, "0123456789"}};
  for (auto& r : ranges) {
    auto a = call("fs_read_range", at_with("C", {"f.bin"}, "\"offset\":" + std::to_string(r.offset) + ",\"len\":" + std::to_string(r.len)));
    EXPECT_EQ(a.kind, Answer::Kind::Bytes);
    EXPECT_EQ(a.data, r.want) << r.offset << "+" << r.len;
  }
  fs::create_directories(c / "dir");
  EXPECT_EQ(call("fs_read", at("C", {"dir"})).data, "Is a folder");
  EXPECT_EQ(call("fs_read_range", at_with("C", {"dir"}, "\"offset\":0,\"len\":1")).data, "Is a folder");
  EXPECT_EQ(call("fs_read", at("C", {"none"})).data, "Not found");
  // Pipes, sockets and devices are not read as files: a pipe with no writer
  // would hold the read, a device may never end.
  ASSERT_EQ(mkfifo((c / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", c / "zero");
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock_path = (c / "sock").string();
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  for (auto [name, want] : {std::pair{"pipe", "Is a pipe"}, {"zero", "Is a device"}, {"sock", "Is a socket"}}) {
    for (auto [cmd, args] : {std::pair{"fs_read", at("C", {name})}, {"fs_read_range", at_with("C", {name}, "\"offset\":0,\"len\":1")},
                             {"fs_hash", at_with("C", {name}, "\"op\":1")}}) {
      auto a = call(cmd, args);
      EXPECT_EQ(a.kind, Answer::Kind::Error) << cmd << " " << name;
      EXPECT_EQ(a.data, want) << cmd << " " << name;
    }
  }
  close(sock);
}

// Reads land in the answer directly where it has room and through a small
// buffer otherwise; pieces on either side of that buffer's size, and the
// file's end, give exactly the file's bytes.
TEST_F(Backend, ReadsGiveTheFilesBytesAtEverySize) {
  const std::uint64_t piece = 4u << 20, size = piece + 65537;
  std::string bytes(size, '\0');
  std::mt19937_64 rng(3);
  for (std::size_t i = 0; i < size; i += 8) {
    auto v = rng();
    std::memcpy(&bytes[i], &v, std::min<std::size_t>(8, size - i));
  }
  write_file(c / "r.bin", bytes);
  struct Range {
    std::uint64_t offset, len;
  } ranges[] = {{0, piece}, {piece, piece}, {1, 65535}, {7, 65536}, {65535, 65537}, {size - 1, 2}, {3, UINT64_MAX}};
  for (auto& r : ranges) {
    auto a = call("fs_read_range", at_with("C", {"r.bin"}, "\"offset\":" + std::to_string(r.offset) + ",\"len\":" + std::to_string(r.len)));
    EXPECT_TRUE(a.data == bytes.substr(r.offset, r.len)) << r.offset << "+" << r.len;
  }
  for (std::uint64_t limit : {std::uint64_t(65535), std::uint64_t(65536), std::uint64_t(65537), size - 1, size, size + 1}) {
    auto a = call("fs_read", at_with("C", {"r.bin"}, "\"limit\":" + std::to_string(limit)));
    EXPECT_TRUE(a.data == bytes.substr(0, limit)) << limit;
  }
  EXPECT_TRUE(call("fs_read", at("C", {"r.bin"})).data == bytes);
}

TEST_F(Backend, ChunkedWritesGoThroughAPartFile) {
  const std::size_t chunk = 8u << 20;
  for (std::size_t size : {std::size_t(0), chunk - 1, chunk, chunk + 1}) {
    std::string content(size, 'a');
    if (size) content[size - 1] = 'z';
    std::size_t chunks = 0;
    for (std::size_t off = 0; chunks == 0 || off < size; ++chunks) {
      std::size_t end = std::min(size, off + chunk);
      bool last = end >= size;
      auto a = page->invoke_raw("fs_write", content.substr(off, end - off), {{"x-lm", hdr({"w", "out.bin"}, "t1", off > 0, last)}});
      ASSERT_EQ(a.data, "null");
      if (!last) {
        EXPECT_TRUE(fs::exists(c / "w" / "out.bin.lm-part-t1"));
      }
      off = end;
    }
    EXPECT_EQ(chunks, size > chunk ? 2u : 1u) << size;
    EXPECT_FALSE(fs::exists(c / "w" / "out.bin.lm-part-t1"));
    EXPECT_EQ(read_file(c / "w" / "out.bin"), content);
  }
}

TEST_F(Backend, WriteRulesAndFailures) {
  write_file(c / "ro.txt", "keep");
  chmod((c / "ro.txt").c_str(), 0444);
  fs::create_directories(c / "folder");
  struct Case {
    std::string header;
    std::string want;
  } cases[] = {
      {hdr({}, "t", false, true), "Invalid path"},
      {hdr({"a"}, std::string(33, 'x'), false, true), "Bad write tag"},
      {hdr({"a"}, "", false, true), "Bad write tag"},
      {hdr({"a"}, "a-b", false, true), "Bad write tag"},
      {hdr({"folder"}, "t", false, true), "A folder with this name exists"},
      {hdr({"ro.txt"}, "t", false, true), "The file is read-only"},
      {hdr({"a", ".."}, "t", false, true), "Invalid name: .."},
      {"%5B%22C%22%2C%5B%22arr.txt%22%5D%2C%22t%22%2Cfalse%2Ctrue%2C0%5D", "null"},
      {"%7B%22drive%22%3A%22C%22%2C%22drive%22%3A%22C%22%7D", "duplicate field `drive` at line 1 column 20"},
  };
  for (auto& t : cases) EXPECT_EQ(page->invoke_raw("fs_write", "x", {{"x-lm", t.header}}).data, t.want) << t.header;
  EXPECT_EQ(read_file(c / "ro.txt"), "keep");
  EXPECT_EQ(read_file(c / "arr.txt"), "x");
  EXPECT_EQ(call("fs_write", "{}").data, "Expected raw bytes");
  EXPECT_EQ(page->invoke_raw("fs_write", "x", {}).data, "Missing x-lm header");

  // A refused chunk removes the part file an earlier chunk made and leaves the target.
  write_file(c / "t.txt", "old");
  ASSERT_EQ(page->invoke_raw("fs_write", "new", {{"x-lm", hdr({"t.txt"}, "k", false, false)}}).data, "null");
  chmod((c / "t.txt").c_str(), 0444);
  EXPECT_EQ(page->invoke_raw("fs_write", "more", {{"x-lm", hdr({"t.txt"}, "k", true, true)}}).data, "The file is read-only");
  EXPECT_FALSE(fs::exists(c / "t.txt.lm-part-k"));
  EXPECT_EQ(read_file(c / "t.txt"), "old");

  // The abort deletes only well-named part files.
  write_file(c / "n.txt.lm-part-zz", "p");
  EXPECT_EQ(call("fs_abort_write", at_with("C", {"n.txt"}, "\"tag\":\"-\"")).data, "null");
  EXPECT_TRUE(fs::exists(c / "n.txt.lm-part-zz"));
  EXPECT_EQ(call("fs_abort_write", at_with("C", {"n.txt"}, "\"tag\":\"zz\"")).data, "null");
  EXPECT_FALSE(fs::exists(c / "n.txt.lm-part-zz"));
}

constexpr const char* kChanged = "The file being written was changed or removed by another program";

bool holds_part_files(const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".lm-part-") != std::string::npos) return true;
  return false;
}

// Between two chunks of one write the part file is removed, replaced or
// resized, or the target turns into a link to somewhere else: the last chunk
// must not make a file of itself alone. It fails, the target keeps its bytes
// and, after the page's abort, no part file is left.
TEST_F(Backend, AChunkThatFindsItsPartFileChangedFailsAndKeepsTheTarget) {
  const fs::path part = c / "doc.txt.lm-part-k7";
  const std::string first(400000, 'a'), last(300000, 'z');
  struct Case {
    const char* name;
    std::function<void()> meddle;
  } cases[] = {
      {"removed", [&] { fs::remove(part); }},
      {"replaced by a link",
       [&] {
         fs::remove(part);
         write_file(d / "elsewhere.txt", first);
         fs::create_symlink(d / "elsewhere.txt", part);
       }},
      {"replaced by another file of its size",
       [&] {
         fs::remove(part);
         write_file(part, first);
       }},
      {"cut short", [&] { fs::resize_file(part, 1000); }},
      {"grown", [&] { std::ofstream(part, std::ios::app | std::ios::binary) << "x"; }},
      {"target swapped for a link",
       [&] {
         fs::remove(c / "doc.txt");
         fs::create_symlink(d / "other.txt", c / "doc.txt");
       }},
  };
  for (auto& t : cases) {
    fs::remove(c / "doc.txt");
    write_file(c / "doc.txt", "old");
    write_file(d / "other.txt", "other");
    ASSERT_EQ(page->invoke_raw("fs_write", first, {{"x-lm", hdr({"doc.txt"}, "k7", false, false)}}).data, "null");
    t.meddle();
    EXPECT_EQ(page->invoke_raw("fs_write", last, {{"x-lm", hdr({"doc.txt"}, "k7", true, true)}}).data, kChanged) << t.name;
    EXPECT_EQ(call("fs_abort_write", at_with("C", {"doc.txt"}, "\"tag\":\"k7\"")).data, "null");
    EXPECT_TRUE(read_file(c / "doc.txt") == (fs::is_symlink(c / "doc.txt") ? "other" : "old")) << t.name;
    EXPECT_TRUE(read_file(d / "other.txt") == "other") << t.name;
    if (fs::exists(d / "elsewhere.txt")) {
      EXPECT_TRUE(read_file(d / "elsewhere.txt") == first) << t.name;
    }
    EXPECT_FALSE(holds_part_files(c)) << t.name;
    EXPECT_FALSE(holds_part_files(d)) << t.name;
  }
  // A chunk that continues a write this back end never began fails the same way.
  EXPECT_EQ(page->invoke_raw("fs_write", "x", {{"x-lm", hdr({"doc.txt"}, "never", true, true)}}).data, kChanged);
  EXPECT_FALSE(holds_part_files(c));
}

// Anyone who can write into a folder may plant a link where a part file will
// be made: the save collects its bytes in a fresh file of its own, and the
// file the link names is untouched. A copy's part name cannot be guessed.
TEST_F(Backend, PartFilesAreMadeAfreshAndNeverThroughALink) {
  write_file(d / "victim.txt", "precious");
  fs::create_symlink(d / "victim.txt", c / "doc.txt.lm-part-t1");
  ASSERT_EQ(page->invoke_raw("fs_write", "one", {{"x-lm", hdr({"doc.txt"}, "t1", false, false)}}).data, "null");
  ASSERT_EQ(page->invoke_raw("fs_write", "two", {{"x-lm", hdr({"doc.txt"}, "t1", true, true)}}).data, "null");
  EXPECT_FALSE(fs::is_symlink(c / "doc.txt"));
  EXPECT_EQ(read_file(c / "doc.txt"), "onetwo");
  EXPECT_EQ(read_file(d / "victim.txt"), "precious");

  // Links at every name the process id and a copy counter would give.
  write_file(c / "src.txt", "copied");
  for (unsigned n = 0; n < 512; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "dst.txt.lm-part-c%x%x", unsigned(getpid()), n);
    fs::create_symlink(d / "victim.txt", c / name);
  }
  ASSERT_EQ(call("fs_copy", R"({"fd":"C","fp":["src.txt"],"td":"C","tp":["dst.txt"],"op":4,"progress":"__channel:1"})").data, "null");
  EXPECT_FALSE(fs::is_symlink(c / "dst.txt"));
  EXPECT_EQ(read_file(c / "dst.txt"), "copied");
  EXPECT_EQ(read_file(d / "victim.txt"), "precious");
}

// Part files that a killed save or copy left behind (older than the running
// back end) go when their target is next written or copied to, or when their
// folder is listed; names that only look like part files stay.
TEST_F(Backend, StalePartFilesGoWhenTheirTargetIsWrittenOrTheirFolderListed) {
  for (const char* name : {"a.txt.lm-part-k1", "a.txt.lm-part-c1b2c1", "b.txt.lm-part-x9", "n.txt.lm-part-q"})
    write_file(c / name, "left by a killed save");
  write_file(c / "sub" / "e.txt.lm-part-q", "in a folder not listed");
  write_file(c / "keep.txt.lm-part-a-b", "no part: the tag has a dash");
  write_file(c / "keep.txt.lm-part-", "no part: no tag");
  fs::create_symlink(d / "nowhere", c / "link.txt.lm-part-z");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Environment env;
  env.events = page;
  env.trash = recorder;
  AppState later(env, drive_table_source({{'C', c.string()}, {'D', d.string()}}), data.string());

  ASSERT_EQ(write_chunk(later, {"C", {"w.txt"}, "k2", false, false, 0}, "under ").data, "null");
  ASSERT_EQ(write_chunk(later, {"C", {"a.txt"}, "n1", false, true, 0}, "new").data, "null");
  EXPECT_FALSE(fs::exists(c / "a.txt.lm-part-k1"));
  EXPECT_FALSE(fs::exists(c / "a.txt.lm-part-c1b2c1"));
  EXPECT_TRUE(fs::exists(c / "b.txt.lm-part-x9"));  // another target's
  write_file(c / "src.txt", "s");
  ASSERT_EQ(fs_copy(later, {"C", {"src.txt"}}, {"C", {"n.txt"}}, 8, {std::make_shared<Keeper>(), 1}).data, "null");
  EXPECT_FALSE(fs::exists(c / "n.txt.lm-part-q"));

  auto listing = parse_json(fs_list(later, {"C", {}}).data);
  std::vector<std::string> names;
  for (const auto& e : listing.as_array()) names.emplace_back(e.find("name")->as_string());
  EXPECT_EQ(std::count(names.begin(), names.end(), "b.txt.lm-part-x9"), 0);
  EXPECT_FALSE(fs::exists(c / "b.txt.lm-part-x9"));
  for (const char* kept : {"w.txt.lm-part-k2", "keep.txt.lm-part-a-b", "keep.txt.lm-part-", "link.txt.lm-part-z"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(c / kept))) << kept;
    EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1) << kept;
  }
  EXPECT_TRUE(fs::exists(c / "sub" / "e.txt.lm-part-q"));
  ASSERT_EQ(write_chunk(later, {"C", {"w.txt"}, "k2", true, true, 0}, "way").data, "null");
  EXPECT_EQ(read_file(c / "w.txt"), "under way");
}

std::vector<std::string> part_files_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".lm-part-") != std::string::npos) out.push_back(e.path().filename().string());
  return out;
}

// A legal name too long to take ".lm-part-" and a tag beside it is still
// written: its part file takes a shortened name, which the next chunk, the
// abort and the sweep of stale part files all find. Names that start alike
// get part files of their own.
TEST_F(Backend, LongNamesAreWrittenThroughShortenedPartFiles) {
  std::string cjk;
  for (int i = 0; i < 80; ++i) cjk += "\xE6\x96\x87";  // 80 characters of three bytes
  const std::string names[] = {std::string(246, 'N') + ".txt", std::string(240, 'N') + ".txt", cjk, "x" + cjk};
  for (const auto& name : names) write_file(c / name, "old");

  // In several chunks, all under way at once.
  for (const auto& name : names) ASSERT_EQ(page->invoke_raw("fs_write", "one ", {{"x-lm", hdr({name}, "t2", false, false)}}).data, "null") << name.size();
  const auto parts = part_files_in(c);
  ASSERT_EQ(parts.size(), std::size(names));
  for (const auto& p : parts) {
    EXPECT_LE(p.size(), 255u) << p;
    EXPECT_TRUE(p.ends_with(".lm-part-t2")) << p;
    EXPECT_TRUE(tramsel::base::text::is_valid_utf8(p)) << p;
  }
  for (const auto& name : names) {
    ASSERT_EQ(page->invoke_raw("fs_write", "two ", {{"x-lm", hdr({name}, "t2", true, false)}}).data, "null") << name.size();
    EXPECT_EQ(read_file(c / name), "old");
  }
  for (const auto& name : names) {
    ASSERT_EQ(page->invoke_raw("fs_write", name.substr(0, 3), {{"x-lm", hdr({name}, "t2", true, true)}}).data, "null") << name.size();
    EXPECT_EQ(read_file(c / name), "one two " + name.substr(0, 3));
  }
  EXPECT_EQ(part_files_in(c), std::vector<std::string>{});

  // In one chunk.
  for (const auto& name : names) {
    ASSERT_EQ(page->invoke_raw("fs_write", "whole", {{"x-lm", hdr({name}, "k1abcdefghijklmnopqrstuvwxyz0123", false, true)}}).data, "null");
    EXPECT_EQ(read_file(c / name), "whole");
  }
  EXPECT_EQ(part_files_in(c), std::vector<std::string>{});

  // Aborted after a chunk: the target keeps its bytes, the part file goes.
  for (const auto& name : names) {
    ASSERT_EQ(page->invoke_raw("fs_write", "half", {{"x-lm", hdr({name}, "ab", false, false)}}).data, "null");
    ASSERT_EQ(part_files_in(c).size(), 1u);
    EXPECT_EQ(call("fs_abort_write", at_with("C", {name}, "\"tag\":\"ab\"")).data, "null");
    EXPECT_EQ(part_files_in(c), std::vector<std::string>{});
    EXPECT_EQ(read_file(c / name), "whole");
  }

  // Left by a save that was stopped: gone when a later back end writes the name again.
  ASSERT_EQ(page->invoke_raw("fs_write", "lost", {{"x-lm", hdr({names[0]}, "k9", false, false)}}).data, "null");
  ASSERT_EQ(part_files_in(c).size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Environment env;
  env.events = page;
  env.trash = recorder;
  AppState later(env, drive_table_source({{'C', c.string()}, {'D', d.string()}}), data.string());
  ASSERT_EQ(write_chunk(later, {"C", {names[0]}, "n1", false, true, 0}, "new").data, "null");
  EXPECT_EQ(part_files_in(c), std::vector<std::string>{});
  EXPECT_EQ(read_file(c / names[0]), "new");

  // A name the file system refuses is still refused as such.
  EXPECT_EQ(page->invoke_raw("fs_write", "x", {{"x-lm", hdr({std::string(256, 'N')}, "t", false, true)}}).data,
            io_error_text(ENAMETOOLONG));
}

// A file that may be written, in a folder that may not: the save cannot make
// its part file there and says that of the folder. Root passes every
// permission check, so there this thread acts on the files as another user.
TEST_F(Backend, AFolderThatCannotBeWrittenIsNamedAsTheCause) {
  write_file(c / "locked" / "notes.txt", "old");
  chmod((c / "locked" / "notes.txt").c_str(), 0666);
  chmod((c / "locked").c_str(), 0555);
  chmod(root.c_str(), 0711);
  const bool as_root = geteuid() == 0;
  if (as_root) setfsuid(65534);
  const Answer saved = write_chunk(*state, {"C", {"locked", "notes.txt"}, "t", false, true, 0}, "new");
  const Answer made = write_chunk(*state, {"C", {"locked", "new.txt"}, "t", false, true, 0}, "new");
  if (as_root) setfsuid(0);
  chmod((c / "locked").c_str(), 0755);
  EXPECT_EQ(saved.data, "The folder cannot be written");
  EXPECT_EQ(made.data, "The folder cannot be written");
  EXPECT_EQ(read_file(c / "locked" / "notes.txt"), "old");
  EXPECT_FALSE(fs::exists(c / "locked" / "new.txt"));
}

TEST_F(Backend, WritesKeepModeTimeAndLinks) {
  write_file(c / ".dot", "a");
  chmod((c / ".dot").c_str(), 0640);
  ASSERT_EQ(page->invoke_raw("fs_write", "bb", {{"x-lm", hdr({".dot"}, "m", false, true, 1700000000123.0)}}).data, "null");
  struct stat st;
  ASSERT_EQ(stat((c / ".dot").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(st.st_mtim.tv_nsec / 1000000, 123);
  EXPECT_TRUE(parse_json(call("fs_stat", at("C", {".dot"})).data).find("hidden")->as_bool());

  // Writing through a link replaces the file it names; the link stays a link.
  write_file(d / "real.txt", "old");
  fs::create_symlink(d / "real.txt", c / "link.txt");
  ASSERT_EQ(page->invoke_raw("fs_write", "new", {{"x-lm", hdr({"link.txt"}, "l", false, true)}}).data, "null");
  EXPECT_TRUE(fs::is_symlink(c / "link.txt"));
  EXPECT_EQ(read_file(d / "real.txt"), "new");
}

TEST_F(Backend, MakeRemoveAndRename) {
  EXPECT_EQ(call("fs_mkdir", at("C", {"x", "y", "z"})).data, "null");
  EXPECT_TRUE(fs::is_directory(c / "x" / "y" / "z"));
  EXPECT_EQ(call("fs_mkdir", at("C", {"x"})).data, "null");
  write_file(c / "file", "f");
  EXPECT_EQ(call("fs_mkdir", at("C", {"file"})).data, "Already exists");

  EXPECT_EQ(call("fs_remove", at_with("C", {}, "\"trash\":false")).data, "Refusing to delete a drive root");
  EXPECT_EQ(call("fs_remove", at_with("C", {"."}, "\"trash\":true")).data, "Refusing to delete a drive root");
  EXPECT_EQ(call("fs_remove", at_with("C", {"none"}, "\"trash\":false")).data, "Not found");
  EXPECT_EQ(call("fs_remove", at_with("C", {"none"}, "\"trash\":true")).data.rfind("Cannot move to the recycle bin: ", 0), 0u);
  EXPECT_EQ(call("fs_remove", at_with("C", {"file"}, "\"trash\":true")).data, "null");
  EXPECT_FALSE(fs::exists(c / "file"));

  // A permanent delete of a tree removes links, never what they point to.
  write_file(d / "keep" / "precious.txt", "p");
  write_file(c / "tree" / "ro.txt", "r");
  chmod((c / "tree" / "ro.txt").c_str(), 0444);
  fs::create_symlink(d / "keep", c / "tree" / "out");
  EXPECT_EQ(call("fs_remove", at_with("C", {"tree"}, "\"trash\":false")).data, "null");
  EXPECT_FALSE(fs::exists(c / "tree"));
  EXPECT_EQ(read_file(d / "keep" / "precious.txt"), "p");
  fs::create_symlink(d / "keep", c / "dl");
  EXPECT_EQ(call("fs_remove", at_with("C", {"dl"}, "\"trash\":false")).data, "null");
  EXPECT_TRUE(fs::exists(d / "keep" / "precious.txt"));

  write_file(c / "r1.txt", "1");
  write_file(c / "r2.txt", "2");
  EXPECT_EQ(call("fs_rename", R"({"fd":"C","fp":["r1.txt"],"td":"C","tp":[]})").data, "Invalid path");
  EXPECT_EQ(call("fs_rename", R"({"fd":"C","fp":["r1.txt"],"td":"C","tp":["r2.txt"]})").data, "true");
  EXPECT_EQ(read_file(c / "r2.txt"), "1");
  EXPECT_EQ(call("fs_rename", R"({"fd":"C","fp":["r2.txt"],"td":"C","tp":["new","deep","r.txt"]})").data, "true");
  EXPECT_EQ(read_file(c / "new" / "deep" / "r.txt"), "1");
}

// A drive's root is never moved, as it is never deleted: not as the source
// ("." names it too) and not as the target that a folder would replace.
TEST_F(Backend, RenameNeverMovesADriveRoot) {
  write_file(c / "inside.txt", "i");
  fs::create_directories(c / "sub");
  struct Case {
    std::string args, want;
  } cases[] = {
      {R"({"fd":"C","fp":["."],"td":"D","tp":["moved"]})", "Refusing to rename a drive root"},
      {R"({"fd":"C","fp":[".","."],"td":"C","tp":["moved"]})", "Refusing to rename a drive root"},
      {R"({"fd":"C","fp":["sub"],"td":"D","tp":["."]})", "Refusing to rename a drive root"},
      {R"({"fd":"C","fp":[],"td":"D","tp":["moved"]})", "Invalid path"},
      {R"({"fd":"C","fp":["sub"],"td":"D","tp":[]})", "Invalid path"},
  };
  for (auto& t : cases) EXPECT_EQ(call("fs_rename", t.args).data, t.want) << t.args;
  EXPECT_EQ(read_file(c / "inside.txt"), "i");
  EXPECT_TRUE(fs::is_directory(c / "sub"));
  EXPECT_TRUE(fs::is_directory(d));
  EXPECT_FALSE(fs::exists(d / "moved"));
}

// Copies at the size where blocks through a part file begin, on sparse files.
TEST_F(Backend, CopyProgressAtTheLargeCopyBoundary) {
  struct Case {
    std::uint64_t size;
    std::vector<std::string> messages;
  } cases[] = {
      {0, {"0"}},
      {kLargeCopy - 1, {std::to_string(kLargeCopy - 1)}},
      {kLargeCopy, std::vector<std::string>(8, std::to_string(kCopyBlock))},
      {kLargeCopy + 1, [] {
         std::vector<std::string> m(8, std::to_string(kCopyBlock));
         m.push_back("1");
         return m;
       }()},
  };
  int op = 100;
  for (auto& t : cases) {
    fs::path src = c / "src.bin";
    { std::ofstream(src.string()); }
    fs::resize_file(src, t.size);
    struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    utimensat(AT_FDCWD, src.c_str(), times, 0);
    auto ch = page->new_channel();
    auto a = call("fs_copy", R"({"fd":"C","fp":["src.bin"],"td":"D","tp":["sub","dst.bin"],"op":)" + std::to_string(++op) +
                                 ",\"progress\":" + Harness::channel_arg(ch) + "}");
    ASSERT_EQ(a.data, "null") << t.size;
    EXPECT_EQ(page->channel_messages(ch), t.messages) << t.size;
    EXPECT_EQ(fs::file_size(d / "sub" / "dst.bin"), t.size);
    struct stat st;
    stat((d / "sub" / "dst.bin").c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
  }
  EXPECT_EQ(state->ops.size(), 0u);
  EXPECT_EQ(call("fs_copy", R"({"fd":"C","fp":[],"td":"D","tp":["x"],"op":1,"progress":"__channel:1"})").data, "Is a folder");
  EXPECT_EQ(call("fs_copy", R"({"fd":"C","fp":["src.bin"],"td":"D","tp":[],"op":1,"progress":"__channel:1"})").data, "Invalid path");
}

// A channel that sets the copy's cancel flag when its second message arrives.
class CancelOnSecond : public tramsel::platform::shell::Transport {
 public:
  std::shared_ptr<std::atomic<bool>> flag;
  std::vector<std::string> seen;
  void answer(std::uint64_t, Answer) override {}
  void channel_message(std::uint64_t, std::string json) override {
    seen.push_back(json);
    if (seen.size() == 2) flag->store(true);
  }
};

TEST_F(Backend, ACancelledLargeCopyLeavesNothingBehind) {
  fs::path src = c / "big.bin";
  { std::ofstream(src.string()); }
  fs::resize_file(src, kLargeCopy * 2);
  write_file(d / "dst.bin", "old target");
  auto sink = std::make_shared<CancelOnSecond>();
  sink->flag = state->ops.flag(9);
  tramsel::platform::shell::StreamChannel channel(sink, 1);
  auto a = fs_copy(*state, {"C", {"big.bin"}}, {"D", {"dst.bin"}}, 9, channel);
  EXPECT_EQ(a.data, "Cancelled");
  EXPECT_EQ(sink->seen.size(), 2u);
  EXPECT_EQ(read_file(d / "dst.bin"), "old target");
  for (auto& e : fs::directory_iterator(d)) EXPECT_EQ(e.path().filename().string().find(".lm-part-"), std::string::npos);

  // Set before the call: a large copy stops before reading, a small one runs.
  state->ops.flag(10)->store(true);
  EXPECT_EQ(fs_copy(*state, {"C", {"big.bin"}}, {"D", {"dst.bin"}}, 10, channel).data, "Cancelled");
  write_file(c / "small.txt", "s");
  state->ops.flag(11)->store(true);
  EXPECT_EQ(fs_copy(*state, {"C", {"small.txt"}}, {"D", {"small.txt"}}, 11, channel).data, "null");
  EXPECT_EQ(state->ops.size(), 0u);
}

// Within one file system the kernel copies the bytes; from another one (a
// memory file system) read and write take over. Both give the same target
// and the same progress messages, at sizes around the fallback's pieces and
// past the large-copy boundary.
TEST_F(Backend, CopiesTheSameBytesWhetherTheKernelCopiesOrNot) {
  char tmpl[] = "/dev/shm/penwick-test-XXXXXX";
  if (!mkdtemp(tmpl)) GTEST_SKIP() << "no memory file system";
  fs::path shm = tmpl;
  Environment env;
  env.events = page;
  AppState other(env, drive_table_source({{'C', c.string()}, {'D', d.string()}, {'M', shm.string()}}), data.string());
  std::mt19937_64 rng(7);
  for (std::uint64_t size : std::vector<std::uint64_t>{0, 1, 65535, 65536, 65537, 3 * 65536 + 5, kLargeCopy + 65537}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
      auto v = rng();
      std::memcpy(&bytes[i], &v, std::min<std::size_t>(8, size - i));
    }
    write_file(c / "src.bin", bytes);
    write_file(shm / "src.bin", bytes);
    std::vector<std::string> first;
    for (const char* from : {"C", "M"}) {
      auto sink = std::make_shared<Keeper>();
      auto a = fs_copy(other, {from, {"src.bin"}}, {"D", {"dst.bin"}}, 5, {sink, 1});
      ASSERT_EQ(a.data, "null") << from << " " << size;
      EXPECT_TRUE(read_file(d / "dst.bin") == bytes) << from << " " << size;
      if (first.empty()) first = sink->seen;
      EXPECT_EQ(sink->seen, first) << from << " " << size;
    }
    EXPECT_EQ(first.size(), size >= kLargeCopy ? 9u : 1u) << size;
  }
  for (auto& e : fs::directory_iterator(d)) EXPECT_EQ(e.path().filename().string().find(".lm-part-"), std::string::npos);
  fs::remove_all(shm);
}

TEST_F(Backend, CopiesOntoALinkReplaceTheFileItNames) {
  write_file(c / "s.txt", "fresh");
  write_file(d / "real.txt", "old");
  fs::create_symlink(d / "real.txt", c / "alias.txt");
  auto a = call("fs_copy", R"({"fd":"C","fp":["s.txt"],"td":"C","tp":["alias.txt"],"op":3,"progress":"__channel:1"})");
  EXPECT_EQ(a.data, "null");
  EXPECT_TRUE(fs::is_symlink(c / "alias.txt"));
  EXPECT_EQ(read_file(d / "real.txt"), "fresh");
  for (auto& e : fs::directory_iterator(d)) EXPECT_EQ(e.path().filename().string().find(".lm-part-"), std::string::npos);
}

TEST_F(Backend, DiskUsageCountsLinksAsFiles) {
  write_file(c / "t" / "a" / "one", "1");
  write_file(c / "t" / "a" / "two", "22");
  write_file(d / "huge", std::string(1000, 'h'));
  fs::create_symlink(d, c / "t" / "link");
  fs::create_directories(c / "empty");
  auto du = [&](std::vector<std::string> p, int op) { return call("fs_du", at_with("C", p, "\"op\":" + std::to_string(op))).data; };
  std::string link_size = std::to_string(fs::read_symlink(c / "t" / "link").string().size());
  EXPECT_EQ(du({"t"}, 1), "{\"size\":" + std::to_string(3 + std::stoul(link_size)) + ",\"files\":3,\"dirs\":1}");
  EXPECT_EQ(du({"t", "a", "two"}, 2), R"({"size":2,"files":1,"dirs":0})");
  EXPECT_EQ(du({"empty"}, 3), R"({"size":0,"files":0,"dirs":0})");
  state->ops.flag(4)->store(true);
  EXPECT_EQ(du({"t"}, 4), R"({"size":0,"files":0,"dirs":0})") << "cancelled: the totals so far";
  EXPECT_EQ(du({"nope"}, 5), "Not found");
}

TEST_F(Backend, HashesMatchPublishedDigests) {
  write_file(c / "empty", "");
  write_file(c / "abc", "abc");
  auto h = [&](const char* name) { return call("fs_hash", at_with("C", {name}, "\"op\":1")).data; };
  EXPECT_EQ(h("empty"),
            R"({"sha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855","sha1":"da39a3ee5e6b4b0d3255bfef95601890afd80709","size":0})");
  EXPECT_EQ(h("abc"),
            R"({"sha256":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad","sha1":"a9993e364706816aba3e25717850c26c9cd0d89d","size":3})");
  fs::create_directories(c / "folder");
  EXPECT_EQ(h("folder"), "Access denied");
  unsigned char bytes[] = {0x00, 0xAB, 0x0F};
  EXPECT_EQ(hex_lower(bytes, 3), "00ab0f");
  EXPECT_EQ(hex_lower(bytes, 0), "");
}

TEST_F(Backend, SpaceAndInfo) {
  auto space = parse_json(call("fs_space", at("C", {})).data);
  EXPECT_GT(space.find("total")->as_unsigned(), 0u);
  EXPECT_EQ(call("fs_space", at("C", {"nope"})).data, "Not found");
  auto info = parse_json(call("fs_info").data);
  EXPECT_EQ(info.find("drives")->as_array().size(), 2u);
  EXPECT_EQ(info.find("version")->as_string(), "1.17.1");
  EXPECT_FALSE(info.find("portable")->as_bool());
}

TEST_F(Backend, WatchedFolderAnnouncesChanges) {
  write_file(c / "w" / "a.txt", "1");
  write_file(c / "w" / "b.txt", "1");
  fs::create_directories(c / "w" / "sub");
  EXPECT_EQ(call("watch_set", R"({"files":[{"drive":"C","path":["w","a.txt"]},{"drive":"Q","path":["x"]},{"drive":"C","path":["w","new.txt"]}]})").data, "null");
  write_file(c / "w" / "b.txt", "2");          // not watched
  write_file(c / "w" / "sub" / "a.txt", "2");  // below the folder
  write_file(c / "w" / "a.txt.tmp", "3");
  fs::rename(c / "w" / "a.txt.tmp", c / "w" / "a.txt");
  ASSERT_TRUE(page->wait_events(1, std::chrono::seconds(5)));
  write_file(c / "w" / "new.txt", "n");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto has_new = [&] {
    for (auto& e : page->events())
      if (e.payload.find("new.txt") != std::string::npos) return true;
    return false;
  };
  while (!has_new() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (auto& e : page->events()) {
    EXPECT_EQ(e.name, "fs-changed");
    EXPECT_TRUE(e.payload == R"({"drive":"C","path":["w","a.txt"]})" || e.payload == R"({"drive":"C","path":["w","new.txt"]})") << e.payload;
  }
  EXPECT_TRUE(has_new());
  // The folder removed and made again (a save writes it back): the same list watches the new one.
  fs::remove_all(c / "w");
  write_file(c / "w" / "other.txt", "o");
  std::size_t seen = page->events().size();
  EXPECT_EQ(call("watch_set", R"({"files":[{"drive":"C","path":["w","a.txt"]},{"drive":"C","path":["w","new.txt"]}]})").data, "null");
  write_file(c / "w" / "a.txt", "5");
  ASSERT_TRUE(page->wait_events(seen + 1, std::chrono::seconds(5)));
  EXPECT_EQ(page->events().back().payload, R"({"drive":"C","path":["w","a.txt"]})");
  // An empty list: later changes say nothing.
  EXPECT_EQ(call("watch_set", R"({"files":[]})").data, "null");
  std::size_t before = page->events().size();
  write_file(c / "w" / "a.txt", "4");
  EXPECT_FALSE(page->wait_events(before + 1, std::chrono::milliseconds(200)));
}

}  // namespace
}  // namespace penwick::testing

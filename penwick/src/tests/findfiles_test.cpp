#include <sys/stat.h>
#include <cctype>
#include <cstring>
#include <map>
#include <unistd.h>

#include "base/crypto/crypto.h"
#include "penwick/src/findfiles/findfiles.h"
#include "penwick/src/tests/fixture.h"

namespace penwick::testing {
namespace {

TEST(FindNames, PatternsSplitLowerAndMatchWholeNames) {
  struct Case {
    const char* patterns;
    const char* name;
    bool match;
  } cases[] = {
      {"", "anything.bin", true},
      {" ,; ", "x", true},
      {"*.TS", "index.ts", true},
      {"*.TS", "INDEX.Ts", true},
      {"*.ts", "a.tsx", false},
      {"?.md", "a.md", true},
      {"?.md", "ab.md", false},
      {"*.md;*.txt, *.c\t*.h", "x.h", true},
      {"*.md;*.txt", "x.h", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*", "", true},
      {"ÄRGER.*", "ärger.txt", true},
      {"ΣΟΦΙΑ.txt", "σοφια.TXT", true},
      {"straße.*", "STRASSE.md", false},  // lower-casing maps no letter to two
      {"?.txt", "é.txt", true},          // one character, two bytes
  };
  for (const auto& c : cases) EXPECT_EQ(name_matches_any(parse_name_patterns(c.patterns), c.name), c.match) << c.patterns << " ~ " << c.name;
  EXPECT_EQ(parse_name_patterns("  ").size(), 1u);
  EXPECT_EQ(parse_name_patterns("a\u3000b").size(), 2u);  // ideographic space separates too
  EXPECT_TRUE(name_matches_any(parse_name_patterns("*.txt"), "bad\xff.txt"));  // invalid bytes become U+FFFD
}

TEST(FindContent, DecodingFollowsMarksThenUtf8ThenWindows1252) {
  struct Case {
    const char* name;
    std::string bytes, text;
  } cases[] = {
      {"plain UTF-8", "h\xc3\xa9", "h\xc3\xa9"},
      {"UTF-8 mark", "\xEF\xBB\xBFok", "ok"},
      {"mark with broken rest", "\xEF\xBB\xBF\xff", "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xBF"},
      {"UTF-16LE", std::string("\xFF\xFEh\0i\0", 6), "hi"},
      {"UTF-16BE", std::string("\xFE\xFF\0h\0i", 6), "hi"},
      {"UTF-16 pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"lone surrogate", std::string("\xFF\xFE\x00\xD8" "a\0", 6), "\xEF\xBF\xBD" "a"},
      {"odd last byte", std::string("\xFF\xFE" "a\0b", 5), "a\xEF\xBF\xBD"},
      {"windows-1252", "\x80\x81\xe9", "\xE2\x82\xAC\xC2\x81\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_text_bytes(c.bytes), c.text) << c.name;
}

TEST(FindContent, TheNeedleTestKeepsWhatThePageWouldMatch) {
  struct Case {
    const char* needle;
    const char* text;
    bool found;
  } cases[] = {
      {"Foo", "a FOO b", true},
      {"Foo", "fo o", false},
      {"ÄRGER", "großer ärger", true},
      {"σ", "xΣy", true},
      // The page compares characters upper-cased one by one: "ς" and "Σ" meet
      // there, though full lower-casing keeps "ς" apart from "σ".
      {"ς", "xΣy", true},
      {"ς", "ΟΔΟΣ", true},
      // No character outside ASCII matches an ASCII one there: not the Kelvin sign, the long s or the dotless i.
      {"k", "\u212A", false},
      {"s", "\u017F", false},
      {"I", "\u0131", false},
      {"k", "\u212A K", true},
      {"straße", "STRASSE", false},
      {"İ", "i\u0307", true},
      {"abc", "xxABCxx", true},
      {"ABC", "\xc3\xa9 abc", true},  // not ASCII text: the Unicode path
  };
  for (const auto& c : cases) EXPECT_EQ(Needle(c.needle).found_in(c.text), c.found) << c.needle << " in " << c.text;
  // Folding goes a block of 64 KiB at a time: a needle across a block's end, at the text's end, or cut off by it.
  for (std::size_t at : {65534u, 65535u, 65536u, 131070u, 200000u}) {
    EXPECT_TRUE(Needle("foo").found_in(std::string(at, 'x') + "FoO")) << at;
    EXPECT_TRUE(Needle("foo").found_in(std::string(at, 'x') + "fOo" + std::string(70000, 'y'))) << at;
    EXPECT_FALSE(Needle("foo").found_in(std::string(at, 'x') + "FO")) << at;
  }
}

TEST(FindContent, AsciiSearchIgnoresCaseAtEveryOffset) {
  struct Case {
    const char* needle;
    const char* text;
    bool found;
  } cases[] = {
      {"a", "xxA", true},
      {"@", "`", false},  // letters alone are folded: "@" and "`" differ by the same bit
      {"[x", "{X", false},
      {"_T", "_t", true},
      {"size_t", "SIZE_T", true},
      {"size_t", "size-t", false},
      {"ab", "a", false},
      {"abc", "abc", true},
      {"\xc3", "\xe3", false},  // bytes outside ASCII only match themselves
  };
  for (const auto& c : cases) EXPECT_EQ(AsciiNoCase(c.needle).in(c.text, std::strlen(c.text)), c.found) << c.needle << " in " << c.text;
  // Every offset around the 16- and 32-byte blocks, for needles shorter and longer than a block.
  for (std::string needle : {"q", "qz", "static_assert", "a_rather_long_needle_of_forty_bytes_xyzw"}) {
    AsciiNoCase f(needle);
    std::string upper = needle;
    for (char& ch : upper) ch = char(std::toupper((unsigned char)ch));
    for (std::size_t at = 0; at < 80; ++at) {
      std::string text(at, 'x');
      text += upper;
      for (std::size_t tail : {0u, 1u, 31u}) {
        std::string t = text + std::string(tail, 'y');
        EXPECT_TRUE(f.in(t.data(), t.size())) << needle << " at " << at << " tail " << tail;
        std::string cut = t.substr(0, at + needle.size() - 1);
        EXPECT_FALSE(f.in(cut.data(), cut.size())) << needle << " cut at " << at;
      }
    }
  }
}

TEST(FindContent, TheLinesThatMayHoldTheNeedleWithTheirNumbers) {
  struct Case {
    const char* needle;
    std::string text;
    std::vector<std::pair<std::uint64_t, std::string>> lines;
  } cases[] = {
      {"foo", "a foo\r\nbar\rFOO x\n\nfoo", {{1, "a foo"}, {3, "FOO x"}, {5, "foo"}}},
      {"foo", "\r\r\nfoo\r", {{3, "foo"}}},  // CR, CR LF and a last CR are one break each
      {"foo", "fo\no", {}},
      {"Ärger", "kein\nÄRGER hier", {{2, "ÄRGER hier"}}},
      {"x", "", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::uint64_t, std::string>> got;
    for (const auto& l : lines_holding(c.text, Needle(c.needle))) got.emplace_back(l.number, std::string(l.text));
    EXPECT_EQ(got, c.lines) << c.needle << " in " << c.text;
  }
}

TEST(FindContent, PlainMatchesAreThePageMatchersWithLinesAndUtf16Columns) {
  struct Case {
    const char* query;
    bool case_sensitive, whole_word;
    std::string text;
    // line, then its (column, length) pairs
    std::vector<std::vector<std::uint64_t>> lines;
  } cases[] = {
      {"size_t", false, false, "a size_t b SIZE_T\nx", {{1, 2, 6, 11, 6}}},
      {"size_t", true, false, "a size_t b SIZE_T\nSize_t size_t", {{1, 2, 6}, {2, 7, 6}}},
      // Word characters are letters and digits of any script and "_"; a break and the text's ends are none.
      {"size_t", false, true, "size_tx size_t _size_t size_t_\nsize_t\n1size_t", {{1, 8, 6}, {2, 0, 6}}},
      {"caf", false, true, "caf\u00e9 caf Caf\u00e9", {{1, 5, 3}}},
      {"cafe", false, true, "cafe\u0301 cafe", {{1, 6, 4}}},  // a combining accent is part of its word
      {"na", false, true, "na\u00efve \u4e2dna na\u0663 na\u2014", {{1, 14, 2}}},
      // A query that starts with a character that is no word character needs a word character before it.
      {"-x", false, true, "a-x b -x", {{1, 1, 2}}},
      {"aa", false, false, "aaaaa", {{1, 0, 2, 2, 2}}},  // left to right, not overlapping
      // Columns count UTF-16 code units: one for é, two for a character outside the basic plane.
      {"x", false, false, "\u00e9 x \U0001F600x", {{1, 2, 1, 6, 1}}},
      // A character outside ASCII never matches one inside it, even where its upper case would (long s, Kelvin sign).
      {"size_t", false, false, "\u017fize_t size_t", {{1, 7, 6}}},
      {"k", false, false, "\u212a k", {{1, 2, 1}}},
      // CR LF, a lone CR and LF are one break each.
      {"size_t", false, false, "x\r\ny\rSIZE_T\n\nsize_t\r", {{3, 0, 6}, {5, 0, 6}}},
      {"size_t", false, false, "no match\nhere", {}},
  };
  for (const auto& c : cases) {
    auto m = plain_matches(c.text, c.query, c.case_sensitive, c.whole_word, 1000);
    std::vector<std::vector<std::uint64_t>> got;
    std::uint64_t spans = 0;
    for (const auto& l : m.lines) {
      got.push_back({l.number});
      for (std::size_t k = l.from; k < l.to; ++k) got.back().push_back(m.spans[k]);
      spans += (l.to - l.from) / 2;
    }
    EXPECT_EQ(got, c.lines) << c.query << " in " << c.text;
    EXPECT_EQ(m.count, spans) << c.query << " in " << c.text;
  }
  // The text of a line is the line without its break.
  auto m = plain_matches("one\r\ntwo size_t\r\nthree", "size_t", false, false, 1000);
  ASSERT_EQ(m.lines.size(), 1u);
  EXPECT_EQ(m.lines[0].text, "two size_t");
  // Lines far apart, without CR (counted a block at a time) and with it.
  for (const char* br : {"\n", "\r\n", "\r"}) {
    std::string t;
    for (int i = 0; i < 9000; ++i) t += (i == 4321 || i == 8999 ? "x size_t" : "line") + std::string(br);
    auto far = plain_matches(t, "SIZE_T", false, false, 1000);
    ASSERT_EQ(far.lines.size(), 2u) << br;
    EXPECT_EQ(far.lines[0].number, 4322u) << br;
    EXPECT_EQ(far.lines[1].number, 9000u) << br;
    EXPECT_EQ(far.lines[1].text, "x size_t") << br;
  }
  // Past the listed matches they are only counted.
  auto many = plain_matches("size_t size_t\nsize_t\nsize_t", "size_t", false, false, 3);
  EXPECT_EQ(many.count, 4u);
  ASSERT_EQ(many.lines.size(), 2u);
  EXPECT_EQ(many.spans.size(), 6u);
  // What the page's matcher needs for itself: no query outside ASCII, none holding a break.
  EXPECT_TRUE(plain_matchable("size_t"));
  EXPECT_FALSE(plain_matchable("gr\u00f6\u00dfe"));
  EXPECT_FALSE(plain_matchable("a\nb"));
  EXPECT_FALSE(plain_matchable(""));
}

TEST(FindContent, TheRunsOfLinesAMatchCanReach) {
  // White space, "(", ")" and the letters of "assert" in both cases, as the page gives them for "assert\s*\(\)".
  const std::vector<std::uint32_t> spaced{9, 13, 32, 32, 40, 41, 65, 65, 69, 69, 82, 83, 84, 84, 97, 97, 101, 101, 114, 115, 116, 116};
  const std::vector<std::uint32_t> no_break{32, 32, 40, 41, 97, 97, 101, 101, 114, 115, 116, 116};
  struct Case {
    std::vector<std::uint32_t> reach;
    std::string text;
    std::vector<std::pair<std::uint64_t, std::string>> runs;
  } cases[] = {
      // Widened over blank lines to the first line a match cannot pass, on both sides.
      {spaced, "int a;\nx = 1;\n\n  assert\n\n \n(); y\nint b;\n", {{2, "x = 1;\n\n  assert\n\n \n(); y"}}},
      // Two needles whose runs meet are one run; a CR LF and a lone CR stay as they are.
      {spaced, "a;\r\nassert\r\n;b\rassert\r\nc;\nz;\ny;\nassert", {{1, "a;\r\nassert\r\n;b\rassert\r\nc;"}, {7, "y;\nassert"}}},
      // The needle on the line where a run stopped carries it further.
      {spaced, "assert\nASSERT x\n\n()\nq\n;", {{1, "assert\nASSERT x\n\n()\nq"}}},
      // Without a break within reach, only the lines holding the needle.
      {no_break, "a;\nassert\n\nassert ()\nb", {{2, "assert"}, {4, "assert ()"}}},
      // To the start and the end of the text when every line is within reach.
      {spaced, "\n  \nassert\n\t", {{1, "\n  \nassert\n\t"}}},
      {spaced, "nothing here", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::uint64_t, std::string>> got;
    for (const auto& r : runs_holding(c.text, Needle("assert"), CharReach(c.reach))) got.emplace_back(r.number, std::string(r.text));
    EXPECT_EQ(got, c.runs) << c.text;
  }
  // A character outside the basic plane is within reach when both its halves are.
  EXPECT_TRUE(CharReach({0xD800, 0xDFFF}).has(U'\U0001F600'));
  EXPECT_FALSE(CharReach({0xD83D, 0xD83D}).has(U'\U0001F600'));
  EXPECT_FALSE(CharReach({0, 0xFFFF}).has(char32_t(0x110000)));
}

class Find : public Backend {
 protected:
  // fs_find_candidates on C with the given members; the answer's JSON.
  JsonValue find(const std::vector<std::string>& path, const std::string& members, std::uint64_t* channel = nullptr) {
    auto ch = page->new_channel();
    if (channel) *channel = ch;
    std::string body = at_with("C", path, members + ",\"op\":" + std::to_string(++op) + ",\"progress\":" + Harness::channel_arg(ch));
    auto a = call("fs_find_candidates", body);
    EXPECT_EQ(a.kind, Answer::Kind::Json) << a.data;
    return parse_json(a.kind == Answer::Kind::Json ? a.data : "{}");
  }
  static std::string opts(const std::string& filters = "", const std::string& exclude = "", bool sub = true, bool gi = false,
                          const std::string& needle = "null") {
    return "\"filters\":" + json_string(filters) + ",\"exclude\":" + json_string(exclude) + ",\"subfolders\":" + (sub ? "true" : "false") +
           ",\"gitignore\":" + (gi ? "true" : "false") + ",\"needle\":" + needle;
  }
  static std::vector<std::string> names(const JsonValue& v) {
    std::vector<std::string> out;
    for (const auto& f : v.find("files")->as_array()) {
      std::string joined;
      for (const auto& s : f.as_array()) joined += (joined.empty() ? "" : "/") + std::string(s.as_string());
      out.push_back(joined);
    }
    return out;
  }
  static std::uint64_t count(const JsonValue& v, const char* key) { return *whole_number(*v.find(key)); }
  std::uint32_t op = 100;
};

TEST_F(Find, FiltersExcludesAndTheOrderOfTheAnswer) {
  for (const char* f : {"a.txt", "B.txt", "c.txt", "a/x", "a-b.txt", "sub/node_modules/m.txt", ".git/config", "node_modules/n.txt",
                        "deep/er/z.TXT", "skip.md"})
    write_file(c / "w" / f, "text");
  auto v = find({"w"}, opts("*.txt", "node_modules;.git"));
  EXPECT_EQ(names(v), (std::vector<std::string>{"w/a-b.txt", "w/a.txt", "w/B.txt", "w/c.txt", "w/deep/er/z.TXT"}));
  EXPECT_EQ(count(v, "scanned"), 5u);
  // Without filters every file counts; the folder "a" comes before "a-b.txt" and "a.txt".
  auto all = find({"w"}, opts("", " \t "));
  auto n = names(all);
  EXPECT_EQ(n.size(), 10u);
  auto at = [&](const char* name) { return std::find(n.begin(), n.end(), name) - n.begin(); };
  EXPECT_EQ(at("w/.git/config"), 0);
  EXPECT_LT(at("w/a/x"), at("w/a-b.txt"));
  EXPECT_LT(at("w/a-b.txt"), at("w/a.txt"));
  // Only the folder itself without subfolders; a root named like an excluded folder is still searched.
  EXPECT_EQ(names(find({"w"}, opts("*.md", "", false))), (std::vector<std::string>{"w/skip.md"}));
  EXPECT_EQ(names(find({"w", "node_modules"}, opts("", "node_modules"))), (std::vector<std::string>{"w/node_modules/n.txt"}));
  // The answer's keys, in order.
  auto text = call("fs_find_candidates", at_with("C", {"w"}, opts("*.md") + ",\"op\":9,\"progress\":" + Harness::channel_arg(page->new_channel()))).data;
  EXPECT_EQ(text, R"({"files":[["w","skip.md"]],"scanned":1,"skippedBinary":0,"skippedLarge":0,"unreadable":0,"truncated":false})");
}

TEST_F(Find, ContentTestsAtTheirBounds) {
  write_file(c / "p" / "limit.txt", std::string(8'388'608, 'a'));
  write_file(c / "p" / "over.txt", std::string(8'388'609, 'a'));
  write_file(c / "p" / "zero.bin", std::string(1, '\0'));
  write_file(c / "p" / "empty.txt", "");
  write_file(c / "p" / "late-zero.txt", std::string(9000, 'a') + std::string(1, '\0'));
  write_file(c / "p" / "utf16.txt", std::string("\xFF\xFE" "F\0O\0O\0", 8));
  write_file(c / "p" / "latin.txt", "caf\xe9 foo");
  write_file(c / "p" / "split.txt", "fo o");
  auto v = find({"p"}, opts());
  EXPECT_EQ(names(v), (std::vector<std::string>{"p/empty.txt", "p/late-zero.txt", "p/latin.txt", "p/limit.txt", "p/split.txt", "p/utf16.txt"}));
  EXPECT_EQ(count(v, "skippedLarge"), 1u);
  EXPECT_EQ(count(v, "skippedBinary"), 1u);
  EXPECT_EQ(count(v, "scanned"), 8u);
  auto needle = find({"p"}, opts("", "", true, false, "\"Foo\""));
  EXPECT_EQ(names(needle), (std::vector<std::string>{"p/latin.txt", "p/utf16.txt"}));
  EXPECT_EQ(count(needle, "scanned"), 8u);
}

TEST_F(Find, BlockwiseReadingFindsTheNeedleAnywhereAndKeepsTheTests) {
  struct Case {
    const char* name;
    std::string bytes;
    ProbeOutcome outcome;
  } cases[] = {
      {"across the first block's end", std::string(131072 - 3, 'x') + "NeEdLe", ProbeOutcome::Keep},
      {"across a later block's end", std::string(3 * 131072 - 1, 'x') + "needle" + std::string(10, 'y'), ProbeOutcome::Keep},
      {"at the very end", std::string(300000, 'x') + "needle", ProbeOutcome::Keep},
      {"cut off by the end", std::string(300000, 'x') + "needl", ProbeOutcome::NoMatch},
      {"a 0 byte early, after the needle", "needle" + std::string(8000, 'x') + std::string(1, '\0'), ProbeOutcome::Binary},
      {"a 0 byte past 8192 bytes", "needle" + std::string(8200, 'x') + std::string(1, '\0'), ProbeOutcome::Keep},
      {"UTF-16 with a mark", std::string("\xFF\xFE" "N\0E\0E\0D\0L\0E\0", 14), ProbeOutcome::Keep},
      {"8 MiB exactly", std::string(8388608 - 6, 'x') + "needle", ProbeOutcome::Keep},
      {"one byte over 8 MiB", std::string(8388609 - 6, 'x') + "needle", ProbeOutcome::Large},
  };
  Needle needle("needle");
  for (const auto& cs : cases) {
    write_file(c / "blocks" / "f.txt", cs.bytes);
    EXPECT_EQ(probe_file_content((c / "blocks" / "f.txt").string(), &needle), cs.outcome) << cs.name;
    // The whole text, when it is wanted, gives the same outcome.
    std::string_view kept;
    EXPECT_EQ(probe_file_content((c / "blocks" / "f.txt").string(), &needle, &kept), cs.outcome) << cs.name;
  }
}

TEST_F(Find, IgnoreFilesOnAndOff) {
  write_file(c / "repo" / ".gitignore", "ignored.txt\nbuild/\n");
  write_file(c / "repo" / ".git" / "HEAD", "ref: refs/heads/main\n");
  write_file(c / "repo" / "ignored.txt", "x");
  write_file(c / "repo" / "kept.txt", "x");
  write_file(c / "repo" / "build" / "out.txt", "x");
  write_file(c / "repo" / "sub" / "ignored.txt", "x");
  write_file(c / "repo" / "sub" / ".gitignore", "local.txt\n");
  write_file(c / "repo" / "sub" / "local.txt", "x");
  auto on = names(find({"repo"}, opts("*.txt", "", true, true)));
  EXPECT_EQ(on, (std::vector<std::string>{"repo/kept.txt"}));
  auto off = names(find({"repo"}, opts("*.txt")));
  EXPECT_EQ(off.size(), 5u);
  // Searching a subfolder: the .gitignore files above it are not read.
  EXPECT_EQ(names(find({"repo", "sub"}, opts("*.txt", "", true, true))), (std::vector<std::string>{"repo/sub/ignored.txt"}));
}

TEST_F(Find, ExactlyFiveThousandIsNotTruncated) {
  for (int i = 0; i < 5000; ++i) write_file(c / "many" / ("d" + std::to_string(i % 50)) / ("f" + std::to_string(i)), "");
  auto v = find({"many"}, opts());
  EXPECT_EQ(v.find("files")->as_array().size(), 5000u);
  EXPECT_FALSE(v.find("truncated")->as_bool());
  write_file(c / "many" / "one-more", "");
  auto w = find({"many"}, opts());
  EXPECT_EQ(w.find("files")->as_array().size(), 5000u);
  EXPECT_TRUE(w.find("truncated")->as_bool());
}

TEST_F(Find, KeptFilesGoToThePageInBatchesWithTheLinesToMatch) {
  write_file(c / "s" / "a.txt", "one\r\ntwo needle\rthree\nNEEDLE four\n");
  write_file(c / "s" / "b.txt", "none");
  write_file(c / "s" / "sub" / "c.txt", "needle");
  write_file(c / "s" / "bin.dat", std::string("needle\0", 7));
  for (int i = 0; i < 300; ++i) write_file(c / "s" / "many" / ("m" + std::to_string(i) + ".txt"), "a needle " + std::string(4000, 'x'));
  // Every kept file once, by its segments: its chunks as JSON.
  auto sent = [&](const std::string& needle, bool whole, JsonValue* answer = nullptr, const std::string& more = "") {
    auto found = page->new_channel();
    auto v = find({"s"}, opts("", "", true, false, needle) + ",\"wholeText\":" + (whole ? "true" : "false") + more + ",\"found\":" + Harness::channel_arg(found));
    if (answer) *answer = v;
    std::map<std::string, std::string> out;
    auto msgs = page->channel_messages(found);
    EXPECT_GT(msgs.size(), 1u) << "one message a batch, not one for all";
    EXPECT_LT(msgs.size(), 100u) << "not one message a file";
    for (const auto& m : msgs) {
      JsonValue batch = parse_json(m);
      for (const auto& f : batch.find("files")->as_array()) {
        std::string path;
        for (const auto& seg : f.find("path")->as_array()) path += "/" + std::string(seg.as_string());
        JsonWriter w;
        w.begin_array();
        for (const auto& ch : f.find("chunks")->as_array())
          w.begin_array().number(*whole_number(ch.as_array()[0])).string(ch.as_array()[1].as_string()).end_array();
        w.end_array();
        EXPECT_TRUE(out.emplace(path, w.take()).second) << path << " sent twice";
      }
    }
    return out;
  };
  JsonValue answer;
  auto lines = sent("\"needle\"", false, &answer);
  EXPECT_EQ(lines.size(), 302u);
  EXPECT_EQ(lines["/s/a.txt"], R"([[2,"two needle"],[4,"NEEDLE four"]])");
  EXPECT_EQ(lines["/s/sub/c.txt"], R"([[1,"needle"]])");
  EXPECT_EQ(lines["/s/many/m7.txt"], "[[1,\"a needle " + std::string(4000, 'x') + "\"]]");
  EXPECT_EQ(lines.count("/s/b.txt") + lines.count("/s/bin.dat"), 0u);
  EXPECT_TRUE(answer.find("streamed")->as_bool());
  EXPECT_EQ(answer.find("files")->as_array().size(), 302u);
  // A regular expression's files come whole: a match may span lines.
  auto whole = sent("\"needle\"", true);
  EXPECT_EQ(whole["/s/a.txt"], R"([[1,"one\r\ntwo needle\rthree\nNEEDLE four\n"]])");
  // One that may span lines but only over the characters within its reach: the runs of lines around the needle.
  auto runs = sent("\"needle\"", false, nullptr, R"(,"reach":[9,13,32,32,100,101,108,108,110,110,68,69,76,76,78,78,116,119])");
  EXPECT_EQ(runs["/s/a.txt"], R"([[1,"one\r\ntwo needle\rthree\nNEEDLE four\n"]])");
  EXPECT_EQ(runs["/s/sub/c.txt"], R"([[1,"needle"]])");
  // Without a needle every text file comes whole.
  auto all = sent("null", false);
  EXPECT_EQ(all.size(), 303u);
  EXPECT_EQ(all["/s/b.txt"], R"([[1,"none"]])");
  // Asked for a plain query's matches: each file's count and the lines of its first `listed` matches with their
  // columns and lengths; a file without a match is not sent.
  auto exact = [&](const std::string& needle, bool case_sensitive, std::uint32_t listed) {
    auto found = page->new_channel();
    find({"s"}, opts("", "", true, false, needle) + ",\"exact\":true,\"caseSensitive\":" + (case_sensitive ? "true" : "false") +
                    ",\"wholeWord\":false,\"listed\":" + std::to_string(listed) + ",\"found\":" + Harness::channel_arg(found));
    std::map<std::string, std::string> out;
    for (const auto& m : page->channel_messages(found)) {
      JsonValue batch = parse_json(m);
      for (const auto& f : batch.find("files")->as_array()) {
        std::string path;
        for (const auto& seg : f.find("path")->as_array()) path += "/" + std::string(seg.as_string());
        EXPECT_EQ(f.find("chunks"), nullptr);
        // The lines' texts, joined with line feeds in Base64, and per line its number, its count of matches and their columns and lengths.
        auto bytes = tramsel::base::crypto::base64_decode(f.find("text")->as_string());
        EXPECT_TRUE(bytes.has_value()) << path;
        std::string joined(bytes ? bytes->begin() : std::vector<std::uint8_t>::const_iterator{}, bytes ? bytes->end() : std::vector<std::uint8_t>::const_iterator{});
        std::vector<std::string> texts;
        for (std::size_t at = 0;;) {
          auto nl = joined.find('\n', at);
          texts.push_back(joined.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
          if (nl == std::string::npos) break;
          at = nl + 1;
        }
        const auto& at = f.find("at")->as_array();
        JsonWriter w;
        w.begin_array().number(*whole_number(*f.find("count")));
        std::size_t line = 0;
        for (std::size_t i = 0; i + 1 < at.size(); ++line) {
          const auto pairs = *whole_number(at[i + 1]);
          w.begin_array().number(*whole_number(at[i])).string(line < texts.size() ? texts[line] : "?");
          for (std::size_t k = 0; k < 2 * pairs; ++k) w.number(*whole_number(at[i + 2 + k]));
          w.end_array();
          i += 2 + 2 * pairs;
        }
        EXPECT_EQ(line, texts.size()) << path;
        out.emplace(path, w.end_array().take());
      }
    }
    return out;
  };
  auto counted = exact("\"needle\"", false, 1);
  EXPECT_EQ(counted.size(), 302u);
  EXPECT_EQ(counted["/s/a.txt"], R"([2,[2,"two needle",4,6]])");
  EXPECT_EQ(counted["/s/many/m7.txt"], "[1,[1,\"a needle " + std::string(4000, 'x') + "\",2,6]]");
  auto cased = exact("\"NEEDLE\"", true, 1000);
  EXPECT_EQ(cased.size(), 1u);
  EXPECT_EQ(cased["/s/a.txt"], R"([1,[4,"NEEDLE four",0,6]])");
  // A query that the back end does not match itself as the page does (one outside ASCII) still comes as lines.
  write_file(c / "s" / "u" / "d.txt", "x\nN\u00c9EDLE y");
  auto found = page->new_channel();
  find({"s", "u"}, opts("", "", true, false, "\"n\u00e9edle\"") + R"(,"exact":true,"caseSensitive":false,"wholeWord":false,"listed":1000,"found":)" +
                       Harness::channel_arg(found));
  auto msgs = page->channel_messages(found);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], "{\"files\":[{\"path\":[\"s\",\"u\",\"d.txt\"],\"chunks\":[[2,\"N\u00c9EDLE y\"]]}]}");
}

TEST_F(Find, ProgressEverySixtyFourNameMatches) {
  for (int i = 0; i < 64; ++i) write_file(c / "prog" / ("f" + std::to_string(i) + ".txt"), "");
  write_file(c / "prog" / "other.md", "");
  std::uint64_t ch = 0;
  find({"prog"}, opts("*.txt"), &ch);
  auto msgs = page->channel_messages(ch);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].substr(0, 14), R"({"scanned":64,)");
  fs::remove(c / "prog" / "f0.txt");
  find({"prog"}, opts("*.txt"), &ch);
  EXPECT_TRUE(page->channel_messages(ch).empty());
}

TEST_F(Find, LinksAreNotFollowedAndRootsMayBeMissingOrCancelled) {
  write_file(c / "target" / "inside.txt", "x");
  fs::create_directories(c / "l");
  fs::create_symlink(c / "target", c / "l" / "linked");
  fs::create_symlink(c / "target" / "inside.txt", c / "l" / "file-link.txt");
  auto v = find({"l"}, opts());
  EXPECT_TRUE(v.find("files")->as_array().empty());
  EXPECT_EQ(count(v, "scanned"), 0u);
  auto missing = find({"nope"}, opts());
  EXPECT_TRUE(missing.find("files")->as_array().empty());
  EXPECT_EQ(call("fs_find_candidates", "{\"drive\":\"Q\",\"path\":[]," + opts() + ",\"op\":1,\"progress\":" + Harness::channel_arg(1) + "}").data,
            "The system cannot find the drive specified (Q:).");
  EXPECT_EQ(call("fs_cancel", R"({"op":4242})").data, "null");
  auto body = at_with("C", {"target"}, opts() + ",\"op\":4242,\"progress\":" + Harness::channel_arg(page->new_channel()));
  EXPECT_TRUE(parse_json(call("fs_find_candidates", body).data).find("files")->as_array().empty());
  EXPECT_EQ(state->ops.size(), 0u);
}

class FolderSearch : public Backend {
 protected:
  std::vector<std::string> hits(const std::vector<std::string>& path, const std::string& pattern, const std::string& needle = "null",
                                std::uint64_t* channel = nullptr) {
    auto ch = page->new_channel();
    if (channel) *channel = ch;
    auto a = call("fs_search", at_with("C", path, "\"pattern\":" + json_string(pattern) + ",\"needle\":" + needle + ",\"op\":3,\"progress\":" +
                                                       Harness::channel_arg(ch)));
    EXPECT_EQ(a.kind, Answer::Kind::Json) << a.data;
    std::vector<std::string> out;
    JsonValue v = parse_json(a.kind == Answer::Kind::Json ? a.data : "[]");
    for (const auto& h : v.as_array()) {
      std::string joined;
      for (const auto& s : h.find("path")->as_array()) joined += "/" + std::string(s.as_string());
      out.push_back(joined + (h.find("isDir")->as_bool() ? "/" : ""));
    }
    return out;
  }
};

TEST_F(FolderSearch, VisitsFoldersDepthFirstWithHitsOfAFolderDescending) {
  for (const char* d : {"a", "b", "c"}) write_file(c / "s" / d / "x", "");
  std::uint64_t ch = 0;
  EXPECT_EQ(hits({"s"}, "", "null", &ch), (std::vector<std::string>{"/s/c/", "/s/b/", "/s/a/", "/s/a/x", "/s/b/x", "/s/c/x"}));
  auto progress = page->channel_messages(ch);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress[0], R"({"dir":["s"],"hits":0})");
}

TEST_F(FolderSearch, NeedlesReadFilesLinksAndTheirTargetsSize) {
  write_file(c / "n" / "match.txt" / "inner.txt", "the Needle is here");  // a folder named like a file
  write_file(c / "n" / "low.txt", "a needle");
  write_file(c / "n" / "none.txt", "nothing");
  write_file(c / "n" / "limit.txt", std::string(8'388'608 - 6, 'a') + "needle");
  write_file(c / "big" / "huge.dat", std::string(9 << 20, 'a') + "needle");
  fs::create_symlink(c / "big" / "huge.dat", c / "n" / "huge-link.txt");
  fs::create_symlink(c / "n" / "low.txt", c / "n" / "small-link.txt");
  fs::create_symlink(c / "big", c / "n" / "folder-link.txt");
  EXPECT_EQ(hits({"n"}, "*.txt", "\"NEEDLE\""),
            (std::vector<std::string>{"/n/small-link.txt", "/n/low.txt", "/n/match.txt/inner.txt"}));
  // Without a needle a link is a file hit and is never entered.
  auto names = hits({"n"}, "folder-link.txt");
  EXPECT_EQ(names, std::vector<std::string>{"/n/folder-link.txt"});
  EXPECT_EQ(call("fs_search", R"({"drive":"Q","path":[],"pattern":"","needle":null,"op":1,"progress":"__channel:1"})").data,
            "The system cannot find the drive specified (Q:).");
  EXPECT_TRUE(hits({"missing"}, "").empty());
}

}  // namespace
}  // namespace penwick::testing

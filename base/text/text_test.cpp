#include "base/text/text.h"

#include <gtest/gtest.h>

namespace text = tramsel::base::text;

TEST(Utf8, ValidityAndRepairTable) {
  struct Case {
    std::string in;
    bool valid;
    std::string repaired;
  } cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x8E\xB9", true, "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x8E\xB9"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong '/'
      {"\xE0\x80\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong, three bytes
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"a\xE2\x9C", false, "a\xEF\xBF\xBD"},  // cut short: one replacement for the prefix
      {"\xE2\x9Cz", false, "\xEF\xBF\xBDz"},
      {"\x80", false, "\xEF\xBF\xBD"},
      {"\xFF\xFE", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x8E", false, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::is_valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(text::to_valid_utf8(c.in), c.repaired) << c.in;
    EXPECT_TRUE(text::is_valid_utf8(text::to_valid_utf8(c.in)));
    // Within long ASCII runs, wherever it starts among them.
    for (std::size_t at = 0; at < 20; ++at) {
      std::string padded = std::string(at, 'a') + c.in + std::string(19, 'z');
      EXPECT_EQ(text::is_valid_utf8(padded), c.valid) << c.in << " after " << at;
    }
  }
}

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(text::ascii_lower("Hall-ROOM \xC3\x89"), "hall-room \xC3\x89");
  EXPECT_EQ(text::ascii_upper("c:\\x"), "C:\\X");
  EXPECT_TRUE(text::equals_ascii_nocase("Content-Type", "content-type"));
  EXPECT_FALSE(text::equals_ascii_nocase("abc", "abcd"));
  EXPECT_FALSE(text::equals_ascii_nocase("\xC3\x89", "\xC3\xA9"));
  EXPECT_EQ(text::trim_ascii(" \t\r\n x y \f\v"), "x y");
  EXPECT_EQ(text::trim_ascii("   "), "");
}

TEST(PercentDecoding, DecodesHexPairsAndKeepsEveryOtherPercent) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {{"d%61ta", "data"}, {"a%2Cb%2c", "a,b,"}, {"%C3%A9", "\xC3\xA9"}, {"%FF", "\xFF"},
               {"100%", "100%"}, {"%4", "%4"}, {"%zz%41", "%zzA"}, {"%%41", "%A"}, {"%00x", std::string("\0x", 2)}};
  for (const auto& c : cases) EXPECT_EQ(text::percent_decode(c.in), c.out) << c.in;
}

TEST(UnicodeSpace, TrimsEveryWhiteSpaceCharacterAndNothingElse) {
  EXPECT_EQ(text::trim_unicode_space("\xC2\xA0\t Hall\xE2\x80\x83\xE3\x80\x80\xE2\x80\xA8"), "Hall");
  EXPECT_EQ(text::trim_unicode_space(" a \xE2\x80\x8A b "), "a \xE2\x80\x8A b");
  EXPECT_EQ(text::trim_unicode_space("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // a zero-width space is no white space
  EXPECT_EQ(text::trim_unicode_space("\xC2\x85\xE1\x9A\x80"), "");
  EXPECT_EQ(text::trim_end_unicode_space("  x \xE2\x80\xAF"), "  x");
  EXPECT_EQ(text::trim_end_unicode_space("\xE2\x80"), "\xE2\x80");  // a cut character stays
}

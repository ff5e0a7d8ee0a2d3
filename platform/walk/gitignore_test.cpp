#include "platform/walk/gitignore.h"

#include <gtest/gtest.h>

namespace tramsel::platform::walk {
namespace {

TEST(Gitignore, GlobsFollowGitsPathRules) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"*.o", "a.o", true},
      {"*.o", "dir/a.o", false},  // "*" stops at "/"
      {"a?c", "abc", true},
      {"a?c", "a/c", false},
      {"[a-c]x", "bx", true},
      {"[!a-c]x", "bx", false},
      {"[^a-c]x", "dx", true},
      {"[]]x", "]x", true},
      {"[[:digit:]]*", "7up", true},
      {"[abc", "a", false},  // an unclosed class matches nothing
      {"\\*x", "*x", true},
      {"\\*x", "ax", false},
      {"**/foo", "foo", true},
      {"**/foo", "a/b/foo", true},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**", "a/x", true},
      {"a/**", "a/x/y", true},
      {"a/**", "a", false},
      {"a**b", "a/b", false},  // not a whole component: plain stars
      {"a**b", "axxb", true},
      {"*", "", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_matches(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
}

TEST(Gitignore, RulesDecideByTheLastMatchingLine) {
  IgnoreRules r = IgnoreRules::parse(
      "# a comment\n"
      "\n"
      "*.log\n"
      "!keep.log\n"
      "build/\n"
      "/root-only.txt\n"
      "docs/*.html\n"
      "\\#hash\n"
      "\\!bang\n"
      "trailing   \n"
      "escaped\\ \n"
      "Case.TXT\r\n"
      "deep/**/x\n");
  struct Case {
    const char* path;
    bool dir;
    Match m;
  } cases[] = {
      {"a.log", false, Match::Ignore},
      {"sub/b.log", false, Match::Ignore},  // no slash: any level
      {"sub/keep.log", false, Match::Whitelist},
      {"build", true, Match::Ignore},
      {"build", false, Match::None},  // a trailing slash wants a folder
      {"src/build", true, Match::Ignore},
      {"root-only.txt", false, Match::Ignore},
      {"sub/root-only.txt", false, Match::None},  // a leading slash anchors
      {"docs/a.html", false, Match::Ignore},
      {"docs/sub/a.html", false, Match::None},
      {"x/docs/a.html", false, Match::None},  // a middle slash anchors too
      {"#hash", false, Match::Ignore},
      {"!bang", false, Match::Ignore},
      {"trailing", false, Match::Ignore},
      {"escaped ", false, Match::Ignore},
      {"Case.TXT", false, Match::Ignore},
      {"case.txt", false, Match::None},  // names compare with case
      {"deep/a/b/x", false, Match::Ignore},
      {"other.txt", false, Match::None},
  };
  for (const auto& c : cases) EXPECT_EQ(r.match(c.path, c.dir), c.m) << c.path;
  EXPECT_TRUE(IgnoreRules::parse("# only\n\n/\n!\n").empty());
}

}  // namespace
}  // namespace tramsel::platform::walk

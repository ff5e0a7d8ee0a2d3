// Ignore files in the gitignore syntax (".gitignore", ".ignore", the repository's
// "info/exclude", the user's global excludes file): parsing, and the match of
// a path below the file's folder. Names compare byte for byte, so case matters.
//
//   IgnoreRules rules = IgnoreRules::parse("*.o\n!keep.o\nbuild/\n");
//   rules.match("src/a.o", false);   // Match::Ignore
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tramsel::platform::walk {

enum class Match { None, Ignore, Whitelist };

class IgnoreRules {
 public:
  static IgnoreRules parse(std::string_view text);
  // The rules of a file; empty rules when it cannot be read (or is over 4 MiB).
  static IgnoreRules read(const std::string& path);

  bool empty() const { return rules_.empty(); }
  std::size_t size() const { return rules_.size(); }
  // `rel`: the path below the rules' folder, "/"-separated, without a leading "/".
  // The last rule that matches decides.
  Match match(std::string_view rel, bool is_dir) const;

 private:
  struct Rule {
    enum class Kind : std::uint8_t { Literal, Suffix, Glob } kind = Kind::Glob;
    bool negated = false;
    bool dir_only = false;
    bool anchored = false;  // held a slash: matched against the whole path
    std::string pattern;    // a literal name, a suffix, or the glob
  };
  static std::optional<Rule> parse_line(std::string_view line);
  std::vector<Rule> rules_;
};

// Whether a gitignore glob matches a whole "/"-separated path: "*" and "?"
// stop at "/", "[...]" classes, "\" escapes, and "**" as a whole component
// for any number of folders ("a/**" needs at least one below "a").
bool glob_matches(std::string_view pattern, std::string_view path);

// The user's global excludes file: core.excludesFile from the git
// configuration ($XDG_CONFIG_HOME/git/config, then ~/.gitconfig, the later
// winning), else $XDG_CONFIG_HOME/git/ignore (~/.config/git/ignore). Empty
// when there is no home folder.
std::string global_excludes_path();

}  // namespace tramsel::platform::walk

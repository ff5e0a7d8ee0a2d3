// A parallel directory walk with ignore-file rules: several threads list
// folders and hand every entry (with its file type) to one callback, which
// answers whether the walk goes on. Symbolic links are reported, never
// followed; hidden names are walked like all others; ignore files of folders
// above the root are never read.
//
//   WalkOptions o;
//   o.threads = 8;
//   o.ignore_files = true;
//   walk("/src", o, [](const Entry& e) { if (e.type == FileType::File) use(e.path); return Next::Continue; });
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tramsel::platform::walk {

enum class FileType { File, Dir, Link, Other };
enum class Next { Continue, Quit };

struct Entry {
  std::string path;  // the root followed by the names below it, "/"-separated
  std::size_t name_at = 0;  // where the last component starts in `path`
  FileType type = FileType::Other;
  int depth = 0;  // 0 for the root
  int error = 0;  // errno when the entry could not be read (its listing failed); type then says nothing
  // The folder holding the entry, open while the callback runs for it, so
  // that the entry can be opened by its name alone; -1 when there is none
  // (the root, errors, and files of folders the walk could not keep open).
  int dir_fd = -1;

  std::string_view name() const { return std::string_view(path).substr(name_at); }
};

struct WalkOptions {
  std::size_t threads = 4;
  // 1: the root and its direct entries; none: no limit.
  std::optional<int> max_depth;
  // ".ignore" and ".gitignore" files, "info/exclude" of every repository
  // met, and the user's global excludes file, all switched together.
  bool ignore_files = false;
  // The global excludes file; empty: found from the git configuration.
  std::string global_excludes;
  // Entries (never the root) for which this answers false are not reported,
  // and folders among them are not entered. Called on the walking threads.
  std::function<bool(const Entry&)> filter;
  // Added to the walking threads' niceness (Linux): a walk beside a window
  // leaves the processor to the window's own threads when they want it.
  int nice = 0;
};

// Walks until every folder is done or the callback quits; the callback runs
// on up to `threads` threads at once. Returns when all of them have stopped.
void walk(const std::string& root, const WalkOptions& options, const std::function<Next(const Entry&)>& visit);

}  // namespace tramsel::platform::walk

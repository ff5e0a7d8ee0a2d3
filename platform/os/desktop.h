// The user's side of the freedesktop desktop: which MIME type the shared MIME
// database gives an extension and the user's own types in it, the default
// applications of mimeapps.list (written as `xdg-mime default` writes them),
// desktop entries, and the per-user program folder ~/.local/bin. Everything
// written lies in the user's own XDG folders.
//
//   auto types = MimeDatabase::load().types_of_extension("md");  // text/markdown
//   set_default_application(types.at(0).type, "penwick.desktop");
//
// Writers answer an empty text on success, else the system's error text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tramsel::platform::os {

// ---- shared MIME database -------------------------------------------------
// The folders of the database, the user's own ($XDG_DATA_HOME/mime) first,
// then those of $XDG_DATA_DIRS.
std::vector<std::string> mime_folders();

// The database as its folders hold it when loaded: the globs that name
// files by extension, the aliases and the subclasses.
class MimeDatabase {
 public:
  static MimeDatabase load();

  struct Glob {
    std::string type;
    int weight = 50;
  };
  // The types whose globs name files "*.<ext>" (`ext` in lower case), best
  // first as the desktop picks a type by name: a glob in the name's own case
  // first, then higher weight, then the earlier folder and line.
  std::vector<Glob> types_of_extension(const std::string& ext) const;
  // Whether a type is text: text/*, or a subclass of text/plain (aliases followed).
  bool is_text(const std::string& type) const;

 private:
  struct Hit {
    std::string glob;  // as written
    bool case_sensitive = false;
    int weight = 50;
    std::size_t order = 0;
    std::string type;
  };
  std::map<std::string, std::vector<Hit>, std::less<>> by_extension_;  // by lower-cased extension
  std::map<std::string, std::string, std::less<>> aliases_;
  std::multimap<std::string, std::string, std::less<>> parents_;
};

// One type of a package of the user's own database.
struct UserMimeType {
  std::string type;     // "text/x-example"
  std::string comment;  // its description
  std::string parent;   // the type it is a kind of ("text/plain"), or empty
  std::string glob;     // "*.ext"
  int weight = 50;      // 0..100; a higher weight wins over other globs for the name
};
// The types of the package $XDG_DATA_HOME/mime/packages/<package>.xml as
// this module writes it; none when there is no such file.
std::vector<UserMimeType> read_user_mime_package(const std::string& package);
std::string user_mime_package_path(const std::string& package);
// Writes the package whole (an empty list removes the file). The database
// sees it only after `refresh_user_mime_database`.
std::string write_user_mime_package(const std::string& package, const std::vector<UserMimeType>& types);
// Rebuilds the user's database from its packages (update-mime-database).
std::string refresh_user_mime_database();

// ---- default applications -------------------------------------------------
// $XDG_CONFIG_HOME/mimeapps.list, where the user's defaults are written.
std::optional<std::string> mimeapps_path();
// The user's own default for a type: the value of its line in the group
// [Default Applications] (desktop ids separated by ";"), from the first of
// the user's lists that has one: the desktop-specific lists of
// $XDG_CURRENT_DESKTOP, then mimeapps.list, in $XDG_CONFIG_HOME and then in
// $XDG_DATA_HOME/applications. None when no list names one.
std::optional<std::string> default_application(const std::string& type);
// Sets the type's line in the user's mimeapps.list to `value`, keeping every
// other line; a list that does not exist yet is made.
std::string set_default_application(const std::string& type, const std::string& value);
// Removes the type's line from the group [Default Applications] of mimeapps.list.
std::string clear_default_application(const std::string& type);

// ---- desktop entries ------------------------------------------------------
// Whether a text is a desktop id ("name.desktop", no folder part).
bool is_desktop_id(const std::string& id);
// The Name of the desktop entry with that id in the user's or the system's
// applications folders, or none.
std::optional<std::string> desktop_entry_name(const std::string& id);

struct DesktopEntry {
  std::string name;
  // The words of the Exec line: literal ones through desktop_exec_argument,
  // field codes such as "%f" as they are.
  std::vector<std::string> exec;
  std::vector<std::string> categories;
  std::vector<std::string> mime_types;
};
// $XDG_DATA_HOME/applications/<id>.
std::optional<std::string> user_desktop_entry_path(const std::string& id);
// The MIME types the user's own entry lists; none when it does not exist.
std::optional<std::vector<std::string>> user_desktop_entry_types(const std::string& id);
// Replaces the MimeType list of the user's own entry, keeping its other lines.
std::string set_user_desktop_entry_types(const std::string& id, const std::vector<std::string>& types);
std::string write_user_desktop_entry(const std::string& id, const DesktopEntry& entry);
std::string remove_user_desktop_entry(const std::string& id);
// One argument of an Exec line: quoted where the desktop entry rules ask for it.
std::string desktop_exec_argument(const std::string& arg);

// ---- the per-user program folder ------------------------------------------
// ~/.local/bin, which Debian's profile puts on PATH when it exists.
std::optional<std::string> user_bin_dir();

struct BinLink {
  enum class Outcome { Made, Present, Taken, Failed } outcome = Outcome::Failed;
  std::string path;   // the link
  std::string error;  // when Failed: what could not be done and why
};
// Makes ~/.local/bin/<name> a symbolic link to `target`. A link that already
// leads to `target` is left (Present); a dangling one, left by a program that
// moved, is replaced; a file or a live link to another program keeps its
// name (Taken).
BinLink link_in_user_bin(const std::string& name, const std::string& target);

}  // namespace tramsel::platform::os

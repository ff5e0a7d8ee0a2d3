#include "tonewright/app/store/patch_commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/text/text.h"
#include "tonewright/app/qelpatch/patch_text.h"
#include "tonewright/app/qelpatch/seq_members.h"
#include "tonewright/app/store/tree.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace text = tramsel::base::text;

namespace {

bool blank(std::string_view s) { return text::trim_unicode_space(s).empty(); }

// Given, and not blank once trimmed.
bool given(const std::optional<std::string>& s) { return s && !blank(*s); }

bool exists_any(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

void place_in(PatchFileRecord& r, const UserFolder& folder) {
  r.category = folder.relative;
  r.bank = "Users/" + folder.relative;
}

}  // namespace

Answer<std::string> save_patch(std::string_view name, std::string_view folder, std::string_view mood,
                               std::string params_json) {
  const UserFolder target = resolve_user_folder(blank(folder) ? std::string_view("My Patches") : folder);
  if (blank(name)) return Answer<std::string>::fail("a patch needs a name");
  const fs::path file = target.path / patch_file_name(name);
  PatchFileRecord r = patch_meta_defaults(std::string(name), std::move(params_json));
  place_in(r, target);
  r.mood = mood;
  r.author = "Tonewright";
  r.origin = "user";
  if (std::string e = write_patch_file(file, r); !e.empty()) return Answer<std::string>::fail(std::move(e));
  return answer(display_path(file));
}

Answer<std::string> load_qelpatch(std::string_view path) {
  CheckedPath checked = validate_patch_path(path, patches_dir());
  if (!checked) return Answer<std::string>::fail(std::move(checked.error));
  PatchFileRead read = read_patch_file(checked.path);
  if (!read) return Answer<std::string>::fail(std::move(read.error));
  return answer(sequence_record(read.record.params));
}

Answer<std::string> copy_patch(std::string_view path, std::optional<std::string> category,
                               std::optional<std::string> name) {
  CheckedPath checked = validate_patch_path(path, patches_dir());
  if (!checked) return Answer<std::string>::fail(std::move(checked.error));
  PatchFileRead read = read_patch_file(checked.path);
  if (!read) return Answer<std::string>::fail(std::move(read.error));
  PatchFileRecord& r = read.record;
  if (given(name)) r.name = text::trim_unicode_space(*name);
  const std::string folder_text = given(category) ? std::string(text::trim_unicode_space(*category)) : r.category;
  const UserFolder target = resolve_user_folder(folder_text);
  place_in(r, target);
  r.slot.reset();
  const std::string base = r.name;
  fs::path file = target.path / patch_file_name(base);
  for (std::uint64_t n = 2; exists_any(file); ++n) {
    r.name = base + " " + std::to_string(n);
    file = target.path / patch_file_name(r.name);
  }
  if (std::string e = write_patch_file(file, r); !e.empty()) return Answer<std::string>::fail(std::move(e));
  return answer(display_path(file));
}

Answer<std::string> move_patch(std::string_view path, std::optional<std::string> name,
                               std::optional<std::string> category) {
  CheckedPath checked = validate_patch_path(path, users_dir());
  if (!checked) return Answer<std::string>::fail(std::move(checked.error));
  const fs::path& from = checked.path;
  PatchFileRead read = read_patch_file(from);
  if (!read) return Answer<std::string>::fail(std::move(read.error));
  PatchFileRecord& r = read.record;
  if (given(name)) r.name = *name;
  fs::path folder;
  if (given(category)) {
    const UserFolder target = resolve_user_folder(text::trim_unicode_space(*category));
    place_in(r, target);
    folder = target.path;
  } else {
    folder = from.has_parent_path() ? from.parent_path() : users_dir();
  }
  const fs::path to = folder / patch_file_name(r.name);
  std::error_code ec;
  const fs::path resolved = fs::canonical(to, ec);
  if (!ec && resolved == from) {
    if (std::string e = write_patch_file(from, r); !e.empty()) return Answer<std::string>::fail(std::move(e));
    if (to.filename() != from.filename()) {
      fs::rename(from, to, ec);
      if (ec) return Answer<std::string>::fail(display_path(to) + ": " + ec.message());
    }
    return answer(display_path(to));
  }
  if (exists_any(to))
    return Answer<std::string>::fail("there is already a patch called \"" + r.name + "\" in that folder");
  if (std::string e = write_patch_file(to, r); !e.empty()) return Answer<std::string>::fail(std::move(e));
  (void)delete_file(from);
  return answer(display_path(to));
}

std::string delete_patch(std::string_view path) {
  CheckedPath checked = validate_patch_path(path, users_dir());
  if (!checked) return checked.error;
  return delete_file(checked.path);
}

}  // namespace tonewright

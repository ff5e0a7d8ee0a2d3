// The patch text file (".tonewright"): a few "key = value" lines and the
// patch document as one line of JSON. Every part of the library that reads
// or writes patches goes through these three functions; the writer thins the
// step sequence (steps and tracks that hold only defaults take no room).
//
//   PatchFileRecord r = patch_meta_defaults("Pad", params_json);
//   r.origin = "user";
//   if (auto e = write_patch_file(path, r); !e.empty()) report(e);
#pragma once

#include <filesystem>
#include <string>

#include "tonewright/app/patch/patch_file.h"

namespace tonewright {

// A new record: the name and parameter text as given, author "Tonewright",
// origin "tonewright", every other text empty, no optional field.
PatchFileRecord patch_meta_defaults(std::string name, std::string params);

struct PatchFileRead {
  PatchFileRecord record;
  std::string error;  // "<path>: <why>", empty on success
  explicit operator bool() const { return error.empty(); }
};
PatchFileRead read_patch_file(const std::filesystem::path& path);

// The file's text for a record whose parameter text is already prepared.
std::string patch_file_text(const PatchFileRecord& record);

// The parameter text as the writer stores it: the step sequence thinned and
// the document compact with sorted members; unchanged when it has no
// readable `seq` member.
std::string prepare_patch_params(const std::string& params);

// Creates missing parent folders and replaces the file through a temporary
// and a rename; empty, or the sentence of the step that failed.
std::string write_patch_file(const std::filesystem::path& path, const PatchFileRecord& record);

// Patch files larger than this are refused before they are read whole.
inline constexpr std::uintmax_t kMaxPatchFileBytes = 64u << 20;

}  // namespace tonewright

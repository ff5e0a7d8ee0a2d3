// The library requests of the panel's browser ("lib"): export a folder as a
// sealed library, what an export would hold, inspect a library file, plan
// and run its import into a library folder of Users, rename or delete a user
// folder, and a library folder's cover.
//
//   json::Value answer = library_request(store, R"({"op":"exportInfo","root":"Users","req":3})");
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"
#include "caverla/engine/src/bank/library.h"
#include "caverla/engine/src/store/store.h"

namespace caverla::bank {

// What the requests may read by path (a library file) and write (an
// exported library); an empty gate lets every path through.
struct PathGates {
  PathGate may_read, may_write;
};

// The request (its JSON text) and its answer: the operation's own members
// with "op", "ok" and "req", or "op", "ok" false, "error" and "req".
json::Value library_request(store::PresetStore& store, std::string_view request, const PathGates& gates = {});
// Operations that change nothing in the store, so the browser need not be sent again.
bool is_read_only_library_op(std::string_view op);

std::filesystem::path default_export_folder();
Result<std::filesystem::path> export_file_path(const std::optional<std::string>& destination, std::string_view name);
// The presets of the side's folder and the user impulse files they name.
Result<LibraryContents> collect_user_irs(const store::PresetStore& store, bool factory, std::string_view folder,
                                         std::string_view name);

struct ImportTarget {
  Preset preset;
  std::filesystem::path file;
};
struct ImportTargets {
  std::string folder;
  std::vector<ImportTarget> targets;
};
// The library folder under Users and every preset's place in it. A library
// whose name matches a user folder that is not this library's gets a folder
// of its own ("Name 2").
ImportTargets import_targets(const store::PresetStore& store, const LibraryContents& library);

}  // namespace caverla::bank

// The update check: fetch the small manifest "update.json" from the maker's
// site, compare versions and answer an `UpdateInfo`. It never fails: any
// trouble gives the answer with empty texts and `newer` false.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/os.h"

namespace penwick {

inline constexpr const char* kAppVersion = "1.17.1";
inline constexpr const char* kSiteUrl = "https://penwick.tramsel.app";
inline constexpr const char* kUpdateManifestUrl = "https://penwick.tramsel.app/update.json";
inline constexpr const char* kDownloadPageUrl = "https://penwick.tramsel.app/index.html#download";

struct UpdateInfo {
  std::string current = kAppVersion;
  std::string latest;
  bool newer = false;
  std::string url;
  std::string notes;
  std::string to_json() const;
};

std::vector<std::uint64_t> version_parts(const std::string& version);
// True when `latest` is a higher version than `current` (a `latest` of all zeros never is).
bool is_newer(const std::string& latest, const std::string& current);
// The answer for a manifest body; the failed-check answer when it cannot be read.
UpdateInfo update_from_manifest(const std::string& body);

using HttpGet = std::function<tramsel::platform::os::HttpResponse(const tramsel::platform::os::HttpRequest&)>;
UpdateInfo check_update(const std::string& manifest_url, const HttpGet& get = tramsel::platform::os::http_get);

}  // namespace penwick

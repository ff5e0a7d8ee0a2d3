// The panel page as the editor's web view is served it: the page's files,
// built into the library, looked up by exact name after the request path is
// percent-decoded; every answer may be read from any origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/assets/asset_table.h"
#include "platform/webview/webview.h"

namespace tonewright {

// The embedded panel page's files.
const tramsel::base::AssetTable& tonewright_panel_assets();

tramsel::platform::webview::Response serve_panel_asset(std::string_view request_path);
// The asset name a request path stands for ("/" and "" give "index.html").
std::string panel_asset_name(std::string_view request_path);
// "text/html; charset=utf-8" and the rest, by the name's extension.
std::string_view panel_content_type(std::string_view name);
// The length of "index.html" in the table, or none when it is missing.
std::optional<std::size_t> panel_index_length();

}  // namespace tonewright

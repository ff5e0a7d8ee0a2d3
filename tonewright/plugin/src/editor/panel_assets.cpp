#include "tonewright/plugin/src/editor/panel_assets.h"

#include "base/text/text.h"

// The generated table of the page's build output.
const tramsel::base::AssetTable& tonewright_panel_page_assets();

namespace tonewright {

namespace text = tramsel::base::text;

const tramsel::base::AssetTable& tonewright_panel_assets() { return tonewright_panel_page_assets(); }
using tramsel::platform::webview::Response;

namespace {
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string panel_asset_name(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string bytes;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && hex(path[i + 1]) >= 0 && hex(path[i + 2]) >= 0) {
      bytes.push_back(char(hex(path[i + 1]) * 16 + hex(path[i + 2])));
      i += 2;
    } else {
      bytes.push_back(path[i]);
    }
  }
  std::string name = text::to_valid_utf8(bytes);
  return name.empty() ? "index.html" : name;
}

std::string_view panel_content_type(std::string_view name) {
  std::size_t dot = name.rfind('.');
  std::string ext = text::ascii_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
  struct Row {
    const char* ext;
    const char* type;
  };
  static const Row rows[] = {
      {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"}, {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"}, {"json", "application/json"}, {"map", "application/json"},
      {"svg", "image/svg+xml"}, {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
      {"gif", "image/gif"}, {"webp", "image/webp"}, {"ico", "image/x-icon"}, {"woff", "font/woff"},
      {"woff2", "font/woff2"}, {"ttf", "font/ttf"}, {"otf", "font/otf"}, {"wav", "audio/wav"},
      {"mp3", "audio/mpeg"}, {"ogg", "audio/ogg"}, {"wasm", "application/wasm"},
      {"txt", "text/plain; charset=utf-8"},
  };
  for (const Row& r : rows)
    if (ext == r.ext) return r.type;
  return "application/octet-stream";
}

Response serve_panel_asset(std::string_view request_path) {
  std::string name = panel_asset_name(request_path);
  const auto& table = tonewright_panel_assets();
  // The table ignores a leading "/" and reads "" as the start page; names that
  // decode to those forms are not files of the page.
  if (name.front() != '/') {
    if (auto asset = table.find(name); asset && asset->path == name) {
      return Response{200, std::string(panel_content_type(name)), {{"Access-Control-Allow-Origin", "*"}},
                      tramsel::base::AssetTable::inflate(*asset)};
    }
  }
  return Response{404, "text/plain", {{"Access-Control-Allow-Origin", "*"}}, "not found"};
}

std::optional<std::size_t> panel_index_length() {
  auto asset = tonewright_panel_assets().find("index.html");
  if (!asset || asset->path != "index.html") return std::nullopt;
  return asset->size;
}

}  // namespace tonewright

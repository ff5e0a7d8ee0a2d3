// Embedded page assets: a read-only table of Brotli-compressed files, looked
// up by path, that the build generates for each page (tools/pages).
//
//   const auto& t = penwick_page_assets();
//   if (auto a = t.find("index.html")) serve(a->mime, t.inflate(*a));
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tramsel::base {

struct Asset {
  std::string_view path;  // relative, no leading slash: "index.html", "img/logo.svg"
  std::string_view mime;
  std::span<const std::uint8_t> brotli;
  std::size_t size;  // bytes after decompression
};

class AssetTable {
 public:
  struct Entry {
    const char* path;
    const char* mime;
    std::size_t offset;
    std::size_t compressed;
    std::size_t size;
  };

  AssetTable(const Entry* entries, std::size_t count, const unsigned char* blob);

  // Exact match on the path; a leading '/' is ignored and "" means "index.html".
  std::optional<Asset> find(std::string_view path) const;
  std::vector<std::string_view> paths() const;
  std::size_t size() const { return count_; }

  // Decompressed bytes of an asset of this table.
  static std::string inflate(const Asset& asset);

 private:
  Asset at(std::size_t i) const;
  const Entry* entries_;
  std::size_t count_;
  const unsigned char* blob_;
};

}  // namespace tramsel::base

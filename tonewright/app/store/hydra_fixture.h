// Hydra bank archives for tests, zipped by the Info-ZIP tool as real banks are.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace tonewright::testing {

// One ".patch" entry: four carried bytes, the category, the name ended by a
// zero byte, padding to byte 22, then the words little-endian.
inline std::string hydra_patch(std::uint8_t category, const std::string& name, const std::vector<std::int16_t>& words) {
  std::string d = {1, 2, 3, 4, static_cast<char>(category)};
  d += name;
  d += '\0';
  if (d.size() < 22) d.resize(22, '\0');
  for (std::int16_t w : words) {
    d += static_cast<char>(static_cast<std::uint16_t>(w) & 0xff);
    d += static_cast<char>(static_cast<std::uint16_t>(w) >> 8);
  }
  return d;
}

// Zips the entries (name, bytes) into `archive`; true when the tool succeeded.
inline bool make_hydra(const std::filesystem::path& archive, const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::filesystem::path work = archive.parent_path() / (".zip-" + archive.filename().string());
  std::filesystem::create_directories(work);
  std::string cmd = "cd '" + work.string() + "' && zip -q -X '" + std::filesystem::absolute(archive).string() + "'";
  for (const auto& [name, bytes] : entries) {
    std::ofstream(work / name, std::ios::binary) << bytes;
    cmd += " '" + name + "'";
  }
  const bool ok = std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
  std::filesystem::remove_all(work);
  return ok;
}

}  // namespace tonewright::testing

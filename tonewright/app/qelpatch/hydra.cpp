#include "tonewright/app/qelpatch/hydra.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

#include "base/json/reader.h"
#include "base/json/writer.h"
#include "base/text/text.h"
#include "tonewright/app/qelpatch/patch_text.h"
#include "tonewright/app/store/foreign_banks.h"
#include "tonewright/app/store/tree.h"
#include "tonewright/engine/src/bankarchive/bank_archive.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace json = tramsel::base::json;

namespace {

bool number_char(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; }

std::optional<std::uint64_t> parse_word(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<float> parse_float(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  float v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string display(const fs::path& p) { return tramsel::base::text::to_valid_utf8(p.string()); }

std::string stem_text(const fs::path& archive) {
  std::string s = tramsel::base::text::to_valid_utf8(archive.stem().string());
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

}  // namespace

std::optional<std::string> map_entry_value(std::string_view piece, std::string_view key) {
  const std::string quoted = "\"" + std::string(key) + "\"";
  const std::size_t at = piece.find(quoted);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t colon = piece.find(':', at + quoted.size());
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view rest = piece.substr(colon + 1);
  const std::string_view trimmed = tramsel::base::text::trim_unicode_space(rest);
  if (trimmed.empty()) return std::string();
  std::string_view v = rest.substr(static_cast<std::size_t>(trimmed.data() - rest.data()));
  if (v.front() == '"') {
    const std::size_t close = v.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(v.substr(1, close - 1));
  }
  std::size_t n = 0;
  while (n < v.size() && number_char(v[n])) ++n;
  return std::string(v.substr(0, n));
}

std::vector<HydraMapEntry> read_hydra_map(const fs::path& banks_dir) {
  std::vector<HydraMapEntry> out;
  std::ifstream in(banks_dir / "hydra_map.json", std::ios::binary);
  if (!in) return out;
  // The map is a small hand-made file; anything past this is no map of ours.
  std::string text;
  text.assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad() || !tramsel::base::text::is_valid_utf8(text)) return out;
  std::size_t at = text.find('{');
  while (at != std::string::npos) {
    const std::size_t next = text.find('{', at + 1);
    const std::string_view piece = std::string_view(text).substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    at = next;
    auto w = map_entry_value(piece, "word");
    auto p = map_entry_value(piece, "param");
    if (!w || !p) continue;
    auto word = parse_word(*w);
    if (!word) continue;
    HydraMapEntry e;
    e.word = *word;
    e.param = *p;
    if (auto s = map_entry_value(piece, "scale"))
      if (auto f = parse_float(*s)) e.scale = *f;
    if (auto o = map_entry_value(piece, "offset"))
      if (auto f = parse_float(*o)) e.offset = *f;
    out.push_back(std::move(e));
  }
  return out;
}

bool substitute_member(json::Value& doc, std::string_view path, float v) {
  if (!std::isfinite(v)) return false;
  json::Value* at = &doc;
  while (true) {
    const std::size_t dot = path.find('.');
    const std::string_view key = path.substr(0, dot);
    json::Value* next = nullptr;
    if (at->is_object()) {
      next = at->find(key);
    } else if (at->is_array()) {
      std::size_t i = 0;
      auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), i);
      if (ec == std::errc() && end == key.data() + key.size() && !key.empty() && i < at->as_array().size())
        next = &at->as_array()[i];
    }
    if (!next) return false;
    at = next;
    if (dot == std::string_view::npos) break;
    path.remove_prefix(dot + 1);
  }
  switch (at->kind()) {
    case json::Kind::Unsigned:
    case json::Kind::Signed: {
      const double r = std::round(static_cast<double>(v));
      if (std::fabs(r) >= 9.0e18) return false;
      *at = json::Value(static_cast<long long>(r));
      return true;
    }
    case json::Kind::Float:
      *at = json::Value(std::round(static_cast<double>(v) * 10000.0) / 10000.0);
      return true;
    default: return false;
  }
}

std::string hydra_patch_file_name(std::uint64_t slot, std::string_view name) {
  std::string number = std::to_string(slot);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  std::string safe;
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-';
    // One "_" for a character of several bytes.
    std::size_t len = 1;
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    safe += keep ? static_cast<char>(c) : '_';
    i += std::min(len, name.size() - i);
  }
  return number + "_" + std::string(tramsel::base::text::trim_unicode_space(safe)) + ".tonewright";
}

HydraImport import_hydra_banks(const fs::path& banks_dir, const fs::path& converted_root, std::string_view default_params) {
  const std::vector<HydraMapEntry> map = read_hydra_map(banks_dir);
  HydraArchives archives = hydra_archives_in(banks_dir);
  if (!archives.error.empty()) return {std::nullopt, display(banks_dir) + ": " + archives.error};
  if (archives.paths.empty()) return {std::nullopt, "no .hydra banks in " + display(banks_dir)};
  if (map.empty())
    return {std::nullopt, display(archives.paths.front()) +
                              ": the Hydra format is not mapped yet (no hydra_map.json next to the banks), so every "
                              "converted patch would be an empty default. Nothing was written. See "
                              "engine/ref/patch_mapping.md: the byte-to-parameter map is blocked on the full NRPN table."};
  // Members are edited in the parsed document, so an edit can never land in
  // a string or break the text.
  auto defaults = json::parse(default_params);
  if (!defaults) return {std::nullopt, "defaultParams: " + defaults.error().text()};

  BuildReport report;
  report.outDir = display(converted_root);
  for (const fs::path& archive : archives.paths) {
    const bool has_stem = !archive.stem().empty();
    const std::string display_name = has_stem ? stem_text(archive) : std::string();
    // Through the folder-name rule, so "...hydra" stays inside the tree.
    const fs::path out = converted_root / (has_stem ? safe_name(display_name) : std::string("bank"));
    auto entries = import_patch_bank_archive(archive.string());
    if (!entries) return {std::nullopt, display(archive) + ": " + entries.error.message()};
    std::uint64_t written = 0, last_mapped = 0;
    for (std::size_t slot = 0; slot < entries.value->size(); ++slot) {
      const BankPatchData& e = (*entries.value)[slot];
      const std::vector<std::uint16_t> words = patch_entry_words(e.data);
      if (words.empty()) {
        report.errors.push_back(display_name + " / " + e.name + ": body too short");
        continue;
      }
      json::Value doc = *defaults;
      std::uint64_t k = 0;
      for (const HydraMapEntry& m : map) {
        if (m.word >= words.size()) continue;
        const float v = static_cast<float>(static_cast<std::int16_t>(words[m.word])) * m.scale + m.offset;
        if (substitute_member(doc, m.param, v)) ++k;
      }
      PatchFileRecord r = patch_meta_defaults(e.name, json::write_compact(doc));
      r.category = std::string(hydra_category_name(e.data[4]));
      r.designer = designer_initials(e.name);
      r.author = display_name;
      r.origin = "hydra";
      r.bank = display_name;
      r.slot = slot;
      r.categoryCode = e.data[4];
      r.words = words;
      if (std::string err = write_patch_file(out / hydra_patch_file_name(slot, e.name), r); !err.empty()) {
        report.errors.push_back(std::move(err));
      } else {
        ++written;
        last_mapped = k;
      }
    }
    ++report.banks;
    report.written += written;
    report.mappedPerPatch = std::max(report.mappedPerPatch, last_mapped);
  }
  return {std::move(report), {}};
}

HydraImport import_hydra(std::string_view default_params) {
  auto dir = find_patch_banks_dir();
  if (!dir) return {std::nullopt, "no .hydra banks found (Info/patches is only present in the project folder)"};
  return import_hydra_banks(*dir, converted_dir(), default_params);
}

}  // namespace tonewright

#include "tonewright/engine/src/bankarchive/bank_archive.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "base/text/text.h"

namespace tonewright {
namespace {

// No entry of a patch bank comes near this; a crafted size claim must not
// make us allocate or read without end.
constexpr std::uint64_t kMaxEntryBytes = 16u << 20;
// Nor does a whole bank: a small archive of highly compressed entries must
// not expand into gigabytes, or take hours to walk.
constexpr std::uint64_t kMaxArchiveBytes = 64u << 20;
constexpr zip_int64_t kMaxEntries = 16384;

using Error = PatchArchiveError;

Error io_error(std::string text) { return {Error::Kind::Io, std::move(text), 0}; }
Error zip_error_text(std::string text) { return {Error::Kind::Zip, std::move(text), 0}; }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

struct Entry {
  std::string name;
  std::vector<std::uint8_t> data;
};

// Opens the archive; on failure the error to return.
std::unique_ptr<zip_t, ZipCloser> open_archive(const std::string& path, Error& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = io_error(std::strerror(errno));
    return nullptr;
  }
  std::fclose(f);
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    error = zip_error_text(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return nullptr;
  }
  return std::unique_ptr<zip_t, ZipCloser>(z);
}

// Reads one entry whole; `budget` is what the archive may still expand to.
bool read_entry(zip_t* z, zip_uint64_t index, std::vector<std::uint8_t>& out, std::uint64_t& budget, Error& error) {
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(z, index, 0));
  if (!file) {
    error = io_error(zip_strerror(z));
    return false;
  }
  out.clear();
  std::uint8_t chunk[65536];
  for (;;) {
    zip_int64_t got = zip_fread(file.get(), chunk, sizeof chunk);
    if (got < 0) {
      error = io_error(zip_file_strerror(file.get()));
      return false;
    }
    if (got == 0) break;
    if (out.size() + static_cast<std::uint64_t>(got) > kMaxEntryBytes) {
      error = io_error("an archive entry is larger than 16 MiB");
      return false;
    }
    if (static_cast<std::uint64_t>(got) > budget) {
      error = io_error("the archive expands to more than 64 MiB");
      return false;
    }
    budget -= static_cast<std::uint64_t>(got);
    out.insert(out.end(), chunk, chunk + got);
  }
  return true;
}

// Walks the entries; `wanted` says whether an entry's contents are read.
template <typename Wanted, typename Visit>
bool walk(const std::string& path, Error& error, Wanted wanted, Visit visit) {
  auto archive = open_archive(path, error);
  if (!archive) return false;
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count > kMaxEntries) {
    error = zip_error_text("the archive holds more than " + std::to_string(kMaxEntries) + " entries");
    return false;
  }
  std::uint64_t budget = kMaxArchiveBytes;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      error = zip_error_text(zip_strerror(archive.get()));
      return false;
    }
    std::string name = st.name;
    if (!wanted(name)) continue;
    std::vector<std::uint8_t> data;
    if (!read_entry(archive.get(), static_cast<zip_uint64_t>(i), data, budget, error)) return false;
    visit(std::move(name), std::move(data));
  }
  return true;
}

void sort_by_name(std::vector<Entry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

std::optional<std::uint32_t> parse_id(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::string PatchArchiveError::message() const {
  switch (kind) {
    case Kind::Io:
      return "I/O error: " + text;
    case Kind::Zip:
      return "zip error: " + text;
    case Kind::TooShort:
      return "patch too short: " + std::to_string(number) + " bytes";
    case Kind::NameLength:
      return "patch name length " + std::to_string(number) + " out of range";
  }
  return text;
}

ArchiveResult<ParsedPatchEntry> parse_patch_entry(const std::vector<std::uint8_t>& data) {
  if (data.size() <= 5) return {std::nullopt, {Error::Kind::TooShort, {}, data.size()}};
  auto zero = std::find(data.begin() + 5, data.end(), std::uint8_t{0});
  if (zero == data.end()) return {std::nullopt, {Error::Kind::NameLength, {}, 0}};
  ParsedPatchEntry p;
  p.name = tramsel::base::text::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data.data() + 5),
                                       static_cast<std::size_t>(zero - (data.begin() + 5))));
  p.category = data[4];
  return {p, {}};
}

std::optional<std::string> xml_attribute_value(std::string_view line, std::string_view attribute) {
  std::string key = std::string(attribute) + "=\"";
  std::size_t at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t start = at + key.size();
  std::size_t end = line.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view raw = line.substr(start, end - start);
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    bool replaced = false;
    if (raw[i] == '&') {
      for (const auto& [entity, ch] : kEntities) {
        if (raw.substr(i, entity.size()) == entity) {
          out.push_back(ch);
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(raw[i++]);
  }
  return out;
}

std::vector<PatchListEntry> parse_patch_list(std::string_view bytes) {
  std::string text = tramsel::base::text::to_valid_utf8(bytes);
  std::vector<PatchListEntry> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
    if (nl != std::string::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find("<patch") != std::string_view::npos) {
      if (auto name = xml_attribute_value(line, "name")) {
        std::uint32_t id = 0;
        if (auto raw = xml_attribute_value(line, "id")) id = parse_id(*raw).value_or(0);
        out.push_back({std::move(*name), id});
      }
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

ArchiveResult<std::vector<BankPatchData>> import_patch_bank_archive(const std::string& path) {
  Error error;
  std::vector<Entry> entries;
  bool ok = walk(
      path, error, [](const std::string& name) { return ends_with(name, ".patch"); },
      [&](std::string name, std::vector<std::uint8_t> data) {
        entries.push_back({std::move(name), std::move(data)});
      });
  if (!ok) return {std::nullopt, error};
  sort_by_name(entries);
  std::vector<BankPatchData> out;
  for (Entry& e : entries) {
    auto parsed = parse_patch_entry(e.data);
    if (!parsed) return {std::nullopt, parsed.error};
    out.push_back({parsed.value->name.empty() ? e.name : parsed.value->name, std::move(e.data)});
  }
  return {std::move(out), {}};
}

ArchiveResult<std::vector<BankPatchListing>> list_patch_bank_archive(const std::string& path) {
  Error error;
  std::vector<Entry> entries;
  std::unordered_map<std::uint32_t, std::string> names;  // the list's id to name; the last line wins
  bool ok = walk(
      path, error, [](const std::string&) { return true; },
      [&](std::string name, std::vector<std::uint8_t> data) {
        if (name == "list.xml") {
          std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
          for (PatchListEntry& p : parse_patch_list(text)) names[p.id] = std::move(p.name);
        } else if (ends_with(name, ".patch")) {
          entries.push_back({std::move(name), std::move(data)});
        }
      });
  if (!ok) return {std::nullopt, error};
  sort_by_name(entries);
  std::vector<BankPatchListing> out;
  for (std::size_t slot = 0; slot < entries.size(); ++slot) {
    const Entry& e = entries[slot];
    auto parsed = parse_patch_entry(e.data);
    if (!parsed) return {std::nullopt, parsed.error};
    std::string display;
    auto listed = slot <= 0xFFFFFFFFu ? names.find(static_cast<std::uint32_t>(slot)) : names.end();
    if (listed != names.end()) {
      display = listed->second.empty() ? e.name : listed->second;
    } else {
      display = parsed.value->name.empty() ? e.name : parsed.value->name;
    }
    out.push_back({std::move(display), e.data[4]});
  }
  return {std::move(out), {}};
}

std::vector<std::uint16_t> patch_entry_words(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint16_t> words;
  if (data.size() < 24) return words;
  std::size_t k = std::min<std::size_t>((data.size() - 22) / 2, 1382);
  words.reserve(k);
  for (std::size_t i = 0; i < k; ++i) {
    words.push_back(static_cast<std::uint16_t>(data[22 + 2 * i] | (data[23 + 2 * i] << 8)));
  }
  return words;
}

std::string patch_name_code(std::string_view name) {
  std::string_view first = name.substr(0, name.find(' '));
  if (first.size() < 2 || first.size() > 3) return {};
  for (char c : first) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return {};
  }
  return std::string(first);
}

}  // namespace tonewright

#include "tonewright/app/qelpatch/patch_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>

#include "base/files/files.h"
#include "base/json/json.h"
#include "base/text/text.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/qelpatch/seq_members.h"
#include "tonewright/app/store/tree.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace json = tramsel::base::json;
namespace text = tramsel::base::text;

namespace {

constexpr std::string_view kComment = "# Tonewright patch \xE2\x80\x94 do not edit the `params` line by hand.";
constexpr std::string_view kFormat = "tonewright-patch";

// A decimal number with one optional "+", digits only, at most `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view s, std::uint64_t max) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<std::vector<std::uint16_t>> parse_words(std::string_view s) {
  std::vector<std::uint16_t> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find(',', start);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view piece = s.substr(start, end - start);
    if (!piece.empty()) {
      auto w = parse_unsigned(piece, 0xFFFF);
      if (!w) return std::nullopt;
      out.push_back(static_cast<std::uint16_t>(*w));
    }
    start = end + 1;
  }
  return out;
}

// A text as a quoted literal for a message: backslashes before quotes and
// backslashes, escapes for control characters.
std::string quoted_literal(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

// The whole file, refused when it is too large for a patch or not UTF-8.
std::optional<std::string> read_text(const fs::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  struct stat st;
  if (!in || ::stat(path.c_str(), &st) != 0) {
    error = system_error_text(display_path(path), errno ? errno : ENOENT);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    error = system_error_text(display_path(path), EISDIR);
    return std::nullopt;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxPatchFileBytes) {
    error = display_path(path) + ": the file is too large to be a patch";
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    error = system_error_text(display_path(path), EIO);
    return std::nullopt;
  }
  if (!text::is_valid_utf8(bytes)) {
    error = display_path(path) + ": stream did not contain valid UTF-8";
    return std::nullopt;
  }
  return bytes;
}

void line(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += " = ";
  out += one_line(value);
  out += '\n';
}

}  // namespace

PatchFileRecord patch_meta_defaults(std::string name, std::string params) {
  PatchFileRecord r;
  r.name = std::move(name);
  r.params = std::move(params);
  r.author = "Tonewright";
  r.origin = "tonewright";
  return r;
}

PatchFileRead read_patch_file(const fs::path& path) {
  PatchFileRead out;
  std::optional<std::string> content = read_text(path, out.error);
  if (!content) return out;
  PatchFileRecord& r = out.record;
  r.origin = "tonewright";
  std::string format;
  std::uint32_t version = 0;
  std::string_view all = *content;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view ln = all.substr(start, end - start);
    start = end + 1;
    if (!ln.empty() && ln.back() == '\r') ln.remove_suffix(1);
    ln = text::trim_unicode_space(ln);
    if (ln.empty() || ln.front() == '#') continue;
    const std::size_t eq = ln.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = text::trim_unicode_space(ln.substr(0, eq));
    const std::string_view value = text::trim_unicode_space(ln.substr(eq + 1));
    if (key == "name") r.name = value;
    else if (key == "category") r.category = value;
    else if (key == "mood") r.mood = value;
    else if (key == "designer") r.designer = value;
    else if (key == "author") r.author = value;
    else if (key == "origin") r.origin = value;
    else if (key == "bank") r.bank = value;
    else if (key == "params") r.params = value;
    else if (key == "format") format = value;
    else if (key == "version") version = static_cast<std::uint32_t>(parse_unsigned(value, 0xFFFFFFFFu).value_or(0));
    else if (key == "slot") r.slot = parse_unsigned(value, std::numeric_limits<std::uint64_t>::max());
    else if (key == "categoryCode") {
      auto code = parse_unsigned(value, 255);
      r.categoryCode = code ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*code)) : std::nullopt;
    } else if (key == "words") r.words = parse_words(value);
  }
  const std::string shown = display_path(path);
  if (format != kFormat) out.error = shown + ": not a Tonewright patch (format: " + quoted_literal(format) + ")";
  else if (version != 1) out.error = shown + ": unsupported patch version " + std::to_string(version);
  else if (text::trim_unicode_space(r.params).empty()) out.error = shown + ": the patch has no parameter block";
  return out;
}

std::string patch_file_text(const PatchFileRecord& r) {
  std::string out;
  out.reserve(r.params.size() + 256);
  out += kComment;
  out += '\n';
  line(out, "format", kFormat);
  line(out, "version", "1");
  line(out, "name", r.name);
  if (!r.category.empty()) line(out, "category", r.category);
  if (!r.mood.empty()) line(out, "mood", r.mood);
  if (!r.designer.empty()) line(out, "designer", r.designer);
  if (!r.author.empty()) line(out, "author", r.author);
  line(out, "origin", r.origin);
  if (!r.bank.empty()) line(out, "bank", r.bank);
  if (r.slot) line(out, "slot", std::to_string(*r.slot));
  if (r.categoryCode) line(out, "categoryCode", std::to_string(*r.categoryCode));
  line(out, "params", r.params);
  if (r.words) {
    std::string w;
    for (std::size_t i = 0; i < r.words->size(); ++i) {
      if (i) w += ',';
      w += std::to_string((*r.words)[i]);
    }
    line(out, "words", w);
  }
  return out;
}

std::string prepare_patch_params(const std::string& params) {
  auto doc = json::parse(params);
  if (!doc || !doc->is_object()) return params;
  json::Value* seq_member = doc->find("seq");
  if (!seq_member) return params;
  auto seq = read_seq_value(*seq_member);
  if (!seq) return params;
  json::Value thin = seq_to_value(*seq);

  const json::Value default_step = seq_step_to_value(seq_step_default());
  SeqTrackDto bare_track;
  bare_track.on = false;
  bare_track.length = 16;
  bare_track.steps.clear();
  const json::Value default_track = seq_track_to_value(bare_track);
  auto pop_empty_tail = [](json::Array& list) {
    while (!list.empty() && list.back().is_object() && list.back().size() == 0) list.pop_back();
  };
  if (json::Value* tracks = thin.find("tracks"); tracks && tracks->is_array()) {
    for (json::Value& track : tracks->as_array()) {
      if (!track.is_object()) continue;
      if (json::Value* steps = track.find("steps"); steps && steps->is_array()) {
        for (json::Value& step : steps->as_array()) strip_equal_members(step, default_step);
        pop_empty_tail(steps->as_array());
        if (steps->as_array().empty()) track.as_object().erase("steps");
      }
      strip_equal_members(track, default_track);
    }
    pop_empty_tail(tracks->as_array());
  }
  *seq_member = std::move(thin);
  return json::write_compact(*doc);
}

std::string write_patch_file(const fs::path& path, const PatchFileRecord& record) {
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return display_path(path.parent_path()) + ": " + ec.message();
  }
  PatchFileRecord prepared = record;
  prepared.params = prepare_patch_params(record.params);
  if (int e = tramsel::base::files::write_atomically(path.string(), patch_file_text(prepared)))
    return system_error_text(display_path(path), e);
  return {};
}

}  // namespace tonewright

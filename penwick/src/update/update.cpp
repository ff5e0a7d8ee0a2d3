#include "penwick/src/update/update.h"

#include <charconv>
#include <optional>
#include <set>

#include "penwick/src/lib/args.h"

namespace penwick {

namespace {

std::string trim_ws(const std::string& s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t a = 0, b = s.size();
  while (a < b && ws(s[a])) ++a;
  while (b > a && ws(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool valid_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size() || c == 0xC0 || c == 0xC1 || c > 0xF4) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

struct Manifest {
  std::optional<std::string> latest, version, url;
  std::vector<std::string> notes;
  bool notes_list = false, has_notes = false;
};

// Reads a manifest value of either form; none when it is unreadable.
std::optional<Manifest> read_manifest(const std::string& body) {
  JsonValue v;
  try {
    v = parse_json(body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  Manifest m;
  auto text_field = [](const JsonValue& f, std::optional<std::string>& out) {
    if (f.is_null()) return true;
    if (f.kind != JsonValue::Kind::String) return false;
    out = f.text;
    return true;
  };
  auto notes_field = [&](const JsonValue& f) {
    if (f.is_null()) return true;
    m.has_notes = true;
    if (f.kind == JsonValue::Kind::String) {
      m.notes.push_back(f.text);
      return true;
    }
    if (f.kind != JsonValue::Kind::Array) return false;
    m.notes_list = true;
    for (const auto& item : f.items) {
      if (item.kind != JsonValue::Kind::String) return false;
      m.notes.push_back(item.text);
    }
    return true;
  };
  if (v.kind == JsonValue::Kind::Object) {
    std::set<std::string> seen;
    for (const auto& [k, f] : v.members) {
      if (!seen.insert(k).second) return std::nullopt;
      bool ok = true;
      if (k == "latest") ok = text_field(f, m.latest);
      else if (k == "version") ok = text_field(f, m.version);
      else if (k == "url") ok = text_field(f, m.url);
      else if (k == "notes") ok = notes_field(f);
      if (!ok) return std::nullopt;
    }
  } else if (v.kind == JsonValue::Kind::Array) {
    if (v.items.size() > 4) return std::nullopt;
    const std::size_t n = v.items.size();
    if ((n > 0 && !text_field(v.items[0], m.latest)) || (n > 1 && !text_field(v.items[1], m.version)) ||
        (n > 2 && !text_field(v.items[2], m.url)) || (n > 3 && !notes_field(v.items[3])))
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  return m;
}

}  // namespace

std::string UpdateInfo::to_json() const {
  JsonWriter w;
  w.begin_object().key("current").string(current).key("latest").string(latest).key("newer").boolean(newer);
  w.key("url").string(url).key("notes").string(notes).end_object();
  return w.take();
}

std::vector<std::uint64_t> version_parts(const std::string& text) {
  std::string t = trim_ws(text);
  std::size_t a = 0;
  while (a < t.size() && t[a] == 'v') ++a;
  t = t.substr(a);
  std::vector<std::uint64_t> out;
  std::size_t start = 0;
  for (;;) {
    auto dot = t.find('.', start);
    std::string piece = t.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    std::size_t digits = 0;
    while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
    std::uint64_t v = 0;
    if (digits) {
      auto [p, ec] = std::from_chars(piece.data(), piece.data() + digits, v);
      if (ec != std::errc()) v = 0;
    }
    out.push_back(v);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return out;
}

bool is_newer(const std::string& latest, const std::string& current) {
  auto l = version_parts(latest), c = version_parts(current);
  bool all_zero = true;
  for (auto x : l) all_zero = all_zero && x == 0;
  if (all_zero) return false;
  for (std::size_t i = 0; i < l.size() && i < c.size(); ++i)
    if (l[i] != c[i]) return l[i] > c[i];
  return l.size() > c.size();
}

UpdateInfo update_from_manifest(const std::string& body) {
  UpdateInfo info;
  if (!valid_utf8(body)) return info;
  auto m = read_manifest(body);
  if (!m) return info;
  if (m->latest && !m->latest->empty()) info.latest = *m->latest;
  else if (m->version) info.latest = *m->version;
  info.newer = is_newer(info.latest, kAppVersion);
  info.url = m->url && !m->url->empty() ? *m->url : kDownloadPageUrl;
  if (m->has_notes && !m->notes_list) {
    info.notes = trim_ws(m->notes.empty() ? "" : m->notes[0]);
  } else {
    int kept = 0;
    for (const auto& n : m->notes) {
      std::string t = trim_ws(n);
      if (t.empty()) continue;
      if (kept == 12) break;
      if (kept++) info.notes += "\n";
      info.notes += t;
    }
  }
  return info;
}

UpdateInfo check_update(const std::string& manifest_url, const HttpGet& get) {
  tramsel::platform::os::HttpRequest request;
  request.url = manifest_url;
  request.connect_timeout_ms = 4000;
  request.total_timeout_ms = 15000;
  request.max_body = 65536;
  auto response = get(request);
  if (!response.ok || response.too_large || response.status < 200 || response.status > 299) return UpdateInfo{};
  return update_from_manifest(response.body);
}

}  // namespace penwick

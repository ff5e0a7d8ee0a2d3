#include "penwick/src/update/update.h"

#include <charconv>
#include <optional>
#include <set>

#include "base/json/json.h"
#include "base/text/text.h"
#include "penwick/src/lib/args.h"

namespace penwick {

namespace {

namespace json = tramsel::base::json;
namespace text = tramsel::base::text;

// Release notes: one text or a list of texts.
struct Notes {
  bool present = false, list = false;
  std::vector<std::string> items;
};

struct NotesCodec {
  static bool read(json::Reader& in, Notes& out) {
    out = {};
    switch (in.peek()) {
      case json::Next::Null: return in.read_null("");
      case json::Next::String: {
        out.present = true;
        out.items.emplace_back();
        return in.read_string(out.items.back(), "a string or a list of strings");
      }
      case json::Next::Array:
        out.present = out.list = true;
        return json::ListCodec<std::string>::read(in, out.items);
      default: return in.fail_type("a string or a list of strings");
    }
  }
  static void write(json::Writer& w, const Notes& n) {
    if (!n.present) return w.null();
    if (!n.list) return w.string(n.items.empty() ? "" : n.items[0]);
    json::ListCodec<std::string>::write(w, n.items);
  }
  static json::Value to_value(const Notes& n) {
    if (!n.present) return json::Value();
    if (!n.list) return json::Value(n.items.empty() ? std::string() : n.items[0]);
    return json::ListCodec<std::string>::to_value(n.items);
  }
};

struct Manifest {
  std::optional<std::string> latest, version, url;
  Notes notes;
};

const json::Record<Manifest>& json_record(std::type_identity<Manifest>) {
  static const auto r = json::Record<Manifest>("Manifest")
                            .field("latest", &Manifest::latest, std::optional<std::string>())
                            .field("version", &Manifest::version, std::optional<std::string>())
                            .field("url", &Manifest::url, std::optional<std::string>())
                            .field<NotesCodec>("notes", &Manifest::notes, Notes{});
  return r;
}

}  // namespace

std::string UpdateInfo::to_json() const {
  JsonWriter w;
  w.begin_object().key("current").string(current).key("latest").string(latest).key("newer").boolean(newer);
  w.key("url").string(url).key("notes").string(notes).end_object();
  return w.take();
}

std::vector<std::uint64_t> version_parts(const std::string& version) {
  std::string t(text::trim_ascii(version));
  std::size_t a = 0;
  while (a < t.size() && t[a] == 'v') ++a;
  t = t.substr(a);
  std::vector<std::uint64_t> out;
  std::size_t start = 0;
  for (;;) {
    auto dot = t.find('.', start);
    std::string field = t.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    std::size_t digits = 0;
    while (digits < field.size() && field[digits] >= '0' && field[digits] <= '9') ++digits;
    std::uint64_t v = 0;
    if (digits) {
      auto [p, ec] = std::from_chars(field.data(), field.data() + digits, v);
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
  if (!text::is_valid_utf8(body)) return info;
  auto m = json::read_text<Manifest>(body, json::kEditorPolicy);
  if (!m) return info;
  if (m->latest && !m->latest->empty()) info.latest = *m->latest;
  else if (m->version) info.latest = *m->version;
  info.newer = is_newer(info.latest, kAppVersion);
  info.url = m->url && !m->url->empty() ? *m->url : kDownloadPageUrl;
  if (m->notes.present && !m->notes.list) {
    if (!m->notes.items.empty()) info.notes = text::trim_ascii(m->notes.items[0]);
  } else {
    int kept = 0;
    for (const auto& n : m->notes.items) {
      std::string_view t = text::trim_ascii(n);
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

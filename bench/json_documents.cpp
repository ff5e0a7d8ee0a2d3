#include "bench/json_documents.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "base/json/json.h"
#include "tonewright/app/patch/patch_json.h"

namespace bench {

namespace json = tramsel::base::json;

namespace {

// SplitMix64: a fixed stream for every run.
struct Random {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return double(next() >> 11) / double(1ull << 53); }
  std::size_t below(std::size_t n) { return std::size_t(next() % n); }
};

void appendf(std::string& out, const char* fmt, auto... args) {
  char buf[128];
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  out.append(buf, std::size_t(n));
}

// Moves every floating number of a patch a little, as sound design does;
// integers, switches and names stay.
void vary(json::Value& v, Random& r) {
  switch (v.kind()) {
    case json::Kind::Float: v = json::Value::from_f32(float(v.as_float() * (0.5 + r.unit()) + r.unit() * 0.01)); break;
    case json::Kind::Array:
      for (auto& e : v.as_array()) vary(e, r);
      break;
    case json::Kind::Object:
      for (auto& m : v.as_object()) vary(m.second, r);
      break;
    default: break;
  }
}

}  // namespace

std::string patch_bank(std::size_t patches) {
  auto init = tonewright::read_synth_params_text("{}");
  json::Value base = tonewright::synth_params_to_value(*init);
  Random r{1};
  json::Value list = json::Value::array();
  for (std::size_t i = 0; i < patches; ++i) {
    json::Value p = base;
    vary(p, r);
    json::Value entry = json::Value::object();
    entry.set("name", "Patch " + std::to_string(i + 1));
    entry.set("category", std::string(i % 3 ? "Lead" : "Pad"));
    entry.set("params", std::move(p));
    list.push_back(std::move(entry));
  }
  json::Value bank = json::Value::object();
  bank.set("bank", "Benchmark bank");
  bank.set("version", 3);
  bank.set("patches", std::move(list));
  return json::write_compact(bank);
}

std::string numbers_document(std::size_t points) {
  Random r{2};
  std::string out = R"({"type":"FeatureCollection","features":[)";
  std::size_t done = 0;
  for (int f = 0; done < points; ++f) {
    if (f) out += ',';
    appendf(out, R"({"type":"Feature","properties":{"name":"Region %d"},"geometry":{"type":"Polygon","coordinates":[[)", f + 1);
    double lon = -140 + 80 * r.unit(), lat = 42 + 20 * r.unit();
    std::size_t ring = 2000 + r.below(4000);
    for (std::size_t i = 0; i < ring && done < points; ++i, ++done) {
      lon += (r.unit() - 0.5) * 0.01;
      lat += (r.unit() - 0.5) * 0.01;
      appendf(out, i ? ",[%.15f,%.14f]" : "[%.15f,%.14f]", lon, lat);
    }
    out += "]]}}";
  }
  out += "]}";
  return out;
}

std::string strings_document(std::size_t posts) {
  Random r{3};
  static const char* const words[] = {
      "the", "sound", "of", "a", "hall", "réverbération", "café", "naïve", "Grüße", "東京", "音楽", "シンセサイザー",
      "Привет", "мир", "συνθεσάιζερ", "שלום", "مرحبا", "😀", "🎹", "🎶", "\\n", "\\\"quoted\\\"", "\\u00e9t\\u00e9", "\\ud83c\\udfb5",
      "tab\\there", "https:\\/\\/example.org\\/a\\/b", "#synth", "@player", "100%", "<b>", "&amp;"};
  static const char* const langs[] = {"en", "fr", "de", "ja", "ru", "el", "he", "ar"};
  std::string out = R"({"statuses":[)";
  for (std::size_t i = 0; i < posts; ++i) {
    if (i) out += ',';
    std::uint64_t id = 505874924095815681ull + r.next() % 1000000000ull;
    appendf(out, R"({"created_at":"Wed Dec 16 %02d:%02d:%02d +0000 2026","id":%)" PRIu64 R"(,"id_str":"%)" PRIu64 R"(","text":")",
            int(r.below(24)), int(r.below(60)), int(r.below(60)), id, id);
    std::size_t n = 8 + r.below(30);
    for (std::size_t k = 0; k < n; ++k) {
      if (k) out += ' ';
      out += words[r.below(std::size(words))];
    }
    appendf(out, R"(","truncated":false,"lang":"%s","user":{"id":%)" PRIu64 R"(,"name":")", langs[r.below(std::size(langs))],
            r.next() % 4000000000ull);
    for (std::size_t k = 0; k < 2; ++k) out += std::string(k ? " " : "") + words[r.below(std::size(words))];
    appendf(out, R"(","screen_name":"user_%d","location":"%s","description":")", int(r.below(100000)), words[r.below(std::size(words))]);
    for (std::size_t k = 0, m = 4 + r.below(12); k < m; ++k) out += std::string(k ? " " : "") + words[r.below(std::size(words))];
    appendf(out, R"(","url":null,"followers_count":%d,"friends_count":%d,"verified":%s},"entities":{"hashtags":[)", int(r.below(100000)),
            int(r.below(5000)), r.below(10) ? "false" : "true");
    for (std::size_t k = 0, m = r.below(4); k < m; ++k) {
      int at = int(r.below(100));
      appendf(out, R"(%s{"text":"tag%d","indices":[%d,%d]})", k ? "," : "", int(r.below(1000)), at, at + 6);
    }
    appendf(out, R"(],"urls":[],"user_mentions":[]},"retweet_count":%d,"favorited":false,"possibly_sensitive":null})", int(r.below(500)));
  }
  out += R"(],"search_metadata":{"count":)" + std::to_string(posts) + R"(,"query":"synth"}})";
  return out;
}

std::string nesting_document(std::size_t events) {
  Random r{4};
  std::string out = R"({"areaNames":{)";
  for (int a = 0; a < 60; ++a) appendf(out, R"(%s"%d":"Zone %d")", a ? "," : "", 205705993 + a, a);
  out += R"(},"events":{)";
  for (std::size_t e = 0; e < events; ++e) {
    unsigned id = 138586341u + unsigned(e) * 7u;
    appendf(out, R"(%s"%u":{"description":null,"id":%u,"logo":%s,"name":"Event %u","subTopicIds":[)", e ? "," : "", id, id,
            r.below(4) ? "null" : R"("\/images\/logo.jpg")", unsigned(e));
    for (std::size_t k = 0, m = 1 + r.below(4); k < m; ++k) appendf(out, "%s%u", k ? "," : "", 337184269u + unsigned(r.below(1000)));
    out += R"(],"subjectCode":null,"subtitle":null,"topicIds":[)";
    for (std::size_t k = 0, m = 1 + r.below(3); k < m; ++k) appendf(out, "%s%u", k ? "," : "", 324846099u + unsigned(r.below(1000)));
    out += "]}";
  }
  out += R"(},"performances":[)";
  for (std::size_t e = 0; e < events; ++e) {
    appendf(out, R"(%s{"eventId":%u,"id":%u,"logo":null,"name":null,"prices":[)", e ? "," : "", 138586341u + unsigned(e) * 7u,
            339887544u + unsigned(e));
    for (std::size_t k = 0, m = 1 + r.below(5); k < m; ++k)
      appendf(out, R"(%s{"amount":%d,"audienceSubCategoryId":337100890,"seatCategoryId":%u})", k ? "," : "", int(r.below(100000)),
              338937295u + unsigned(k));
    out += R"(],"seatCategories":[)";
    for (std::size_t k = 0, m = 1 + r.below(4); k < m; ++k) {
      appendf(out, R"(%s{"areas":[)", k ? "," : "");
      for (std::size_t a = 0, n = 1 + r.below(6); a < n; ++a) appendf(out, R"(%s{"areaId":%d,"blockIds":[]})", a ? "," : "", 205705993 + int(r.below(60)));
      appendf(out, R"(],"seatCategoryId":%u})", 338937295u + unsigned(k));
    }
    appendf(out, R"(],"seatMapImage":null,"start":%)" PRIu64 R"(,"venueCode":"HALL_%d"})", 1372701600000ull + r.next() % 100000000000ull,
            int(r.below(8)));
  }
  out += R"(],"deep":)";
  for (int d = 0; d < 100; ++d) out += d % 2 ? R"({"level":)" : "[";
  out += "0";
  for (int d = 99; d >= 0; --d) out += d % 2 ? "}" : "]";
  out += "}";
  return out;
}

std::vector<Document> benchmark_documents(double scale) {
  auto n = [&](double x) { return std::size_t(x * scale) + 1; };
  return {{"patch bank", patch_bank(n(400))},
          {"numbers", numbers_document(n(600000))},
          {"strings", strings_document(n(60000))},
          {"nesting", nesting_document(n(60000))}};
}

}  // namespace bench

// The JSON core beside nlohmann-json and simdjson on real documents: a large
// bank of synthesizer patches and three public-style documents (numbers,
// strings, nesting), made by json_documents.cpp. For each: parsing the text
// into a tree and writing the tree back as compact text, every side in turn
// and repeated; ours/peer in time with min and median (below 1 is faster).
// Before timing, the trees are checked to be the same document (each peer's
// tree converted to ours) and each written text to read back as it.
//
//   json_bench [rounds] [scale]     (5 rounds, scale 1: about 20-50 MB a document)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "base/json/json.h"
#include "bench/json_documents.h"

namespace {

namespace json = tramsel::base::json;
using Clock = std::chrono::steady_clock;

struct Stats {
  std::vector<double> v;
  double min() const { return *std::min_element(v.begin(), v.end()); }
  double median() const {
    auto s = v;
    std::sort(s.begin(), s.end());
    return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
  }
};

double time_of(const std::function<void()>& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

json::Value from_nlohmann(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return {};
    case nlohmann::json::value_t::boolean: return json::Value(j.get<bool>());
    case nlohmann::json::value_t::number_unsigned: return json::Value(j.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer: return json::Value(static_cast<long long>(j.get<std::int64_t>()));
    case nlohmann::json::value_t::number_float: return json::Value(j.get<double>());
    case nlohmann::json::value_t::string: return json::Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      json::Array a;
      for (const auto& e : j) a.push_back(from_nlohmann(e));
      return json::Value(std::move(a));
    }
    case nlohmann::json::value_t::object: {
      json::Object o;
      for (const auto& [k, e] : j.items()) o.insert_or_assign(k, from_nlohmann(e));
      return json::Value(std::move(o));
    }
    default: return {};
  }
}

json::Value from_simdjson(simdjson::dom::element e) {
  switch (e.type()) {
    case simdjson::dom::element_type::NULL_VALUE: return {};
    case simdjson::dom::element_type::BOOL: return json::Value(bool(e.get_bool()));
    case simdjson::dom::element_type::UINT64: return json::Value(std::uint64_t(e.get_uint64()));
    case simdjson::dom::element_type::INT64: return json::Value(static_cast<long long>(std::int64_t(e.get_int64())));
    case simdjson::dom::element_type::DOUBLE: return json::Value(double(e.get_double()));
    case simdjson::dom::element_type::STRING: return json::Value(std::string(std::string_view(e.get_string())));
    case simdjson::dom::element_type::ARRAY: {
      json::Array a;
      for (auto x : e.get_array()) a.push_back(from_simdjson(x));
      return json::Value(std::move(a));
    }
    case simdjson::dom::element_type::OBJECT: {
      json::Object o;
      for (auto m : e.get_object()) o.insert_or_assign(std::string(m.key), from_simdjson(m.value));
      return json::Value(std::move(o));
    }
  }
  return {};
}

void row(const char* what, const char* peer, const Stats& ours, const Stats& theirs, const Stats& ratio, double mb) {
  std::printf("  %-6s vs %-13s ours %7.1f ms (%6.0f MB/s), peer %7.1f ms (%6.0f MB/s); ours/peer min %.2f, median %.2f\n", what, peer,
              ours.min() * 1e3, mb / ours.min(), theirs.min() * 1e3, mb / theirs.min(), ratio.min(), ratio.median());
}

// JSON_BENCH_OURS=1 times our side alone (for profiling it).
const bool only_ours = std::getenv("JSON_BENCH_OURS") != nullptr;

void compare(const bench::Document& doc, int rounds) {
  const std::string& text = doc.text;
  const double mb = double(text.size()) / 1e6;
  // The same document on every side, and every written text reading back as it.
  auto ours = json::parse(text);
  if (!ours) {
    std::printf("%s: ours refused it: %s\n", doc.name.c_str(), ours.error().text().c_str());
    return;
  }
  nlohmann::json peer = only_ours ? nlohmann::json() : nlohmann::json::parse(text);
  simdjson::dom::parser sparser;
  simdjson::dom::element selement;
  if (auto err = sparser.parse(only_ours ? "0" : text).get(selement)) {
    std::printf("%s: simdjson refused it: %s\n", doc.name.c_str(), simdjson::error_message(err));
    return;
  }
  const std::string written = json::write_compact(*ours);
  auto again = json::parse(written);
  const bool same_tree = only_ours || (from_nlohmann(peer) == *ours && from_simdjson(selement) == *ours);
  const bool round_trip = again && *again == *ours && json::write_compact(*again) == written &&
                          (only_ours || (nlohmann::json::parse(written) == peer && nlohmann::json::parse(peer.dump()) == peer));
  std::printf("%s: %.1f MB; trees %s, round trip %s\n", doc.name.c_str(), mb, same_tree ? "agree" : "DIFFER",
              round_trip ? "agrees" : "DIFFERS");

  Stats p_ours, p_nl, p_sj, pr_nl, pr_sj, w_ours, w_nl, w_sj, wr_nl, wr_sj;
  for (int i = 0; i < rounds; ++i) {
    double a = 0, b = 0, c = 0;
    std::function<void()> steps[3] = {
        [&] { a = time_of([&] { auto v = json::parse(text); }); },
        [&] { b = time_of([&] { auto v = nlohmann::json::parse(text); }); },
        [&] { c = time_of([&] { simdjson::dom::element e; if (sparser.parse(text).get(e)) std::printf("refused\n"); }); }};
    for (int k = 0; k < 3; ++k)
      if (!only_ours || (i + k) % 3 == 0) steps[(i + k) % 3]();
    p_ours.v.push_back(a), p_nl.v.push_back(b), p_sj.v.push_back(c), pr_nl.v.push_back(a / b), pr_sj.v.push_back(a / c);
    std::size_t sink = 0;
    std::function<void()> writes[3] = {
        [&] { a = time_of([&] { sink += json::write_compact(*ours).size(); }); },
        [&] { b = time_of([&] { sink += peer.dump().size(); }); },
        [&] { c = time_of([&] { sink += simdjson::to_string(selement).size(); }); }};
    for (int k = 0; k < 3; ++k)
      if (!only_ours || (i + k) % 3 == 0) writes[(i + k) % 3]();
    if (sink == 0) std::printf("nothing written\n");
    w_ours.v.push_back(a), w_nl.v.push_back(b), w_sj.v.push_back(c), wr_nl.v.push_back(a / b), wr_sj.v.push_back(a / c);
  }
  row("parse", "nlohmann-json", p_ours, p_nl, pr_nl, mb);
  row("parse", "simdjson", p_ours, p_sj, pr_sj, mb);
  row("write", "nlohmann-json", w_ours, w_nl, wr_nl, mb);
  row("write", "simdjson", w_ours, w_sj, wr_sj, mb);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const double scale = argc > 2 ? std::max(0.01, std::atof(argv[2])) : 1.0;
  std::printf("JSON: %d rounds, each side in turn; times are the minimum\n", rounds);
  // JSON_BENCH_DOC picks one document by name ("numbers", ...).
  const char* only = std::getenv("JSON_BENCH_DOC");
  for (const auto& doc : bench::benchmark_documents(scale))
    if (!only || doc.name == only) compare(doc, rounds);
  return 0;
}

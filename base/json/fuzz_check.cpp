#include "base/json/fuzz_check.h"

#include <cmath>
#include <vector>

#include "base/json/json.h"

namespace tramsel::base::json {

namespace {

struct ProbeCodec;

// A record with fields of every kind, read from the same bytes on both roads.
struct Probe {
  float f = 0;
  double d = 0;
  std::uint8_t u8 = 0;
  std::int32_t i32 = 0;
  std::uint64_t u64 = 0;
  bool b = false;
  std::string s;
  std::vector<float> list;
  std::optional<std::string> opt;
  Value any;
  std::vector<Probe> children;
};

const Record<Probe>& probe_record() {
  static const Record<Probe> r = Record<Probe>("Probe")
                                     .field("f", &Probe::f, from_default)
                                     .field("d", &Probe::d, from_default)
                                     .field("u8", &Probe::u8, from_default)
                                     .field("i32", &Probe::i32, from_default)
                                     .field("u64", &Probe::u64, from_default)
                                     .field("b", &Probe::b, from_default)
                                     .field("s", &Probe::s, from_default)
                                     .field("list", &Probe::list, from_default)
                                     .field("opt", &Probe::opt, std::nullopt)
                                     .field("any", &Probe::any, from_default)
                                     .field<ListCodec<Probe, ProbeCodec>>("children", &Probe::children,
                                                                               from_default);
  return r;
}

struct ProbeCodec {
  static bool read(Reader& in, Probe& out) { return probe_record().read(in, out); }
  static void write(Writer& w, const Probe& v) { probe_record().write(w, v); }
  static Value to_value(const Probe& v) { return probe_record().to_value(v); }
};

}  // namespace

std::string check_reader_on(std::string_view data) {
  for (auto duplicates : {DuplicateKeys::LastWins, DuplicateKeys::Refuse}) {
    auto v = parse(data, {duplicates});
    if (!v) {
      if (v.error().message.empty()) return "an error without a message";
      if (v.error().offset > data.size()) return "an error past the end of the text";
      continue;
    }
    for (const std::string& text : {write_compact(*v), write_pretty(*v)}) {
      auto back = parse(text);
      if (!back) return "written text does not read back: " + back.error().text();
      if (!(*back == *v)) return "written text reads back different: " + text;
    }
  }
  // Records: both roads either read or give one message; what they read
  // writes and reads back to the same text.
  for (const Policy& policy : {kSynthPolicy, kReverbPolicy}) {
    auto p = read_text<Probe, ProbeCodec>(data, policy);
    if (!p) {
      if (p.error().message.empty()) return "a record error without a message";
      continue;
    }
    std::string once = write_compact<Probe, ProbeCodec>(*p);
    auto again = read_text<Probe, ProbeCodec>(once);
    if (!again) return "a written record does not read back: " + again.error().text();
    if (write_compact<Probe, ProbeCodec>(*again) != once) return "a written record reads back different: " + once;
    auto from_value = read_value<Probe, ProbeCodec>(to_value<Probe, ProbeCodec>(*p));
    if (!from_value) return "a record's value form does not read back: " + from_value.error().text();
    if (write_compact<Probe, ProbeCodec>(*from_value) != once) return "a record's value form reads back different";
  }
  return {};
}

}  // namespace tramsel::base::json

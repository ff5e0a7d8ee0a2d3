#include "caverla/engine/src/ir/impulse.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "caverla/engine/src/ir/flac.h"
#include "caverla/engine/src/ir/pack.h"
#include "caverla/engine/src/ir/qelir.h"
#include "caverla/engine/src/ir/resample.h"
#include "caverla/engine/src/ir/wav.h"
#include "caverla/engine/src/paths/paths.h"

namespace caverla::ir {
namespace {

namespace fs = std::filesystem;

// "+" then digits only; overflow or anything else fails.
std::optional<std::uint32_t> parse_index(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + std::uint64_t(c - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

std::variant<DecodedIr, std::string> load_factory(std::string_view reference) {
  const std::string_view name = reference.substr(8);
  if (name.empty()) return "not a factory reference: " + std::string(reference);
  const IrPack* pack = factory_pack();
  if (!pack) return std::string("the factory impulse library is missing from this build");
  std::optional<std::uint32_t> index = pack->find(name);
  if (!index) {
    auto number = parse_index(name);
    if (number && *number < pack->entry_count()) index = number;
  }
  if (!index) return "no impulse response called \u201c" + std::string(name) + "\u201d";
  auto entry = pack->entry(*index);
  if (!entry) return "no impulse at " + std::to_string(*index);
  auto decoded = decode_flac(entry->data);
  if (auto* error = std::get_if<FlacError>(&decoded)) return error->message;
  const auto& flac = std::get<DecodedFlac>(decoded);
  DecodedIr out;
  out.rate = 48000.0f;
  out.name = entry->name;
  const float scale = std::ldexp(1.0f, 1 - static_cast<int>(flac.bits_per_sample));
  for (const auto& channel : flac.channels) {
    std::vector<float> samples(channel.size());
    for (std::size_t i = 0; i < channel.size(); ++i) samples[i] = static_cast<float>(channel[i]) * scale;
    out.channels.push_back(std::move(samples));
  }
  return out;
}

bool is_absolute_text(std::string_view p) {
  if (p.empty()) return false;
  if (p[0] == '/' || p[0] == '\\') return true;
  const bool letter = (p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z');
  return p.size() >= 2 && letter && p[1] == ':';
}

std::variant<DecodedIr, std::string> load_user(std::string_view reference) {
  std::string path(reference.substr(5));
  if (path.empty() || path.find("..") != std::string::npos || is_absolute_text(path)) {
    return "not a user reference: " + std::string(reference);
  }
  std::replace(path.begin(), path.end(), '\\', '/');
  const fs::path folder = paths::user_ir_dir();
  fs::path file = folder / fs::path(path);
  // ".name" alone counts as having no extension.
  if (!file.filename().has_extension()) file += ".qelir";
  const std::string shown = file.string();

  // The folder and the file are made canonical, so that no link leads out of it.
  std::error_code ec;
  const fs::path real_folder = fs::canonical(folder, ec);
  if (ec) return "cannot read " + shown + ": " + ec.message();
  const fs::path real_file = fs::canonical(file, ec);
  if (ec) return "cannot read " + shown + ": " + ec.message();
  const auto [end, _] = std::mismatch(real_folder.begin(), real_folder.end(), real_file.begin(), real_file.end());
  if (end != real_folder.end() || real_file == real_folder) return "not a user reference: " + std::string(reference);

  std::ifstream in(real_file, std::ios::binary);
  if (!in) return "cannot read " + shown + ": " + std::strerror(errno);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return "cannot read " + shown + ": the file cannot be measured";
  if (static_cast<std::uint64_t>(size) > kMaxUserFileBytes) {
    return "cannot read " + shown + ": the file is larger than 256 MB";
  }
  const std::string unreadable = "cannot read " + shown + ": the file could not be read whole";
  auto read_at = [&in](std::uint8_t* to, std::uint64_t at, std::size_t n) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(n));
    return bool(in);
  };
  const auto named = [&](DecodedIr out) {
    out.name = file.has_filename() ? file.stem().string() : path;
    return out;
  };
  // A WAV file is decoded a piece at a time: no copy of the whole file.
  std::uint8_t head[12] = {};
  const std::size_t head_size = static_cast<std::size_t>(std::min<std::streamoff>(size, sizeof head));
  if (!read_at(head, 0, head_size)) return unreadable;
  if (looks_like_wav(std::span<const std::uint8_t>(head, head_size))) {
    auto pieces = read_wav_pieces(static_cast<std::uint64_t>(size), read_at);
    if (auto* error = std::get_if<std::string>(&pieces)) return std::move(*error);
    if (auto* done = std::get_if<DecodedIr>(&pieces)) return named(std::move(*done));
    if (std::get<WavNeedsWholeFile>(pieces).failed) return unreadable;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!read_at(bytes.data(), 0, bytes.size())) return unreadable;

  auto read = looks_like_wav(bytes) ? read_wav(bytes) : read_qelir(bytes);
  if (auto* error = std::get_if<std::string>(&read)) return std::move(*error);
  return named(std::move(std::get<DecodedIr>(read)));
}

}  // namespace

std::variant<DecodedIr, std::string> load_ir_ref(std::string_view r) {
  if (r.size() < 5) return "not an impulse reference: " + std::string(r);
  if (r.starts_with("factory:")) return load_factory(r);
  if (r.starts_with("user:")) return load_user(r);
  return "not an impulse reference: " + std::string(r);
}

bool shapes(const IrParams& s) { return !(s.start <= 0.0f && s.length >= 100.0f && s.fade <= 0.0f && !s.reverse); }

std::vector<std::vector<float>> shape_ir(const std::vector<std::vector<float>>& channels, float rate,
                                         const IrParams& s) {
  if (!shapes(s)) return channels;
  const double r = rate > 0.0f && std::isfinite(rate) ? rate : 48000.0;
  const std::size_t fade_in = static_cast<std::size_t>(std::floor(0.002 * r));
  const auto start = static_cast<std::size_t>(std::floor(double(std::clamp(s.start, 0.0f, 2000.0f)) * 0.001 * r));
  const double fade_percent = std::isfinite(s.fade) ? std::clamp(s.fade, 0.0f, 100.0f) : 0.0;
  const double length_percent = std::isfinite(s.length) ? std::clamp(s.length, 1.0f, 100.0f) : 100.0;
  std::vector<std::vector<float>> out;
  out.reserve(channels.size());
  for (const auto& channel : channels) {
    const std::size_t n = channel.size();
    const std::size_t first = std::min(start, n);
    auto keep = static_cast<std::size_t>(std::llround(double(n - first) * length_percent / 100.0));
    if (keep == 0 && start < n) keep = 1;
    keep = std::min(keep, n - first);
    std::vector<float> y(channel.begin() + std::ptrdiff_t(first), channel.begin() + std::ptrdiff_t(first + keep));
    if (first > 0) {
      const std::size_t f = std::min(keep, fade_in);
      for (std::size_t i = 0; i < f; ++i) y[i] *= static_cast<float>(i) / static_cast<float>(f);
    }
    const auto m = std::min(keep, static_cast<std::size_t>(std::floor(double(keep) * fade_percent / 100.0)));
    for (std::size_t j = 0; j < m; ++j) {
      y[keep - m + j] *= static_cast<float>(0.5 * std::cos(double(j + 1) / double(m) * M_PI) + 0.5);
    }
    if (s.reverse) std::reverse(y.begin(), y.end());
    out.push_back(std::move(y));
  }
  return out;
}

namespace {

// Each point's level is Goertzel's recurrence s = x + 2 cos(w) s1 - s2 run
// through the whole impulse: a chain, so kSide points go through it side by
// side, each with its own steps, and samples go in pairs, so that the two
// last values trade places instead of being copied.
constexpr std::size_t kSide = 32;
struct Goertzel {
  double s1[kSide] = {}, s2[kSide] = {}, c[kSide] = {};
};

#define CAVERLA_GOERTZEL_BODY                                                            \
  std::size_t k = 0;                                                                     \
  for (; k + 2 <= m; k += 2) {                                                           \
    const double v0 = x[k], v1 = x[k + 1];                                               \
    for (std::size_t j = 0; j < kSide; ++j) g.s2[j] = (v0 + g.c[j] * g.s1[j]) - g.s2[j]; \
    for (std::size_t j = 0; j < kSide; ++j) g.s1[j] = (v1 + g.c[j] * g.s2[j]) - g.s1[j]; \
  }                                                                                      \
  if (k < m) {                                                                           \
    const double v = x[k];                                                               \
    for (std::size_t j = 0; j < kSide; ++j) {                                            \
      const double s = (v + g.c[j] * g.s1[j]) - g.s2[j];                                 \
      g.s2[j] = g.s1[j];                                                                 \
      g.s1[j] = s;                                                                       \
    }                                                                                    \
  }

void goertzel(Goertzel& g, const double* __restrict x, std::size_t m) { CAVERLA_GOERTZEL_BODY }

#if defined(__x86_64__) || defined(__i386__)
// Four lanes where the processor has them, without fused multiply-adds: every
// lane rounds exactly as the two-wide form does.
__attribute__((target("avx"))) void goertzel_avx(Goertzel& g, const double* __restrict x, std::size_t m) {
  CAVERLA_GOERTZEL_BODY
}
using Run = void (*)(Goertzel&, const double*, std::size_t);
Run choose_goertzel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") ? goertzel_avx : goertzel;
}
const Run kGoertzel = choose_goertzel();
#else
constexpr auto kGoertzel = goertzel;
#endif
#undef CAVERLA_GOERTZEL_BODY

}  // namespace

std::vector<float> ir_response(const std::vector<std::vector<float>>& channels, float rate, std::size_t points) {
  const std::size_t n = std::max<std::size_t>(points, 2);
  std::vector<float> out(n, 0.0f);
  if (channels.empty() || !(rate > 0.0f)) return out;
  std::size_t shortest = channels[0].size();
  for (const auto& c : channels) shortest = std::min(shortest, c.size());
  if (shortest == 0) return out;
  const std::size_t len = std::min<std::size_t>(shortest, 32768);
  // The recurrence in double keeps the 32768-term sums accurate. The
  // channels' mean is made a run at a time, so that a long impulse takes no
  // copy of its own length.
  std::vector<Goertzel> sums((n + kSide - 1) / kSide);
  for (std::size_t i = 0; i < n; ++i) {
    const double f = 20.0 * std::pow(1000.0, double(i) / double(n - 1));
    sums[i / kSide].c[i % kSide] = 2.0 * std::cos(2.0 * M_PI * f / rate);
  }
  constexpr std::size_t kRun = 512;
  double mono[kRun];
  for (std::size_t at = 0; at < len; at += kRun) {
    const std::size_t m = std::min(kRun, len - at);
    std::fill(mono, mono + m, 0.0);
    for (const auto& c : channels) {
      for (std::size_t k = 0; k < m; ++k) mono[k] += c[at + k];
    }
    for (std::size_t k = 0; k < m; ++k) mono[k] /= double(channels.size());
    for (Goertzel& g : sums) kGoertzel(g, mono, m);
  }
  std::vector<double> level(n);
  double peak = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    const Goertzel& g = sums[i / kSide];
    const std::size_t j = i % kSide;
    // |sum of x[k] e^(-i w k)| squared, from the recurrence's last two values.
    const double power = g.s1[j] * g.s1[j] + g.s2[j] * g.s2[j] - g.c[j] * g.s1[j] * g.s2[j];
    level[i] = 20.0 * std::log10(std::max(std::sqrt(std::max(power, 0.0)), 1e-12));
    if (!std::isnan(level[i])) peak = std::max(peak, level[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double v = (level[i] - (peak - 60.0)) / 60.0;
    out[i] = std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, 0.0, 1.0));
  }
  return out;
}

namespace {

// Source rates are those of real audio; anything else would make the resampler
// produce absurd lengths.
std::uint32_t sane_rate(float rate) {
  if (!(rate > 0.0f) || !std::isfinite(rate)) return 48000;
  return static_cast<std::uint32_t>(std::clamp(rate, 1000.0f, 768000.0f));
}

std::vector<float> finite_prefix(const std::vector<float>& x, std::uint32_t rate) {
  const auto cap = static_cast<std::size_t>(kMaxImpulseSeconds * rate);
  std::vector<float> y(x.begin(), x.begin() + std::ptrdiff_t(std::min(x.size(), cap)));
  for (auto& v : y) {
    if (!std::isfinite(v)) v = 0.0f;
  }
  return y;
}

// A channel at the target rate as the convolver reads it: at the impulse's
// own rate the channel itself (its finite prefix, read in place), else its
// finite prefix resampled into `owned`.
ImpulseView at_rate(const std::vector<float>& x, std::uint32_t source, std::uint32_t target,
                    std::vector<float>& owned) {
  if (source != target) {
    owned = resample_linear(finite_prefix(x, source), source, target);
    return ImpulseView{owned.data(), owned.size()};
  }
  const auto cap = static_cast<std::size_t>(kMaxImpulseSeconds * source);
  return ImpulseView{x.data(), std::min(x.size(), cap), 1.0f, false, true};
}

double energy_of(const ImpulseView& x) {
  double energy = 0.0;
  for (std::size_t i = 0; i < x.length; ++i) {
    const float v = x[i];
    energy += double(v) * v;
  }
  return energy;
}

}  // namespace

std::unique_ptr<PreparedIr> prepare_ir(const std::vector<std::vector<float>>& channels, float impulse_rate,
                                       float host_rate) {
  if (channels.empty() || channels[0].empty()) return nullptr;
  const std::uint32_t source = sane_rate(impulse_rate);
  const std::uint32_t target = sane_rate(host_rate);
  // The convolvers read the channels where they lie (or their resampled
  // copies), scaled as they go: no copy of the impulse is made for them.
  std::vector<float> left_owned, right_owned;
  ImpulseView left = at_rate(channels[0], source, target, left_owned);
  ImpulseView right = left;
  double energy = energy_of(left);
  if (channels.size() > 1) {
    // The right side is cut or padded with silence to the left's length.
    right = at_rate(channels[1], source, target, right_owned);
    right.length = std::min(right.length, left.length);
    energy = (energy + energy_of(right)) / 2.0;
  }
  const double m = std::sqrt(energy);
  if (m > 1e-9) {
    const float g = static_cast<float>(0.92 / m);
    left.gain = right.gain = g;
    left.scaled = right.scaled = true;
  }
  auto prepared = std::make_unique<PreparedIr>();
  prepared->convolvers = make_convolver_pair(left, right);
  prepared->rate = static_cast<float>(target);
  return prepared;
}

}  // namespace caverla::ir

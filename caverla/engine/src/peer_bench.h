// What the emulated units' benchmarks share: CPU clocks, a noise input, the
// median, and Debian's LV2 plug-ins rendered offline by lv2file as the peer
// (a 32-bit float stereo WAV in, one out).
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "caverla/engine/src/reverb/reverb.h"
#include "tonewright/engine/src/fx/dsp.h"

namespace caverla::bench {

inline double cpu_seconds(int who) {
  rusage r{};
  getrusage(who, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

inline std::vector<float> noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-0.3f, 0.3f);
  std::vector<float> x(n);
  for (float& v : x) v = u(rng);
  return x;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

inline void write_wav(const std::filesystem::path& p, const std::vector<float>& l, const std::vector<float>& r,
                      std::uint32_t rate) {
  std::ofstream out(p, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t bytes = static_cast<std::uint32_t>(l.size() * 8);
  out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(3), u16(2), u32(rate), u32(rate * 8),
      u16(8), u16(32), out.write("data", 4), u32(bytes);
  for (std::size_t i = 0; i < l.size(); ++i) {
    out.write(reinterpret_cast<const char*>(&l[i]), 4);
    out.write(reinterpret_cast<const char*>(&r[i]), 4);
  }
}

// The frames of a 32-bit float stereo WAV file and their energy; -1 when unreadable.
inline long wav_frames(const std::filesystem::path& p, double* energy) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t i = 12; i + 8 <= bytes.size();) {
    std::uint32_t size = 0;
    std::copy(&bytes[i + 4], &bytes[i + 8], reinterpret_cast<char*>(&size));
    if (std::string(&bytes[i], 4) == "data") {
      const std::size_t end = std::min<std::size_t>(bytes.size(), i + 8 + size);
      double e = 0.0;
      for (std::size_t k = i + 8; k + 4 <= end; k += 4) {
        float v;
        std::copy(&bytes[k], &bytes[k + 4], reinterpret_cast<char*>(&v));
        e += double(v) * v;
      }
      *energy = e;
      return static_cast<long>((end - i - 8) / 8);
    }
    i += 8 + size + (size & 1);
  }
  return -1;
}

inline bool have_lv2file() { return std::system("command -v lv2file >/dev/null 2>&1") == 0; }

// The peer's children CPU for one run; negative when it failed.
inline double run_peer(const std::string& plugin, const std::filesystem::path& in, const std::filesystem::path& out) {
  const double before = cpu_seconds(RUSAGE_CHILDREN);
  const std::string command =
      "lv2file --ignore-clipping -b 32 -i " + in.string() + " -o " + out.string() + " " + plugin + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return -1.0;
  return cpu_seconds(RUSAGE_CHILDREN) - before;
}

// CPU seconds for the algorithmic hall over the input: the yardstick every unit is timed against.
inline double run_hall(const std::vector<float>& l, const std::vector<float>& r, float rate) {
  tonewright::fx::ScopedFlushDenormals flush;
  reverb::ReverbEngine engine(rate);
  reverb::ReverbParams p;
  p.kind = static_cast<std::uint8_t>(ReverbType::Hall);
  engine.update(p);
  double e = 0.0;
  const double start = cpu_seconds(RUSAGE_SELF);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const auto w = engine.process(l[i], r[i], 0.5f);
    e += w.left + w.right;
  }
  const double t = cpu_seconds(RUSAGE_SELF) - start;
  volatile double sink = e;
  (void)sink;
  return t;
}

}  // namespace caverla::bench

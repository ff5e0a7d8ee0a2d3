// What the benchmarks of the impulse path share: CPU clocks, the WAV files
// both sides read and write, the row of ours/peer, and the convolution case
// beside fconvolver (jconvolver package): a stereo impulse and 10 s of
// stereo noise with the tail riding in the input file as silence, both
// sides stopping at the file's end (-T), since the peer's own tail past its
// input's end is not silence-fed. Each side is a whole process doing a
// program's whole job (start, read the files, set up, convolve in 64-sample
// blocks, write a float WAV file, exit), timed the same way: the CPU of
// every thread of the child, user and system. The rounds run the peer and
// each of ours in turns, then compare every output with the peer's sample by
// sample before a row is printed.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace caverla::ir::peer_bench {

namespace fs = std::filesystem;

inline double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

inline double children_seconds() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

// CPU seconds of a child command, or a negative number when it failed.
inline double run_child(const std::string& command) {
  const double before = children_seconds();
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return -1.0;
  return children_seconds() - before;
}

inline bool have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

inline double minimum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

inline void print_row(const std::string& what, const std::vector<double>& ours, const std::vector<double>& peer,
               const char* unit, double scale) {
  std::vector<double> ratio;
  for (std::size_t i = 0; i < ours.size(); ++i) ratio.push_back(ours[i] / peer[i]);
  std::printf("%-46s ours min %9.3f med %9.3f %s | peer min %9.3f med %9.3f %s | ours/peer min %.2f med %.2f\n",
              what.c_str(), minimum(ours) * scale, median(ours) * scale, unit, minimum(peer) * scale,
              median(peer) * scale, unit, minimum(ours) / minimum(peer), median(ratio));
}

inline std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fs::file_size(p)));
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

inline void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
inline void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8));
}

// A plain WAV header: format 1 (integer PCM) or 3 (float).
inline std::vector<std::uint8_t> wav_header(std::uint16_t format, unsigned channels, unsigned bits, std::uint32_t rate,
                                     std::size_t data_bytes) {
  std::vector<std::uint8_t> b;
  const unsigned frame = channels * bits / 8;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put32(b, static_cast<std::uint32_t>(36 + data_bytes));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(b, 16), put16(b, format), put16(b, std::uint16_t(channels)), put32(b, rate), put32(b, rate * frame);
  put16(b, std::uint16_t(frame)), put16(b, std::uint16_t(bits));
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, static_cast<std::uint32_t>(data_bytes));
  return b;
}

inline void write_float_wav(const fs::path& p, const std::vector<float>& l, const std::vector<float>& r) {
  std::vector<std::uint8_t> b = wav_header(3, 2, 32, 48000, l.size() * 8);
  const std::size_t at = b.size();
  b.resize(at + l.size() * 8);
  float* out = reinterpret_cast<float*>(b.data() + at);
  for (std::size_t i = 0; i < l.size(); ++i) out[2 * i] = l[i], out[2 * i + 1] = r[i];
  write_file(p, b);
}

// Where a WAV file's data chunk lies: its offset and its size in bytes as
// the header gives it (0 and 0 when there is none).
inline std::pair<std::size_t, std::size_t> wav_data_span(const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 12; i + 8 <= bytes.size();) {
    std::uint32_t size = 0;
    std::memcpy(&size, &bytes[i + 4], 4);
    if (std::memcmp(&bytes[i], "data", 4) == 0) return {i + 8, size};
    i += 8 + size + (size & 1);
  }
  return {0, 0};
}

// The bytes of a WAV file's data chunk.
inline std::vector<std::uint8_t> wav_data(const std::vector<std::uint8_t>& bytes) {
  const auto [at, size] = wav_data_span(bytes);
  const std::size_t end = std::min(bytes.size(), at + size);
  return {bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(end)};
}

// A stereo 32-bit float WAV file read and written a block at a time, as a
// streaming tool does: only the header is read whole.
class StereoWavReader {
 public:
  explicit StereoWavReader(const fs::path& p) : in_(p, std::ios::binary) {
    std::vector<std::uint8_t> head(4096);
    in_.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(static_cast<std::size_t>(in_.gcount()));
    const auto [at, size] = wav_data_span(head);
    frames_ = at == 0 ? 0 : size / 8;
    in_.clear();
    in_.seekg(std::streamoff(at));
  }
  std::size_t frames() const { return frames_; }
  // Up to n frames, de-interleaved; the count read.
  std::size_t read(float* l, float* r, std::size_t n) {
    buffer_.resize(2 * n);
    in_.read(reinterpret_cast<char*>(buffer_.data()), std::streamsize(8 * n));
    const std::size_t got = static_cast<std::size_t>(in_.gcount()) / 8;
    for (std::size_t i = 0; i < got; ++i) l[i] = buffer_[2 * i], r[i] = buffer_[2 * i + 1];
    return got;
  }

 private:
  std::ifstream in_;
  std::size_t frames_ = 0;
  std::vector<float> buffer_;
};

class StereoWavWriter {
 public:
  StereoWavWriter(const fs::path& p, std::size_t frames) : out_(p, std::ios::binary) {
    const std::vector<std::uint8_t> head = wav_header(3, 2, 32, 48000, frames * 8);
    out_.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  }
  void write(const float* l, const float* r, std::size_t n) {
    buffer_.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) buffer_[2 * i] = l[i], buffer_[2 * i + 1] = r[i];
    out_.write(reinterpret_cast<const char*>(buffer_.data()), std::streamsize(8 * n));
  }

 private:
  std::ofstream out_;
  std::vector<float> buffer_;
};

inline std::vector<float> decaying_noise(std::size_t n, unsigned seed, float tau) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = u(rng) * std::exp(-float(i) / tau) * 0.05f;
  return x;
}


// CPU seconds of this process, every thread (a plug-in's worker too).
inline double process_seconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

// The interleaved samples of a float WAV file's data chunk.
inline std::vector<float> wav_floats(const fs::path& p) {
  const std::vector<std::uint8_t> data = wav_data(read_file(p));
  std::vector<float> x(data.size() / 4);
  if (!x.empty()) std::memcpy(x.data(), data.data(), x.size() * 4);
  return x;
}

struct ConvolverCase {
  double seconds = 0;
  std::size_t ir_frames = 0, frames = 0;  // frames: the signal and the tail
  fs::path impulse, input;
  std::string peer_command;  // writes peer.wav
};

// The files for one impulse length. The impulse is scaled to the energy the
// plug-in's preparation gives every impulse, so that it comes out unchanged
// there, and both sides read the same file.
inline ConvolverCase write_convolver_case(const fs::path& dir, double seconds) {
  ConvolverCase c;
  c.seconds = seconds;
  c.ir_frames = static_cast<std::size_t>(seconds * 48000);
  const std::size_t signal_frames = 10 * 48000;
  c.frames = signal_frames + c.ir_frames - 1;
  auto l = decaying_noise(c.ir_frames, 1, float(c.ir_frames) / 6.0f);
  auto r = decaying_noise(c.ir_frames, 2, float(c.ir_frames) / 6.0f);
  double energy = 0;
  for (std::size_t i = 0; i < c.ir_frames; ++i) energy += (double(l[i]) * l[i] + double(r[i]) * r[i]) / 2.0;
  const float g = static_cast<float>(0.92 / std::sqrt(energy));
  for (std::size_t i = 0; i < c.ir_frames; ++i) l[i] *= g, r[i] *= g;
  c.impulse = dir / "ir.wav";
  c.input = dir / "in.wav";
  write_float_wav(c.impulse, l, r);
  auto in_l = decaying_noise(signal_frames, 3, 1e9f), in_r = decaying_noise(signal_frames, 4, 1e9f);
  in_l.resize(c.frames, 0.0f);
  in_r.resize(c.frames, 0.0f);
  write_float_wav(c.input, in_l, in_r);
  std::ofstream(dir / "conf") << "/convolver/new 2 2 64 " << c.ir_frames << "\n/impulse/read 1 1 1 0 0 0 1 "
                              << c.impulse.string() << "\n/impulse/read 2 2 1 0 0 0 2 " << c.impulse.string()
                              << "\n";
  c.peer_command = "fconvolver -T " + (dir / "conf").string() + " " + c.input.string() + " " +
                   (dir / "peer.wav").string();
  return c;
}

// What an IR layer at its default settings does to the convolution besides:
// its fixed 20 Hz and 20 kHz one-pole cuts and the stereo width stage, as
// the IR player computes them, applied to the peer's output for the check.
inline void ir_layer_defaults(std::vector<float>& interleaved, float rate) {
  auto cut = [rate](float hz) { return 1.0f - std::exp(-2.0f * 3.14159265358979f * hz / rate); };
  const float low_coef = cut(20.0f), high_coef = cut(20000.0f);
  float low_l = 0, low_r = 0, high_l = 0, high_r = 0;
  for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2) {
    const float wl = interleaved[i], wr = interleaved[i + 1];
    low_l += (wl - low_l) * low_coef;
    low_r += (wr - low_r) * low_coef;
    high_l += ((wl - low_l) - high_l) * high_coef;
    high_r += ((wr - low_r) - high_r) * high_coef;
    const float mid = (high_l + high_r) * 0.5f, side = (high_l - high_r) * 0.5f;
    interleaved[i] = mid + side;
    interleaved[i + 1] = mid - side;
  }
}

// One of our sides: its row's text, the command of the child process that
// reads the case's impulse and input and writes `out`, and whether it plays
// through an IR layer.
struct ConvolverSide {
  std::string label;
  std::function<std::string(const ConvolverCase&, const fs::path& out)> command;
  bool through_layer = false;
};

// The peer refuses a convolver longer than 2^20 samples (21.8 s at 48 kHz).
inline constexpr std::size_t kPeerLongest = std::size_t{1} << 20;

// The impulse lengths of the rounds: 21 s is the longest the peer takes at
// 48 kHz; 30 s is ours alone. A list of seconds on the command line replaces
// them.
inline std::vector<double> convolver_lengths() {
  return {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 21.0, 30.0};
}

// Rounds of the peer and our sides in turns at each impulse length; false
// when an output disagrees or the peer fails. Both sum in single precision
// in another order: outputs must agree within 1e-5 of the peak. Past the
// peer's longest convolver ours run alone, and their rows have no ratio.
inline bool bench_convolver_sides(const fs::path& dir, int rounds, const std::vector<ConvolverSide>& sides,
                                  const std::vector<double>& lengths = convolver_lengths()) {
  if (!have("fconvolver")) {
    std::printf("convolver: fconvolver is not installed, skipped\n");
    return true;
  }
  bool ok = true;
  for (double seconds : lengths) {
    const ConvolverCase c = write_convolver_case(dir, seconds);
    if (c.ir_frames > kPeerLongest) {
      for (std::size_t s = 0; s < sides.size(); ++s) {
        std::vector<double> ours;
        for (int round = 0; round < rounds; ++round) {
          const double t = run_child(sides[s].command(c, dir / "ours.wav"));
          if (t < 0.0) break;
          ours.push_back(t);
        }
        if (ours.size() != std::size_t(rounds)) {
          std::printf("convolver %.1f s, %s: failed\n", seconds, sides[s].label.c_str());
          ok = false;
          continue;
        }
        std::printf("convolver %4.1f s IR, %-32s ours min %9.3f med %9.3f s   | no peer: fconvolver refuses "
                    "impulses over %zu samples (%.1f s at 48 kHz)\n",
                    seconds, sides[s].label.c_str(), minimum(ours), median(ours), kPeerLongest,
                    double(kPeerLongest) / 48000.0);
      }
      continue;
    }
    std::vector<double> peer;
    std::vector<std::vector<double>> ours(sides.size());
    bool failed = false;
    for (int round = 0; round < rounds && !failed; ++round) {
      const double p = run_child(c.peer_command);
      if (p < 0.0) {
        std::printf("convolver %.1f s: fconvolver failed\n", seconds);
        return false;
      }
      peer.push_back(p);
      for (std::size_t s = 0; s < sides.size(); ++s) {
        const double t = run_child(sides[s].command(c, dir / ("ours" + std::to_string(s) + ".wav")));
        if (t < 0.0) {
          std::printf("convolver %.1f s, %s: failed\n", seconds, sides[s].label.c_str());
          failed = true;
          break;
        }
        ours[s].push_back(t);
      }
    }
    if (failed) {
      ok = false;
      continue;
    }
    const std::vector<float> plain = wav_floats(dir / "peer.wav");
    std::vector<float> layered = plain;
    ir_layer_defaults(layered, 48000.0f);
    std::vector<bool> agree(sides.size(), true);
    for (std::size_t s = 0; s < sides.size(); ++s) {
      const std::vector<float> x = wav_floats(dir / ("ours" + std::to_string(s) + ".wav"));
      const std::vector<float>& y = sides[s].through_layer ? layered : plain;
      if (x.size() != y.size() || y.size() != 2 * c.frames) {
        std::printf("convolver %.1f s, %s: output lengths differ (%zu and %zu frames)\n", seconds,
                    sides[s].label.c_str(), x.size() / 2, y.size() / 2);
        agree[s] = false;
        continue;
      }
      double worst = 0.0, peak = 0.0;
      for (std::size_t i = 0; i < x.size(); ++i) {
        worst = std::max(worst, double(std::fabs(x[i] - y[i])));
        peak = std::max(peak, double(std::fabs(y[i])));
      }
      if (!(worst <= 1e-5 * peak)) {
        std::printf("convolver %.1f s, %s: outputs differ by %.3g (peak %.3g)\n", seconds, sides[s].label.c_str(),
                    worst, peak);
        agree[s] = false;
      }
    }
    for (std::size_t s = 0; s < sides.size(); ++s) {
      if (!agree[s]) {
        ok = false;
        continue;
      }
      char what[96];
      if (s == 0) std::snprintf(what, sizeof what, "convolver %4.1f s IR, %s", seconds, sides[s].label.c_str());
      else std::snprintf(what, sizeof what, "  %s", sides[s].label.c_str());
      print_row(what, ours[s], peer, "s  ", 1.0);
    }
  }
  return ok;
}

}  // namespace caverla::ir::peer_bench

// The impulse path beside the tools a user would pick instead: the convolver
// beside fconvolver (jconvolver package) in 64-sample blocks and sample by
// sample, the FFT beside FFTW, FLAC decoding beside `flac -d`. Each pair does
// the same work on the same input (files in, files out for the two programs;
// the same transform on the same data for the FFT), runs in turns, round
// after round, checks that the two outputs agree, and then prints ours/peer
// with the minimum and median over the rounds.
// The peers run as fresh processes; ours runs in this one, which keeps its
// freed memory for the next round as a long-running host does (a first
// touch of fresh pages costs about 8 ms a megabyte on some virtual machines,
// more than decoding them).
//
//   caverla_ir_bench [rounds]
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "caverla/engine/src/ir/conv.h"
#include "caverla/engine/src/ir/fft.h"
#include "caverla/engine/src/ir/flac.h"
#include "caverla/engine/src/ir/wav.h"

#ifdef TRAMSEL_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace caverla;

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double children_seconds() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

// CPU seconds of a child command, or a negative number when it failed.
double run_child(const std::string& command) {
  const double before = children_seconds();
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return -1.0;
  return children_seconds() - before;
}

bool have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

double minimum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

void print_row(const std::string& what, const std::vector<double>& ours, const std::vector<double>& peer,
               const char* unit, double scale) {
  std::vector<double> ratio;
  for (std::size_t i = 0; i < ours.size(); ++i) ratio.push_back(ours[i] / peer[i]);
  std::printf("%-34s ours min %9.3f med %9.3f %s | peer min %9.3f med %9.3f %s | ours/peer min %.2f med %.2f\n",
              what.c_str(), minimum(ours) * scale, median(ours) * scale, unit, minimum(peer) * scale,
              median(peer) * scale, unit, minimum(ours) / minimum(peer), median(ratio));
}

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fs::file_size(p)));
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8));
}

// A plain WAV header: format 1 (integer PCM) or 3 (float).
std::vector<std::uint8_t> wav_header(std::uint16_t format, unsigned channels, unsigned bits, std::uint32_t rate,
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

void write_float_wav(const fs::path& p, const std::vector<float>& l, const std::vector<float>& r) {
  std::vector<std::uint8_t> b = wav_header(3, 2, 32, 48000, l.size() * 8);
  const std::size_t at = b.size();
  b.resize(at + l.size() * 8);
  float* out = reinterpret_cast<float*>(b.data() + at);
  for (std::size_t i = 0; i < l.size(); ++i) out[2 * i] = l[i], out[2 * i + 1] = r[i];
  write_file(p, b);
}

// The bytes of a WAV file's data chunk.
std::vector<std::uint8_t> wav_data(const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 12; i + 8 <= bytes.size();) {
    std::uint32_t size = 0;
    std::memcpy(&size, &bytes[i + 4], 4);
    if (std::memcmp(&bytes[i], "data", 4) == 0) {
      const std::size_t end = std::min<std::size_t>(bytes.size(), i + 8 + size);
      return {bytes.begin() + std::ptrdiff_t(i + 8), bytes.begin() + std::ptrdiff_t(end)};
    }
    i += 8 + size + (size & 1);
  }
  return {};
}

std::vector<float> decaying_noise(std::size_t n, unsigned seed, float tau) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = u(rng) * std::exp(-float(i) / tau) * 0.05f;
  return x;
}

// ---- Convolver ----

// Ours as a program would be: read both files, build the pair, convolve in
// 64-sample blocks through the tail, write the file.
double our_convolution(const fs::path& ir, const fs::path& in, const fs::path& out, bool by_sample) {
  const double start = thread_seconds();
  const auto impulse = std::get<ir::DecodedIr>(ir::read_wav(read_file(ir)));
  const auto input = std::get<ir::DecodedIr>(ir::read_wav(read_file(in)));
  ir::ConvolverPair pair = ir::make_convolver_pair(impulse.channels[0], impulse.channels[1]);
  const std::vector<float>& l = input.channels[0];
  const std::vector<float>& r = input.channels[1];
  const std::size_t frames = l.size();
  std::vector<float> yl(frames), yr(frames);
  for (std::size_t at = 0; at < frames; at += 64) {
    const std::size_t n = std::min<std::size_t>(64, frames - at);
    if (by_sample) {
      // The IR player's path: one call a sample.
      for (std::size_t i = at; i < at + n; ++i) yl[i] = pair.left.process(l[i]), yr[i] = pair.right.process(r[i]);
    } else {
      pair.left.process(l.data() + at, yl.data() + at, n);
      pair.right.process(r.data() + at, yr.data() + at, n);
    }
  }
  write_float_wav(out, yl, yr);
  return thread_seconds() - start;
}

bool bench_convolver(const fs::path& dir, int rounds) {
  if (!have("fconvolver")) {
    std::printf("convolver: fconvolver is not installed, skipped\n");
    return true;
  }
  const std::size_t signal_frames = 10 * 48000;
  bool ok = true;
  for (double seconds : {0.5, 1.0, 2.0, 5.0, 10.0}) {
    const auto ir_frames = static_cast<std::size_t>(seconds * 48000);
    write_float_wav(dir / "ir.wav", decaying_noise(ir_frames, 1, float(ir_frames) / 6.0f),
                    decaying_noise(ir_frames, 2, float(ir_frames) / 6.0f));
    // The tail rides in the input file as silence, and both sides stop at
    // the file's end (-T): the peer's own tail past its input's end is not
    // silence-fed.
    auto in_l = decaying_noise(signal_frames, 3, 1e9f), in_r = decaying_noise(signal_frames, 4, 1e9f);
    in_l.resize(signal_frames + ir_frames - 1, 0.0f);
    in_r.resize(signal_frames + ir_frames - 1, 0.0f);
    write_float_wav(dir / "in.wav", in_l, in_r);
    std::ofstream(dir / "conf") << "/convolver/new 2 2 64 " << ir_frames << "\n/impulse/read 1 1 1 0 0 0 1 "
                                << (dir / "ir.wav").string() << "\n/impulse/read 2 2 1 0 0 0 2 "
                                << (dir / "ir.wav").string() << "\n";
    const std::string peer_command = "fconvolver -T " + (dir / "conf").string() + " " + (dir / "in.wav").string() +
                                     " " + (dir / "peer.wav").string();
    std::vector<double> ours, by_sample, peer;
    for (int round = 0; round < rounds; ++round) {
      const double p = run_child(peer_command);
      if (p < 0.0) {
        std::printf("convolver %.1f s: fconvolver failed\n", seconds);
        return false;
      }
      peer.push_back(p);
      by_sample.push_back(our_convolution(dir / "ir.wav", dir / "in.wav", dir / "by_sample.wav", true));
      ours.push_back(our_convolution(dir / "ir.wav", dir / "in.wav", dir / "ours.wav", false));
    }
    const auto a = wav_data(read_file(dir / "ours.wav")), b = wav_data(read_file(dir / "peer.wav"));
    const auto a1 = wav_data(read_file(dir / "by_sample.wav"));
    double worst = 0.0, peak = 0.0;
    if (a.size() != b.size()) {
      std::printf("convolver %.1f s: output lengths differ (%zu and %zu frames)\n", seconds, a.size() / 8,
                  b.size() / 8);
      ok = false;
      continue;
    }
    if (a1.size() != b.size()) {
      std::printf("convolver %.1f s: the sample-by-sample output has another length\n", seconds);
      ok = false;
      continue;
    }
    const float* x = reinterpret_cast<const float*>(a.data());
    const float* x1 = reinterpret_cast<const float*>(a1.data());
    const float* y = reinterpret_cast<const float*>(b.data());
    for (std::size_t i = 0; i < a.size() / 4; ++i) {
      worst = std::max({worst, double(std::fabs(x[i] - y[i])), double(std::fabs(x1[i] - y[i]))});
      peak = std::max(peak, double(std::fabs(y[i])));
    }
    // Both sum in single precision in a different order: 1e-5 of the peak.
    if (!(worst <= 1e-5 * peak)) {
      std::printf("convolver %.1f s: outputs differ by %.3g (peak %.3g)\n", seconds, worst, peak);
      ok = false;
      continue;
    }
    char what[96];
    std::snprintf(what, sizeof what, "convolver %4.1f s stereo IR, 10 s + tail", seconds);
    print_row(what, ours, peer, "s  ", 1.0);
    std::snprintf(what, sizeof what, "  the same, one call a sample");
    print_row(what, by_sample, peer, "s  ", 1.0);
  }
  return ok;
}

// ---- FFT ----

bool bench_fft(int rounds) {
#ifndef TRAMSEL_HAVE_FFTW
  std::printf("fft: FFTW is not installed, skipped\n");
  return true;
#else
  bool ok = true;
  for (std::uint32_t n : {512u, 4096u, 16384u}) {
    std::mt19937 rng(n);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> in_re(n), in_im(n);
    for (std::uint32_t i = 0; i < n; ++i) in_re[i] = u(rng), in_im[i] = u(rng);
    ir::FftPlan plan(n);
    std::vector<float> re(n), im(n);
    float* fre = fftwf_alloc_real(n);
    float* fim = fftwf_alloc_real(n);
    fftwf_iodim dim{int(n), 1, 1};
    fftwf_plan peer_plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, fre, fim, fre, fim, FFTW_MEASURE);
    // Each transform starts from the same input again, on both sides.
    auto ours_once = [&] {
      std::copy(in_re.begin(), in_re.end(), re.begin());
      std::copy(in_im.begin(), in_im.end(), im.begin());
      ir::fft(plan, re.data(), im.data());
    };
    auto peer_once = [&] {
      std::copy(in_re.begin(), in_re.end(), fre);
      std::copy(in_im.begin(), in_im.end(), fim);
      fftwf_execute_split_dft(peer_plan, fre, fim, fre, fim);
    };
    ours_once();
    peer_once();
    double worst = 0.0, peak = 0.0;
    for (std::uint32_t k = 0; k < n; ++k) {
      worst = std::max(worst, double(std::hypot(re[k] - fre[k], im[k] - fim[k])));
      peak = std::max(peak, double(std::hypot(fre[k], fim[k])));
    }
    // Bins of a float transform agree to a few units of 1e-7 times the input's norm.
    const double norm = std::sqrt(double(n) * 2.0 / 3.0);
    if (!(worst <= 1e-5 * norm)) {
      std::printf("fft %u: bins differ by %.3g (norm %.3g, peak %.3g)\n", n, worst, norm, peak);
      ok = false;
    }
    const int batch = int(4000000 / (n * 14));
    std::vector<double> ours, peer;
    for (int round = 0; round < rounds * 4; ++round) {
      double t = thread_seconds();
      for (int i = 0; i < batch; ++i) ours_once();
      ours.push_back((thread_seconds() - t) / batch);
      t = thread_seconds();
      for (int i = 0; i < batch; ++i) peer_once();
      peer.push_back((thread_seconds() - t) / batch);
    }
    fftwf_destroy_plan(peer_plan);
    fftwf_free(fre);
    fftwf_free(fim);
    char what[64];
    std::snprintf(what, sizeof what, "fft %u points (with the copy in)", n);
    print_row(what, ours, peer, "us ", 1e6);
  }
  return ok;
#endif
}

// ---- FLAC ----

// Ours as a program would be: read the file, decode, write 24- or 16-bit WAV.
double our_flac_decode(const fs::path& in, const fs::path& out) {
  const double start = thread_seconds();
  const auto decoded = std::get<ir::DecodedFlac>(ir::decode_flac(read_file(in)));
  const unsigned channels = unsigned(decoded.channels.size());
  const unsigned bytes = decoded.bits_per_sample / 8;
  const std::size_t frames = decoded.channels[0].size();
  std::ofstream file(out, std::ios::binary);
  const auto header = wav_header(1, channels, decoded.bits_per_sample, decoded.sample_rate, frames * channels * bytes);
  file.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
  // Interleaved through a small buffer, as a streaming writer would.
  std::vector<std::uint8_t> b(65536);
  std::size_t at = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      const auto v = static_cast<std::uint32_t>(decoded.channels[c][i]);
      for (unsigned k = 0; k < bytes; ++k) b[at++] = std::uint8_t(v >> (8 * k));
    }
    if (at + 64 > b.size()) {
      file.write(reinterpret_cast<const char*>(b.data()), std::streamsize(at));
      at = 0;
    }
  }
  file.write(reinterpret_cast<const char*>(b.data()), std::streamsize(at));
  file.close();
  return thread_seconds() - start;
}

bool bench_flac(const fs::path& dir, int rounds) {
  if (!have("flac")) {
    std::printf("flac: the flac program is not installed, skipped\n");
    return true;
  }
  struct Case {
    unsigned channels, bits, level;
  } cases[] = {{2, 24, 5}, {2, 24, 8}, {2, 16, 5}, {1, 16, 8}};
  bool ok = true;
  for (const Case& k : cases) {
    // 60 s of a decaying noisy chord at 48 kHz, the kind of content an impulse has.
    const std::size_t frames = 60 * 48000;
    std::mt19937 rng(k.bits + k.channels);
    std::normal_distribution<double> g(0.0, 1.0);
    const double full = std::ldexp(1.0, int(k.bits) - 1) - 1;
    std::vector<std::uint8_t> raw;
    raw.reserve(frames * k.channels * k.bits / 8);
    for (std::size_t i = 0; i < frames; ++i) {
      for (unsigned c = 0; c < k.channels; ++c) {
        const double v = 0.5 * std::sin(0.011 * double(i) * (c + 1)) * std::exp(-double(i % 240000) / 60000.0) +
                         0.02 * g(rng) * std::exp(-double(i % 240000) / 90000.0);
        const auto s = static_cast<std::int64_t>(std::clamp(v, -1.0, 1.0) * full);
        for (unsigned b = 0; b < k.bits / 8; ++b) raw.push_back(std::uint8_t(std::uint64_t(s) >> (8 * b)));
      }
    }
    write_file(dir / "in.raw", raw);
    // Without an MD5 signature: the peer would check it, which ours does not do.
    const std::string encode = "flac -f -s --no-md5-sum -" + std::to_string(k.level) +
                               " --force-raw-format --endian=little --sign=signed --channels=" +
                               std::to_string(k.channels) + " --bps=" + std::to_string(k.bits) +
                               " --sample-rate=48000 -o " + (dir / "in.flac").string() + " " +
                               (dir / "in.raw").string();
    if (run_child(encode) < 0.0) {
      std::printf("flac: encoding failed\n");
      return false;
    }
    const std::string decode = "flac -d -f -s -o " + (dir / "peer.wav").string() + " " + (dir / "in.flac").string();
    std::vector<double> ours, peer;
    for (int round = 0; round < rounds; ++round) {
      const double p = run_child(decode);
      if (p < 0.0) {
        std::printf("flac: the peer failed to decode\n");
        return false;
      }
      peer.push_back(p);
      ours.push_back(our_flac_decode(dir / "in.flac", dir / "ours.wav"));
    }
    const auto a = wav_data(read_file(dir / "ours.wav")), b = wav_data(read_file(dir / "peer.wav"));
    char what[64];
    std::snprintf(what, sizeof what, "flac -d, %u ch %u bit -%u, 60 s", k.channels, k.bits, k.level);
    if (a != b || a.size() != raw.size()) {
      std::printf("%s: decoded samples differ from the peer's\n", what);
      ok = false;
      continue;
    }
    print_row(what, ours, peer, "s  ", 1.0);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  const fs::path dir = fs::temp_directory_path() / ("caverla_ir_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::printf("CPU time; %d rounds, ours and the peer in turns\n", rounds);
  bool ok = bench_fft(rounds);
  ok = bench_flac(dir, rounds) && ok;
  ok = bench_convolver(dir, rounds) && ok;
  fs::remove_all(dir);
  return ok ? 0 : 1;
}

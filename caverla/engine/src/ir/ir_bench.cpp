// The impulse path beside the tools a user would pick instead: the convolver
// beside fconvolver (jconvolver package) in 64-sample blocks, alone and
// through the reverb engine's IR layer, the FFT beside FFTW, FLAC decoding beside `flac -d`. Each pair does
// the same work on the same input (files in, files out for the two programs;
// the same transform on the same data for the FFT), runs in turns, round
// after round, checks that the two outputs agree, and then prints ours/peer
// with the minimum and median over the rounds.
// The convolution's two sides are whole processes, ours this program run
// again as a child that does one job; the FLAC decoder's peer runs as a fresh
// process and ours in this one, which keeps its freed memory for the next
// round as a long-running host does.
//
//   caverla_ir_bench [rounds] [fft|flac|convolver ...] [seconds ...]   (all three when none is named;
//                                                                      seconds: the impulse lengths)
//   caverla_ir_bench --convolve IR IN OUT | --through-layer IR IN OUT   (the child's jobs)
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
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
#include "caverla/engine/src/ir/conv_peer_bench.h"
#include "caverla/engine/src/ir/fft.h"
#include "caverla/engine/src/ir/flac.h"
#include "caverla/engine/src/ir/impulse.h"
#include "caverla/engine/src/ir/wav.h"
#include "caverla/engine/src/lib/engine.h"

#ifdef TRAMSEL_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace caverla;
using namespace caverla::ir::peer_bench;

// ---- Convolver ----

// Ours as a program would be: read the impulse, build the pair, then read,
// convolve in 64-sample blocks and write, a stretch of the input at a time,
// through the tail.
constexpr std::size_t kStretch = 4096;

int convolve_job(const fs::path& impulse_file, const fs::path& input_file, const fs::path& out) {
  const auto impulse = std::get<ir::DecodedIr>(ir::read_wav(read_file(impulse_file)));
  ir::ConvolverPair pair = ir::make_convolver_pair(impulse.channels[0], impulse.channels[1]);
  StereoWavReader in(input_file);
  StereoWavWriter writer(out, in.frames());
  std::vector<float> l(kStretch), r(kStretch), yl(kStretch), yr(kStretch);
  while (const std::size_t got = in.read(l.data(), r.data(), kStretch)) {
    for (std::size_t at = 0; at < got; at += 64) {
      const std::size_t n = std::min<std::size_t>(64, got - at);
      pair.left.process(l.data() + at, yl.data() + at, n);
      pair.right.process(r.data() + at, yr.data() + at, n);
    }
    writer.write(yl.data(), yr.data(), got);
  }
  return 0;
}

// The same through the reverb engine: an IR layer at its default settings,
// fully wet, the other layers off, in 64-sample blocks as a host gives them:
// the engine made for the document's kinds as the plug-in makes it, the
// impulse prepared (what the plug-in's worker does), the layer's 10 ms
// fade-in run on silence, the blocks through the tail.
int through_layer_job(const fs::path& impulse_file, const fs::path& input_file, const fs::path& out) {
  Preset p;  // every layer and strip at its defaults
  for (auto& layer : p.layers) layer.on = false;
  p.layers[0].on = true;
  p.layers[0].kind = LayerKind::Ir;
  p.global.mix = 100;
  std::array<unsigned, 4> kinds{};
  for (std::size_t i = 0; i < 4; ++i) kinds[i] = layer::kind_bit(p.layers[i].kind) & layer::kAllKinds;
  Engine engine(48000.0f, kinds);
  std::vector<float> l(kStretch, 0.0f), r(kStretch, 0.0f);
  for (int i = 0; i < 480 / 64 + 1; ++i) engine.process_block({l.data(), 64}, {r.data(), 64}, p, 120.0f);
  const auto impulse = std::get<ir::DecodedIr>(ir::read_wav(read_file(impulse_file)));
  engine.install_ir(0, "bench", ir::prepare_ir(impulse.channels, float(impulse.rate), 48000.0f));
  StereoWavReader in(input_file);
  StereoWavWriter writer(out, in.frames());
  while (const std::size_t got = in.read(l.data(), r.data(), kStretch)) {
    for (std::size_t at = 0; at < got; at += 64) {
      const std::size_t n = std::min<std::size_t>(64, got - at);
      engine.process_block({l.data() + at, n}, {r.data() + at, n}, p, 120.0f);
    }
    writer.write(l.data(), r.data(), got);
  }
  return 0;
}

bool bench_convolver(const fs::path& dir, int rounds, const std::string& self, const std::vector<double>& lengths) {
  auto child = [self](const char* job) {
    return [self, job](const ConvolverCase& c, const fs::path& out) {
      return self + " " + job + " " + c.impulse.string() + " " + c.input.string() + " " + out.string();
    };
  };
  return bench_convolver_sides(dir, rounds,
                               {{"10 s + tail, 64-sample blocks", child("--convolve"), false},
                                {"the same through the engine's IR layer", child("--through-layer"), true}},
                               lengths.empty() ? convolver_lengths() : lengths);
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
  if (argc == 5 && std::strcmp(argv[1], "--convolve") == 0) return convolve_job(argv[2], argv[3], argv[4]);
  if (argc == 5 && std::strcmp(argv[1], "--through-layer") == 0) return through_layer_job(argv[2], argv[3], argv[4]);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<double> lengths;
  bool named = false;
  for (int i = 2; i < argc; ++i) {
    if (std::isdigit(static_cast<unsigned char>(argv[i][0]))) lengths.push_back(std::atof(argv[i]));
    else named = true;
  }
  auto wanted = [&](const char* part) {
    if (!named) return true;
    for (int i = 2; i < argc; ++i)
      if (std::strcmp(argv[i], part) == 0) return true;
    return false;
  };
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  const fs::path dir = fs::temp_directory_path() / ("caverla_ir_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::printf("CPU time; %d rounds, ours and the peer in turns\n", rounds);
  bool ok = true;
  if (wanted("fft")) ok = bench_fft(rounds) && ok;
  if (wanted("flac")) ok = bench_flac(dir, rounds) && ok;
  if (wanted("convolver")) ok = bench_convolver(dir, rounds, fs::canonical("/proc/self/exe").string(), lengths) && ok;
  fs::remove_all(dir);
  return ok ? 0 : 1;
}

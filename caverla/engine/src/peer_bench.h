// What the emulated units' benchmarks share: CPU clocks, a noise input, the
// median, Debian's LV2 plug-ins rendered offline by lv2file as the peer
// (a 32-bit float stereo WAV in, one out), and an LV2 plug-in loaded into
// this process and run block by block, for peers that need host features
// lv2file does not offer.
#pragma once

#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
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

inline double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// An LV2 plug-in with stereo audio ports run in this process, as a host runs
// it: the features it requires (URID map, options with the block length and
// rate, a worker schedule that takes no work), event ports holding empty
// sequences, control ports at the values given. The LV2 interfaces are plain
// C records, declared here as the specification lays them out.
class Lv2Plugin {
 public:
  struct Port {
    std::uint32_t index;
    float value;
  };

  // `binary` in `bundle`; audio ports in_l, in_r, out_l, out_r; atom ports
  // (input, output); controls. Check loaded() after.
  Lv2Plugin(const std::string& bundle, const std::string& binary, const std::string& uri, double rate,
            std::uint32_t max_block, const std::array<std::uint32_t, 4>& audio, const std::vector<std::uint32_t>& atoms_in,
            const std::vector<std::uint32_t>& atoms_out, const std::vector<Port>& controls)
      : controls_(controls) {
    library_ = dlopen((bundle + "/" + binary).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) return;
    auto entry = reinterpret_cast<const Descriptor* (*)(std::uint32_t)>(dlsym(library_, "lv2_descriptor"));
    if (!entry) return;
    for (std::uint32_t i = 0; (descriptor_ = entry(i)) != nullptr; ++i)
      if (uri == descriptor_->uri) break;
    if (!descriptor_) return;
    map_.handle = this;
    map_.map = [](void* self, const char* u) { return static_cast<Lv2Plugin*>(self)->urid(u); };
    schedule_.handle = this;
    schedule_.schedule_work = [](void*, std::uint32_t, const void*) { return 0; };
    rate_value_ = static_cast<float>(rate);
    block_value_ = static_cast<std::int32_t>(max_block);
    const std::uint32_t int_type = urid("http://lv2plug.in/ns/ext/atom#Int");
    const std::uint32_t float_type = urid("http://lv2plug.in/ns/ext/atom#Float");
    options_ = {
        {0, 0, urid("http://lv2plug.in/ns/ext/buf-size#maxBlockLength"), 4, int_type, &block_value_},
        {0, 0, urid("http://lv2plug.in/ns/ext/buf-size#nominalBlockLength"), 4, int_type, &block_value_},
        {0, 0, urid("http://lv2plug.in/ns/ext/parameters#sampleRate"), 4, float_type, &rate_value_},
        {0, 0, 0, 0, 0, nullptr}};
    features_ = {{"http://lv2plug.in/ns/ext/urid#map", &map_},
                 {"http://lv2plug.in/ns/ext/options#options", options_.data()},
                 {"http://lv2plug.in/ns/ext/worker#schedule", &schedule_},
                 {"http://lv2plug.in/ns/ext/buf-size#boundedBlockLength", nullptr}};
    std::vector<const Feature*> list;
    for (const Feature& f : features_) list.push_back(&f);
    list.push_back(nullptr);
    handle_ = descriptor_->instantiate(descriptor_, rate, bundle.c_str(), list.data());
    if (!handle_) return;
    for (int i = 0; i < 4; ++i) {
      buffers_[i].assign(max_block, 0.0f);
      descriptor_->connect_port(handle_, audio[i], buffers_[i].data());
    }
    sequence_type_ = urid("http://lv2plug.in/ns/ext/atom#Sequence");
    chunk_type_ = urid("http://lv2plug.in/ns/ext/atom#Chunk");
    for (std::uint32_t port : atoms_in) atom_in_.push_back({port, std::vector<std::uint32_t>(1024, 0)});
    for (std::uint32_t port : atoms_out) atom_out_.push_back({port, std::vector<std::uint32_t>(1024, 0)});
    for (auto& a : atom_in_) descriptor_->connect_port(handle_, a.port, a.words.data());
    for (auto& a : atom_out_) descriptor_->connect_port(handle_, a.port, a.words.data());
    for (Port& c : controls_) descriptor_->connect_port(handle_, c.index, &c.value);
    if (descriptor_->activate) descriptor_->activate(handle_);
  }
  ~Lv2Plugin() {
    if (handle_) {
      if (descriptor_->deactivate) descriptor_->deactivate(handle_);
      descriptor_->cleanup(handle_);
    }
    if (library_) dlclose(library_);
  }
  Lv2Plugin(const Lv2Plugin&) = delete;
  Lv2Plugin& operator=(const Lv2Plugin&) = delete;

  bool loaded() const { return handle_ != nullptr; }

  // One block of at most the maximum length: the inputs in, the outputs out.
  void run(const float* in_l, const float* in_r, float* out_l, float* out_r, std::uint32_t n) {
    std::copy_n(in_l, n, buffers_[0].data());
    std::copy_n(in_r, n, buffers_[1].data());
    for (auto& a : atom_in_) {
      a.words[0] = 8, a.words[1] = sequence_type_, a.words[2] = 0, a.words[3] = 0;  // an empty sequence
    }
    for (auto& a : atom_out_) {
      a.words[0] = static_cast<std::uint32_t>(4 * a.words.size() - 8), a.words[1] = chunk_type_;  // room to write
    }
    descriptor_->run(handle_, n);
    std::copy_n(buffers_[2].data(), n, out_l);
    std::copy_n(buffers_[3].data(), n, out_r);
  }

 private:
  struct Feature {
    const char* uri;
    void* data;
  };
  struct Descriptor {
    const char* uri;
    void* (*instantiate)(const Descriptor*, double, const char*, const Feature* const*);
    void (*connect_port)(void*, std::uint32_t, void*);
    void (*activate)(void*);
    void (*run)(void*, std::uint32_t);
    void (*deactivate)(void*);
    void (*cleanup)(void*);
    const void* (*extension_data)(const char*);
  };
  struct UridMap {
    void* handle;
    std::uint32_t (*map)(void*, const char*);
  };
  struct Option {
    std::uint32_t context, subject, key, size, type;
    const void* value;
  };
  struct WorkerSchedule {
    void* handle;
    int (*schedule_work)(void*, std::uint32_t, const void*);
  };
  struct AtomPort {
    std::uint32_t port;
    std::vector<std::uint32_t> words;
  };

  std::uint32_t urid(const char* uri) {
    auto [at, added] = urids_.emplace(uri, static_cast<std::uint32_t>(urids_.size() + 1));
    return at->second;
  }

  void* library_ = nullptr;
  const Descriptor* descriptor_ = nullptr;
  void* handle_ = nullptr;
  std::map<std::string, std::uint32_t> urids_;
  UridMap map_{};
  WorkerSchedule schedule_{};
  float rate_value_ = 0.0f;
  std::int32_t block_value_ = 0;
  std::vector<Option> options_;
  std::vector<Feature> features_;
  std::vector<float> buffers_[4];
  std::vector<AtomPort> atom_in_, atom_out_;
  std::vector<Port> controls_;
  std::uint32_t sequence_type_ = 0, chunk_type_ = 0;
};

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

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/rack/amp.h"
#include "tonewright/engine/src/rack/rack_test_support.h"

namespace tonewright::rack {
namespace {

using namespace testing;

std::vector<float> response_of(const CabinetResponse& r) { return {r.begin(), r.end()}; }

double harmonic_ratio(const std::vector<float>& y, double f0) {
  double harmonics = 0.0;
  for (int k = 2; k <= 6; ++k) harmonics += std::pow(tone_amplitude(y, f0 * k, kRate, 9600, 48000), 2);
  return std::sqrt(harmonics) / tone_amplitude(y, f0, kRate, 9600, 48000);
}

TEST(Amp, HarmonicsRiseWithDrive) {
  for (std::uint8_t model : {0, 4, 10}) {
    double previous = -1.0;
    for (float drive : {0.0f, 64.0f, 128.0f}) {
      FxSettings s = only(kAmp);
      s.ampModel = model;
      s.ampCab = 0;
      s.ampDrive = drive;
      s.ampSpeaker = 0;
      Stereo y = render_new(s, sine(48000, 220.0, 0.8f));
      const double ratio = harmonic_ratio(y.left, 220.0);
      EXPECT_GT(ratio, previous) << int(model) << " drive " << drive;
      previous = ratio;
    }
  }
}

TEST(Amp, CascadeOffRunsOneStageAndJc120AlwaysDoes) {
  Amp amp = amp_new(kRate);
  AmpParams p;
  p.model = 7;
  amp_configure(amp, p);
  EXPECT_EQ(amp.stages, 4);
  p.cascade = 0;
  amp_configure(amp, p);
  EXPECT_EQ(amp.stages, 1);
  p.cascade = 1;
  p.model = 10;
  amp_configure(amp, p);
  EXPECT_EQ(amp.stages, 1);
}

TEST(Amp, EveryPedalShapesSilenceToExactZero) {
  for (std::uint8_t pedal = 0; pedal <= 8; ++pedal) {
    for (float drive : {0.0f, 40.0f, 128.0f}) {
      AmpParams p;
      p.pedal = pedal;
      p.pedalDrive = drive;
      p.pedalTone = 30;
      EXPECT_EQ(pedal_shape(0.0f, p, pedal_shape(0.0f, p, 0.0f)), 0.0f) << int(pedal);
    }
  }
  AmpParams boost;
  boost.pedal = 1;
  boost.pedalDrive = 0;
  EXPECT_FLOAT_EQ(pedal_shape(1.0f, boost, 0.0f), 0.35f);
  EXPECT_FLOAT_EQ(soft_sat(3.0f), 1.0f);
  EXPECT_FLOAT_EQ(soft_sat(-10.0f), -1.0f);
}

TEST(Amp, SilenceInGivesSilenceOutAndTheGateCloses) {
  FxSettings s = only(kAmp);
  s.ampPedal = 5;  // the asymmetric fuzz
  s.ampDrive = 128;
  Stereo y = render_new(s, silence(96000));
  EXPECT_LT(peak(y.left, 48000), 1e-6f);
  s.ampGate = 128;
  Stereo hiss = noise(96000, 0.00001f);
  FxRack rack = fx_rack_new(kRate);
  render(rack, hiss, s);
  EXPECT_LT(rack.amp.gate_gain, 0.01f);
}

// Silence in is silence out from the first sample: on a new rack (a new
// layer, a host reset), when the amp is switched on after a while off, and
// when the model changes under silence.
TEST(Amp, SilenceStaysSilentFromTheFirstSampleWhateverTheModelOrPedal) {
  struct Case {
    float rate;
    std::uint8_t model, pedal, cascade;
  };
  std::vector<Case> cases;
  for (float rate : {44100.0f, 48000.0f, 96000.0f})
    for (std::uint8_t model = 0; model < 12; ++model) cases.push_back({rate, model, 0, 1});
  for (std::uint8_t pedal = 1; pedal <= 8; ++pedal) cases.push_back({48000.0f, 7, pedal, 1});
  cases.push_back({48000.0f, 6, 5, 0});
  for (const Case& c : cases) {
    FxSettings s = only(kAmp);
    s.ampModel = c.model, s.ampPedal = c.pedal, s.ampCascade = c.cascade;
    const auto n = static_cast<std::size_t>(0.1f * c.rate);
    FxRack fresh = fx_rack_new(c.rate);
    EXPECT_LT(peak(render(fresh, silence(n), s).left), 1e-6f) << c.rate << " model " << int(c.model) << " pedal " << int(c.pedal);

    FxRack later = fx_rack_new(c.rate);
    FxSettings off = s;
    off.ampOn = 0;
    render(later, silence(n), off);
    EXPECT_LT(peak(render(later, silence(n), s).left), 1e-6f) << c.rate << " switched on, model " << int(c.model);

    FxSettings other = s;
    other.ampModel = static_cast<std::uint8_t>((c.model + 5) % 12);
    render(later, silence(n), other);
    EXPECT_LT(peak(render(later, silence(n), s).left), 1e-6f) << c.rate << " model changed to " << int(c.model);
  }
}

TEST(Amp, ARecordWithNaNIsReconfiguredEverySampleAndStaysFinite) {
  Amp amp = amp_new(kRate);
  AmpParams p;
  p.bass = std::numeric_limits<float>::quiet_NaN();
  for (int i = 0; i < 1000; ++i) {
    fx::StereoSample y = amp_process(amp, 0.3f, 0.3f, p);
    ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
    ASSERT_LE(std::fabs(y.left), 8.0f);
  }
}

// Mean power (dB) of a response over a band, on a log grid; a 512-tap
// response is judged by its bands, not by single frequencies.
double band_db(const CabinetResponse& r, double lo, double hi) {
  const std::vector<float> h = response_of(r);
  double sum = 0.0;
  int n = 0;
  for (double f = lo; f < hi; f *= 1.01, ++n) sum += std::pow(response_at(h, f), 2);
  return 10.0 * std::log10(sum / n);
}

TEST(Cabinets, EachResponseHasItsShape) {
  std::array<double, 8> top_minus_mid{}, low_minus_high{};
  for (std::uint8_t cab = 0; cab < 8; ++cab) {
    CabinetResponse r;
    synth_cabinet_ir(cab, kRate, r);
    double norm = 0.0;
    for (float v : r) norm += double(v) * v;
    EXPECT_NEAR(std::sqrt(norm), 0.92, 1e-4) << int(cab);
    EXPECT_EQ(r[0], 0.0f);  // the impulse enters at index 2, the tail from 1
    top_minus_mid[cab] = band_db(r, 10000, 20000) - band_db(r, 1000, 4000);
    low_minus_high[cab] = band_db(r, 200, 2000) - band_db(r, 4000, 20000);
  }
  // Every speaker cabinet rolls its top octave off well below its body...
  for (std::uint8_t cab = 1; cab < 8; ++cab) EXPECT_LT(top_minus_mid[cab], -9.0) << int(cab);
  // ..."off" is the brightest and the 8x10 bass cabinet the darkest.
  for (std::uint8_t cab = 1; cab < 8; ++cab) EXPECT_GT(top_minus_mid[0], top_minus_mid[cab]) << int(cab);
  for (std::uint8_t cab = 0; cab < 8; ++cab) {
    if (cab != 6) {
      EXPECT_GT(low_minus_high[6], low_minus_high[cab]) << int(cab);
    }
  }
}

TEST(Cabinets, OffIsMildButNoBypass) {
  CabinetResponse r;
  synth_cabinet_ir(0, kRate, r);
  EXPECT_EQ(r[0], 0.0f);
  // Two samples late and spread over a short filter and tail, not a single tap.
  std::size_t strongest = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (std::fabs(r[i]) > std::fabs(r[strongest])) strongest = i;
  }
  EXPECT_LE(strongest, 4u);
  EXPECT_LT(std::fabs(r[strongest]), 0.9f);
}

TEST(Cabinets, UserCabinetWithoutAResponseSoundsLikeV30) {
  Amp user = amp_new(kRate);
  amp_select_cabinet(user, 8);
  CabinetResponse v30;
  synth_cabinet_ir(3, kRate, v30);
  EXPECT_EQ(user.cab_left.response, v30);
}

TEST(Cabinets, ALoadedUserResponseIsHeardAtOnce) {
  Amp amp = amp_new(kRate);
  AmpParams p;
  p.cab = 8;
  amp_process(amp, 0.0f, 0.0f, p);
  std::vector<float> ir(600, 0.0f);
  ir[100] = 1.0f;
  amp_load_user_cab_ir(amp, ir, kRate);
  // No control moves; the next samples already go through the new response.
  EXPECT_EQ(amp.cab_left.response[100], 0.92f);
  EXPECT_EQ(amp.cab_right.response[100], 0.92f);
  EXPECT_EQ(amp.cab_left.response[3], 0.0f);

  // Loaded while another cabinet plays: nothing changes until "user" is chosen.
  Amp other = amp_new(kRate);
  amp_load_user_cab_ir(other, ir, kRate);
  CabinetResponse v30;
  synth_cabinet_ir(3, kRate, v30);
  EXPECT_EQ(other.cab_left.response, v30);
  p.cab = 8;
  amp_process(other, 0.0f, 0.0f, p);
  EXPECT_EQ(other.cab_left.response[100], 0.92f);
}

TEST(Cabinets, UserResponsesAreResampledCutAndNormalised) {
  Amp amp = amp_new(kRate);
  std::vector<float> ramp(2000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i + 1);
  // At half the engine's rate each input sample spans two taps.
  amp_load_user_cab_ir(amp, ramp, kRate / 2);
  EXPECT_NEAR(amp.user_response[1] / amp.user_response[0], 1.5f, 1e-5f);
  EXPECT_NEAR(amp.user_response[2] / amp.user_response[0], 2.0f, 1e-5f);
  double norm = 0.0;
  for (float v : amp.user_response) norm += double(v) * v;
  EXPECT_NEAR(std::sqrt(norm), 0.92, 1e-4);
  // All zeros stay zeros (no normalisation) and the empty input unloads.
  std::vector<float> zeros(100, 0.0f);
  amp_load_user_cab_ir(amp, zeros, kRate);
  EXPECT_TRUE(amp.user_loaded);
  EXPECT_EQ(amp.user_response[0], 0.0f);
  amp_load_user_cab_ir(amp, {}, kRate);
  EXPECT_FALSE(amp.user_loaded);
}

TEST(Cabinets, LoadingAndSwitchingAllocateNothing) {
  Amp amp = amp_new(kRate);
  std::vector<float> ir(3000, 0.1f);
  AmpParams p;
  fx::testing::AllocationWatch watch;
  amp_load_user_cab_ir(amp, ir, 44100.0f);
  for (std::uint8_t cab = 0; cab <= 8; ++cab) {
    p.cab = cab;
    amp_process(amp, 0.1f, 0.1f, p);
  }
  EXPECT_EQ(watch.count(), 0u);
}

// A small WAV writer for the reader's fixtures.
struct Wav {
  std::vector<std::uint8_t> bytes;
  void put(const char* tag) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(tag[i]));
  }
  void u16(std::uint32_t v) { bytes.push_back(v & 0xFF), bytes.push_back((v >> 8) & 0xFF); }
  void u32(std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
};

Wav wav_file(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
             const std::vector<std::uint8_t>& data, std::uint32_t declared_data = 0xFFFFFFFFu) {
  Wav w;
  w.put("RIFF");
  w.u32(0);
  w.put("WAVE");
  w.put("LIST");  // a chunk to skip, odd-sized with its pad byte
  w.u32(3);
  w.bytes.insert(w.bytes.end(), {'a', 'b', 'c', 0});
  w.put("fmt ");
  w.u32(16);
  w.u16(tag);
  w.u16(channels);
  w.u32(rate);
  w.u32(rate * channels * ((bits + 7) / 8));
  w.u16(channels * ((bits + 7) / 8));
  w.u16(bits);
  w.put("data");
  w.u32(declared_data == 0xFFFFFFFFu ? std::uint32_t(data.size()) : declared_data);
  w.bytes.insert(w.bytes.end(), data.begin(), data.end());
  return w;
}

std::vector<std::uint8_t> le16(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  for (int s : v) out.push_back(std::uint8_t(s & 0xFF)), out.push_back(std::uint8_t((s >> 8) & 0xFF));
  return out;
}

std::string error_of(const std::vector<std::uint8_t>& bytes) {
  auto r = load_cabinet_wav(bytes);
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "";
}

TEST(CabinetWav, RefusesWhatItCannotReadWithItsSentence) {
  const std::vector<std::uint8_t> pcm = le16({1000, -1000});
  Wav no_fmt;
  no_fmt.put("RIFF"), no_fmt.u32(0), no_fmt.put("WAVE"), no_fmt.put("data"), no_fmt.u32(40);
  no_fmt.bytes.resize(60, 0);
  Wav no_data;
  no_data.put("RIFF"), no_data.u32(0), no_data.put("WAVE"), no_data.put("fmt "), no_data.u32(16);
  no_data.u16(1), no_data.u16(1), no_data.u32(48000), no_data.u32(96000), no_data.u16(2), no_data.u16(16);
  no_data.bytes.resize(48, 0);
  std::vector<std::uint8_t> nan_data(4);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(nan_data.data(), &nan, 4);
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string error;
  } cases[] = {
      {{}, "not a RIFF/WAVE file"},
      {std::vector<std::uint8_t>(43, 0), "not a RIFF/WAVE file"},
      {std::vector<std::uint8_t>(100, 'x'), "not a RIFF/WAVE file"},
      {no_fmt.bytes, "the file has no fmt chunk"},
      {no_data.bytes, "the file has no audio data"},
      {wav_file(1, 0, 48000, 16, pcm).bytes, "the file declares no channels or no sample rate"},
      {wav_file(1, 1, 0, 16, pcm).bytes, "the file declares no channels or no sample rate"},
      {wav_file(3, 1, 48000, 24, pcm).bytes, "a float WAV must be 32-bit, not 24"},
      {wav_file(2, 1, 48000, 16, pcm).bytes, "unsupported WAV encoding (format tag 2)"},
      {wav_file(1, 1, 48000, 40, pcm).bytes, "unsupported bit depth: 40"},
      {wav_file(1, 1, 48000, 0, pcm).bytes, "unsupported bit depth: 0"},
      {wav_file(1, 1, 48000, 12, pcm).bytes, "unsupported bit depth: 12"},
      {wav_file(1, 1, 48000, 12, {}).bytes, "the file holds no samples"},
      {wav_file(1, 2, 48000, 16, {1, 2}).bytes, "the file holds no samples"},
      {wav_file(3, 1, 48000, 32, nan_data).bytes, "the file holds non-finite samples"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.error);
}

TEST(CabinetWav, DecodesEveryEncodingToTheMeanOfItsChannels) {
  auto samples_of = [](const Wav& w) {
    auto r = load_cabinet_wav(w.bytes);
    EXPECT_TRUE(std::holds_alternative<CabinetWav>(r)) << error_of(w.bytes);
    return std::holds_alternative<CabinetWav>(r) ? std::get<CabinetWav>(r) : CabinetWav{};
  };
  CabinetWav s16 = samples_of(wav_file(1, 1, 44100, 16, le16({16384, -32768})));
  EXPECT_EQ(s16.rate, 44100.0f);
  EXPECT_EQ(s16.samples, (std::vector<float>{0.5f, -1.0f}));
  CabinetWav stereo = samples_of(wav_file(1, 2, 48000, 16, le16({16384, -16384, 8192, 8192})));
  EXPECT_EQ(stereo.samples, (std::vector<float>{0.0f, 0.25f}));
  CabinetWav u8 = samples_of(wav_file(1, 1, 8000, 8, {128, 192, 0}));
  EXPECT_EQ(u8.samples, (std::vector<float>{0.0f, 0.5f, -1.0f}));
  CabinetWav s24 = samples_of(wav_file(1, 1, 48000, 24, {0x00, 0x00, 0x40, 0x00, 0x00, 0x80}));
  EXPECT_EQ(s24.samples, (std::vector<float>{0.5f, -1.0f}));
  CabinetWav ext24 = samples_of(wav_file(0xFFFE, 1, 48000, 24, {0x00, 0x00, 0xC0}));
  EXPECT_EQ(ext24.samples, (std::vector<float>{-0.5f}));
  std::vector<std::uint8_t> f32(4);
  const float quarter = 0.25f;
  std::memcpy(f32.data(), &quarter, 4);
  EXPECT_EQ(samples_of(wav_file(3, 1, 48000, 32, f32)).samples, (std::vector<float>{0.25f}));
  EXPECT_EQ(samples_of(wav_file(0xFFFE, 1, 48000, 32, f32)).samples, (std::vector<float>{0.25f}));
  CabinetWav s32 = samples_of(wav_file(1, 1, 48000, 32, {0, 0, 0, 0x40}));
  EXPECT_EQ(s32.samples, (std::vector<float>{0.5f}));
}

// Files as sox and ffmpeg write them, a 1 kHz sine at half scale: from 24
// bits on they use the extensible header, whose sub-format says integer or
// float, so 32-bit integer files are neither refused nor read four times too loud.
TEST(CabinetWav, ReadsWhatSoxAndFfmpegWrite) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("cabinet-wav-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string sox = "sox -n -r 48000 ", tone = " synth 0.05 sine 1000 vol 0.5 2>&1";
  const std::string ffmpeg =
      "ffmpeg -nostdin -loglevel error -f lavfi -i 'aevalsrc=0.5*sin(2*PI*1000*t):s=48000:d=0.05' -y ";
  const struct {
    const char* name;
    std::string command;
  } cases[] = {
      {"sox-s32.wav", sox + "-c 1 -b 32 -e signed-integer "},
      {"sox-s24-stereo.wav", sox + "-c 2 -b 24 "},
      {"sox-f32.wav", sox + "-c 1 -b 32 -e float "},
      {"sox-s16.wav", sox + "-c 1 -b 16 "},
      {"ffmpeg-s32.wav", ffmpeg + "-c:a pcm_s32le "},
      {"ffmpeg-f32.wav", ffmpeg + "-c:a pcm_f32le "},
      {"ffmpeg-s24.wav", ffmpeg + "-c:a pcm_s24le "},
  };
  for (const auto& c : cases) {
    const fs::path path = dir / c.name;
    const bool is_sox = c.command.starts_with("sox");
    const std::string command = c.command + "'" + path.string() + "'" + (is_sox ? tone : std::string(" 2>&1"));
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (the Debian packages sox and ffmpeg)";
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto r = load_cabinet_wav(bytes);
    ASSERT_TRUE(std::holds_alternative<CabinetWav>(r)) << c.name << ": " << error_of(bytes);
    const CabinetWav& wav = std::get<CabinetWav>(r);
    EXPECT_EQ(wav.rate, 48000.0f) << c.name;
    EXPECT_NEAR(wav.samples.size(), 2400.0, 2.0) << c.name;
    float peak = 0.0f;
    for (float v : wav.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5f, 0.01f) << c.name;
  }
  fs::remove_all(dir);
}

TEST(CabinetWav, TruncatedAndOverstatedFilesAreReadUpToTheirEnd) {
  // The data chunk claims 4 GB; only the bytes present are read, and what is
  // allocated follows them, not the header.
  Wav w = wav_file(1, 1, 48000, 16, le16({100, 200, 300}), 0xFFFFFFF0u);
  w.bytes.push_back(7);  // half a frame
  fx::testing::AllocationWatch watch;
  auto r = load_cabinet_wav(w.bytes);
  ASSERT_TRUE(std::holds_alternative<CabinetWav>(r));
  EXPECT_EQ(std::get<CabinetWav>(r).samples.size(), 3u);
  EXPECT_LE(watch.count(), 2u);
  // A chunk size that runs past the end stops the walk without reading past it.
  Wav broken = wav_file(1, 1, 48000, 16, le16({1}));
  broken.bytes[16] = 0xFF, broken.bytes[17] = 0xFF, broken.bytes[18] = 0xFF, broken.bytes[19] = 0xFF;
  EXPECT_EQ(error_of(broken.bytes), "the file has no fmt chunk");
}

TEST(CabinetWav, HugeFilesDecodeOnlyTheHeardPart) {
  std::vector<std::uint8_t> pcm(2 * (kMaxCabinetWavFrames + 1000), 0);
  auto r = load_cabinet_wav(wav_file(1, 1, 48000, 16, pcm).bytes);
  ASSERT_TRUE(std::holds_alternative<CabinetWav>(r));
  EXPECT_EQ(std::get<CabinetWav>(r).samples.size(), kMaxCabinetWavFrames);
}

}  // namespace
}  // namespace tonewright::rack

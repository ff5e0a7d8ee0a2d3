#include "tools/render/wav.h"

#include <cstring>

namespace tramsel::tools::render {

namespace {
void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
void put16(std::string& s, std::uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}
std::uint32_t get(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + std::size_t(i)]);
  return v;
}
}  // namespace

std::string encode_wav(const Audio& audio) {
  std::uint16_t channels = std::uint16_t(audio.channels.size());
  std::size_t frames = audio.frames();
  std::uint32_t data_bytes = std::uint32_t(frames * channels * 4);
  std::string out = "RIFF";
  put32(out, 36 + 14 + data_bytes);  // fmt of 18 bytes with an empty extension
  out += "WAVEfmt ";
  put32(out, 18);
  put16(out, 3);  // IEEE float
  put16(out, channels);
  put32(out, audio.rate);
  put32(out, audio.rate * channels * 4u);
  put16(out, std::uint16_t(channels * 4));
  put16(out, 32);
  put16(out, 0);
  out += "fact";
  put32(out, 4);
  put32(out, std::uint32_t(frames));
  out += "data";
  put32(out, data_bytes);
  out.reserve(out.size() + data_bytes);
  for (std::size_t f = 0; f < frames; ++f)
    for (std::uint16_t c = 0; c < channels; ++c) {
      std::uint32_t bits;
      std::memcpy(&bits, &audio.channels[c][f], 4);
      put32(out, bits);
    }
  return out;
}

Audio decode_wav(std::string_view b, std::string& error) {
  error.clear();
  Audio a;
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") {
    error = "not a RIFF/WAVE file";
    return a;
  }
  std::uint16_t format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::string_view data;
  bool have_fmt = false;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    std::string_view tag = b.substr(at, 4);
    std::uint32_t len = get(b, at + 4, 4);
    std::size_t body = at + 8;
    std::size_t avail = std::min<std::size_t>(len, b.size() - body);
    if (tag == "fmt " && avail >= 16) {
      format = std::uint16_t(get(b, body, 2));
      channels = std::uint16_t(get(b, body + 2, 2));
      rate = get(b, body + 4, 4);
      bits = std::uint16_t(get(b, body + 14, 2));
      if (format == 0xFFFE && avail >= 26) format = std::uint16_t(get(b, body + 24, 2));
      have_fmt = true;
    } else if (tag == "data") {
      data = b.substr(body, avail);
    }
    at = body + avail + (avail & 1);
  }
  if (!have_fmt) {
    error = "the file has no fmt chunk";
    return a;
  }
  if (channels == 0 || rate == 0) {
    error = "the file declares no channels or no sample rate";
    return a;
  }
  bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
  bool flt = format == 3 && bits == 32;
  if (!pcm && !flt) {
    error = "unsupported WAV encoding (format tag " + std::to_string(format) + ", " + std::to_string(bits) + " bits)";
    return a;
  }
  std::size_t width = bits / 8;
  std::size_t frames = data.size() / (width * channels);
  if (frames == 0) {
    error = "the file has no audio data";
    return a;
  }
  a.rate = rate;
  a.channels.assign(channels, std::vector<float>(frames));
  for (std::size_t f = 0; f < frames; ++f)
    for (std::size_t c = 0; c < channels; ++c) {
      std::size_t at = (f * channels + c) * width;
      float v;
      if (flt) {
        std::uint32_t u = get(data, at, 4);
        std::memcpy(&v, &u, 4);
      } else if (bits == 16) {
        v = float(std::int16_t(get(data, at, 2))) / 32768.0f;
      } else if (bits == 24) {
        std::int32_t s = std::int32_t(get(data, at, 3) << 8) >> 8;
        v = float(s) / 8388608.0f;
      } else {
        v = float(double(std::int32_t(get(data, at, 4))) / 2147483648.0);
      }
      a.channels[c][f] = v;
    }
  return a;
}

}  // namespace tramsel::tools::render

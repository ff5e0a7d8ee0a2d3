#include "tools/render/render.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <span>

#include "base/text/text.h"

namespace tramsel::tools::render {

using platform::plugin::host::HostBlock;
using platform::plugin::host::HostedPlugin;

std::vector<AutomationPoint> parse_automation(std::string_view text, std::string& error) {
  std::vector<AutomationPoint> out;
  std::size_t line_no = 0;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = base::text::trim_ascii(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++line_no;
    if (line.empty() || line.front() == '#') continue;
    // Time first, value last; the parameter's name may hold spaces.
    std::size_t first = line.find_first_of(" \t");
    std::size_t last = line.find_last_of(" \t");
    AutomationPoint p;
    bool ok = first != std::string_view::npos && last > first;
    if (ok) {
      std::string_view t = line.substr(0, first), v = line.substr(last + 1);
      p.param = std::string(base::text::trim_ascii(line.substr(first, last - first)));
      auto r1 = std::from_chars(t.data(), t.data() + t.size(), p.seconds);
      auto r2 = std::from_chars(v.data(), v.data() + v.size(), p.value);
      ok = r1.ec == std::errc() && r1.ptr == t.data() + t.size() && r2.ec == std::errc() &&
           r2.ptr == v.data() + v.size() && std::isfinite(p.seconds) && p.seconds >= 0 && std::isfinite(p.value) &&
           !p.param.empty();
    }
    if (!ok) {
      error = "automation line " + std::to_string(line_no) + " is not \"<seconds> <parameter> <value>\"";
      return {};
    }
    out.push_back(std::move(p));
  }
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.seconds < b.seconds; });
  return out;
}

RenderResult render(HostedPlugin& plugin, const RenderInput& input, const RenderSettings& s, const Progress& progress) {
  RenderResult result;
  if (!(s.rate >= 8000 && s.rate <= 768000)) {
    result.error = "the sample rate must lie between 8000 and 768000 Hz";
    return result;
  }
  if (s.block == 0 || s.block > 65536) {
    result.error = "the block size must lie between 1 and 65536";
    return result;
  }
  // Parameters by name, then case-insensitively.
  auto params = plugin.params();
  struct Change {
    std::uint64_t frame;
    std::uint32_t id;
    double value;
  };
  std::vector<Change> changes;
  for (const AutomationPoint& p : input.automation) {
    const platform::plugin::host::HostParam* found = nullptr;
    for (auto& hp : params)
      if (hp.name == p.param) found = &hp;
    if (!found)
      for (auto& hp : params)
        if (base::text::equals_ascii_nocase(hp.name, p.param)) found = &hp;
    if (!found) {
      result.error = "the plug-in has no parameter \"" + p.param + "\"";
      return result;
    }
    changes.push_back({std::uint64_t(std::llround(p.seconds * s.rate)), found->id, p.value});
  }
  double length = s.seconds > 0 ? s.seconds : input.length_seconds + std::max(0.0, s.tail_seconds);
  std::uint64_t total = std::uint64_t(std::llround(length * s.rate));
  if (total > std::uint64_t(s.rate) * 60 * 60 * 6) {
    result.error = "renders are limited to six hours";
    return result;
  }
  if (!plugin.activate(s.rate, s.block)) {
    result.error = "the plug-in did not activate";
    return result;
  }
  result.latency = plugin.latency();
  std::uint32_t out_ch = std::max<std::uint32_t>(1, s.output_channels);
  result.audio.rate = std::uint32_t(std::lround(s.rate));
  result.audio.channels.assign(out_ch, std::vector<float>(total));
  std::uint32_t in_ch = plugin.info().audio_inputs;
  std::vector<std::vector<float>> in_buf(in_ch, std::vector<float>(s.block));

  auto start = std::chrono::steady_clock::now();
  std::size_t next_msg = 0, next_change = 0;
  HostBlock b;
  std::vector<float*> outs(out_ch);
  std::vector<const float*> ins(in_ch);
  double tempo = input.tempo > 0 ? input.tempo : 120;
  for (std::uint64_t at = 0; at < total; at += s.block) {
    std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(s.block, total - at));
    for (std::uint32_t c = 0; c < out_ch; ++c) outs[c] = result.audio.channels[c].data() + at;
    for (std::uint32_t c = 0; c < in_ch; ++c) {
      // A mono input feeds every port channel; none gives silence.
      std::span<const float> src;
      if (!input.audio.channels.empty())
        src = input.audio.channels[std::min<std::size_t>(c, input.audio.channels.size() - 1)];
      std::size_t have = at < src.size() ? std::min<std::size_t>(n, src.size() - at) : 0;
      if (have) std::copy_n(src.data() + at, have, in_buf[c].begin());
      std::fill(in_buf[c].begin() + have, in_buf[c].begin() + n, 0.0f);
      ins[c] = in_buf[c].data();
    }
    b.events.clear();
    b.changes.clear();
    while (next_msg < input.midi.size()) {
      const TimedMessage& m = input.midi[next_msg];
      std::uint64_t frame = std::uint64_t(std::llround(std::max(0.0, m.seconds) * s.rate));
      if (frame >= at + n) break;
      b.events.push_back({std::uint32_t(frame > at ? frame - at : 0), m.status, m.data1, m.data2});
      ++next_msg;
    }
    while (next_change < changes.size() && changes[next_change].frame < at + n) {
      const Change& c = changes[next_change++];
      b.changes.push_back({std::uint32_t(c.frame > at ? c.frame - at : 0), c.id, c.value});
    }
    b.outputs = outs.data();
    b.output_channels = out_ch;
    b.inputs = in_ch ? ins.data() : nullptr;
    b.input_channels = in_ch;
    b.frames = n;
    b.transport.playing = true;
    b.transport.tempo = tempo;
    b.transport.position_seconds = double(at) / s.rate;
    b.transport.position_beats = b.transport.position_seconds / 60.0 * tempo;
    if (!plugin.process(b)) {
      result.error = "the plug-in reported a processing error";
      return result;
    }
    plugin.main_thread_tick();
    if (progress) progress(double(at + n) / s.rate, double(total) / s.rate);
  }
  result.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

std::string played_nothing(const RenderInput& input, std::uint32_t input_channels, const RenderResult& result) {
  // Below a 24-bit file's smallest step, which is silence to any listener.
  constexpr float kSilence = 1.0f / (1 << 24);
  auto sounds = [&](const std::vector<float>& v, std::size_t frames) {
    frames = std::min(frames, v.size());
    return std::any_of(v.begin(), v.begin() + std::ptrdiff_t(frames), [&](float x) { return !(std::fabs(x) <= kSilence); });
  };
  std::size_t frames = result.audio.frames();
  for (const auto& c : result.audio.channels)
    if (sounds(c, frames)) return {};
  double length = double(frames) / std::max<std::uint32_t>(result.audio.rate, 1);
  for (const TimedMessage& m : input.midi)
    if ((m.status & 0xF0) == 0x90 && m.data2 > 0 && m.seconds < length) return "the plug-in played nothing for the notes it was given";
  if (input_channels > 0) {
    std::size_t in_frames = std::size_t(length * input.audio.rate);
    for (const auto& c : input.audio.channels)
      if (sounds(c, in_frames)) return "the plug-in played nothing for the signal it was given";
  }
  return {};
}

}  // namespace tramsel::tools::render

// The offline render: drives a loaded plug-in through a MIDI song (or an input
// signal through an effect) block by block, with parameter automation at exact
// sample positions, and collects the output. The `tramsel-render` command and
// the tests both run it.
//
//   auto points = parse_automation("0.5 finalGain 0.25\n", error);
//   RenderResult r = render(*plugin, input, settings, progress);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plugin/host/host.h"
#include "tools/render/midi_file.h"
#include "tools/render/wav.h"

namespace tramsel::tools::render {

// One line of an automation file: "<seconds> <parameter name> <plain value>".
struct AutomationPoint {
  double seconds = 0;
  std::string param;
  double value = 0;
};

// Blank lines and lines starting with "#" are skipped; a bad line gives its
// number in `error`.
std::vector<AutomationPoint> parse_automation(std::string_view text, std::string& error);

struct RenderInput {
  std::vector<TimedMessage> midi;
  Audio audio;  // effects: the signal to process
  std::vector<AutomationPoint> automation;
  double tempo = 120;
  double length_seconds = 0;  // the material's own length
};

struct RenderSettings {
  double rate = 48000;
  std::uint32_t block = 512;
  double tail_seconds = 2;
  double seconds = 0;  // when above 0, the whole length rendered
  std::uint32_t output_channels = 2;
};

struct RenderResult {
  std::string error;  // empty on success
  Audio audio;
  double wall_seconds = 0;
  std::uint32_t latency = 0;
};

using Progress = std::function<void(double done_seconds, double total_seconds)>;

// The plug-in must be loaded; it is activated at the settings' rate here.
RenderResult render(platform::plugin::host::HostedPlugin& plugin, const RenderInput& input,
                    const RenderSettings& settings, const Progress& progress = {});

// Empty when the render sounded, or when nothing asked it to; otherwise the
// sentence saying what went unplayed: notes (a note-on within the rendered
// length) or an input signal that came out as silence. A plug-in that cannot
// play what it was given (a sound file it cannot find, say) goes silent
// rather than failing, and a silent file is no render.
std::string played_nothing(const RenderInput& input, std::uint32_t input_channels, const RenderResult& result);

}  // namespace tramsel::tools::render

// The editor's size rules: the size the user last left the editor at (in
// logical pixels, so it survives a change of display scale), or the first
// time one derived from the screen; sizes the host proposes or sets are
// limited to 760..8192 x 620..8192 logical pixels.
#pragma once

#include <cstdint>

#include "platform/plugin/plugin.h"

namespace tonewright {

using tramsel::platform::plugin::Size;

// A number to u32: negative and NaN give 0, above 4294967040 gives 4294967295.
std::uint32_t to_u32(double v);
// Halves away from zero, then to_u32.
std::uint32_t round_u32(double v);

// The physical size for a scale and a remembered logical size; `screen` is
// the primary screen's maximised-window area (zero or negative when unknown).
Size editor_size(float scale, Size remembered, int screen_width, int screen_height);
// The allowed physical size nearest a proposed one.
Size adjust_editor_size(float scale, Size proposed);
// The logical size a proposed physical size is stored as.
Size logical_editor_size(float scale, Size proposed);

// The primary screen's work area in physical pixels, or 0 x 0 when no display answers.
void screen_work_area(int& width, int& height);

}  // namespace tonewright

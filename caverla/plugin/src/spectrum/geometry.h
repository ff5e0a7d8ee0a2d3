// Where the spectrum window goes: the placement text the page keeps between
// openings, the default place beside the editor, the magnetic docking while
// the user drags the window, and the place a docked window follows the
// editor's window to. Pure geometry in screen pixels; the window itself is
// spectrum_window.h's.
//
//   auto p = read_placement("1630,120,560,320,1,0", monitors);
//   auto snap = magnetic_dock(proposed, borders, owner, 96, p->dock, p->offset);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace caverla::spectrum {

// Edges, right and bottom exclusive.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

enum class Dock : std::uint8_t { Free = 0, Right = 1, Bottom = 2, Left = 3, Top = 4 };

struct Placement {
  Rect window;
  Dock dock = Dock::Free;
  // Along the docked edge: the window's top below the owner's top (right,
  // left), or its left edge right of the owner's left edge (bottom, top).
  int offset = 0;
  bool operator==(const Placement&) const = default;
};

// How far the visible frame lies inside the window's rectangle on each side.
struct Borders {
  int left = 0, top = 0, right = 0, bottom = 0;
};
Borders borders_of(Rect window, Rect visible);

// Six integers "left,top,width,height,dock,offset"; pieces that do not read
// as integers are skipped. None unless exactly six were read, the width is
// at least 200, the height at least 120 and the rectangle lies at least
// partly on one of the monitors. A dock outside 0..4 is free.
std::optional<Placement> read_placement(std::string_view text, std::span<const Rect> monitors);
// Against the owner's right edge at its top, 560 x 320 at 96 dpi, docked right.
Placement default_placement(Rect owner_visible, int dpi);
std::string placement_text(Rect window, Dock dock, int offset);

// 20 pixels at 96 dpi.
int snap_threshold(int dpi);

// One step of the user's drag: the proposed window rectangle snapped to an
// edge of the owner when one is within the threshold, with the dock and
// offset that gives; free keeps the old offset.
Placement magnetic_dock(Rect proposed, Borders borders, Rect owner_visible, int dpi, int old_offset);

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
// Where a docked window's rectangle must move (its top-left corner) to sit at
// its place beside the owner; none when it is free or already there.
std::optional<Point> follow_position(Rect window, Borders borders, Rect owner_visible, Dock dock, int offset);

}  // namespace caverla::spectrum

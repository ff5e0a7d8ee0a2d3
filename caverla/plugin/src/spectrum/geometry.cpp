#include "caverla/plugin/src/spectrum/geometry.h"

#include <charconv>
#include <cstdlib>
#include <vector>

namespace caverla::spectrum {

Borders borders_of(Rect window, Rect visible) {
  return {visible.left - window.left, visible.top - window.top, window.right - visible.right, window.bottom - visible.bottom};
}

namespace {

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::int32_t> read_i32(std::string_view s) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

bool overlaps(Rect a, Rect b) { return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top; }

}  // namespace

std::optional<Placement> read_placement(std::string_view text, std::span<const Rect> monitors) {
  std::vector<std::int64_t> v;
  for (std::size_t start = 0;;) {
    std::size_t cut = text.find(',', start);
    std::string_view piece = text.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    if (auto n = read_i32(trim(piece))) v.push_back(*n);
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  if (v.size() != 6 || v[2] < 200 || v[3] < 120) return std::nullopt;
  // Widened first: a left near the largest integer plus a width must not wrap.
  std::int64_t right = v[0] + v[2], bottom = v[1] + v[3];
  if (right > INT32_MAX || bottom > INT32_MAX) return std::nullopt;
  Rect r{int(v[0]), int(v[1]), int(right), int(bottom)};
  bool shown = false;
  for (const Rect& m : monitors) shown = shown || overlaps(r, m);
  if (!shown) return std::nullopt;
  Placement p;
  p.window = r;
  p.dock = v[4] >= 0 && v[4] <= 4 ? Dock(v[4]) : Dock::Free;
  p.offset = int(v[5]);
  return p;
}

Placement default_placement(Rect owner, int dpi) {
  if (dpi <= 0) dpi = 96;
  int w = 560 * dpi / 96, h = 320 * dpi / 96;
  return {{owner.right, owner.top, owner.right + w, owner.top + h}, Dock::Right, 0};
}

std::string placement_text(Rect r, Dock dock, int offset) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.width()) + "," +
         std::to_string(r.height()) + "," + std::to_string(int(dock)) + "," + std::to_string(offset);
}

int snap_threshold(int dpi) { return dpi > 0 ? 20 * dpi / 96 : 20; }

Placement magnetic_dock(Rect p, Borders b, Rect o, int dpi, int old_offset) {
  const int t = snap_threshold(dpi);
  int L = p.left + b.left, T = p.top + b.top, R = p.right - b.right, B = p.bottom - b.bottom;
  const int w = R - L, h = B - T;
  Dock dock = Dock::Free;
  int offset = old_offset;
  if (T < o.bottom && B > o.top && (std::abs(L - o.right) < t || std::abs(R - o.left) < t)) {
    if (std::abs(L - o.right) < t) dock = Dock::Right, L = o.right;
    else dock = Dock::Left, L = o.left - w;
    if (std::abs(T - o.top) < t) T = o.top;
    else if (std::abs(B - o.bottom) < t) T = o.bottom - h;
    offset = T - o.top;
  } else if (L < o.right && R > o.left && (std::abs(T - o.bottom) < t || std::abs(B - o.top) < t)) {
    if (std::abs(T - o.bottom) < t) dock = Dock::Bottom, T = o.bottom;
    else dock = Dock::Top, T = o.top - h;
    if (std::abs(L - o.left) < t) L = o.left;
    else if (std::abs(R - o.right) < t) L = o.right - w;
    offset = L - o.left;
  }
  return {{L - b.left, T - b.top, L + w + b.right, T + h + b.bottom}, dock, offset};
}

std::optional<Point> follow_position(Rect win, Borders b, Rect o, Dock dock, int offset) {
  const int L = win.left + b.left, T = win.top + b.top, R = win.right - b.right, B = win.bottom - b.bottom;
  Point target;
  switch (dock) {
    case Dock::Right: target = {o.right, o.top + offset}; break;
    case Dock::Bottom: target = {o.left + offset, o.bottom}; break;
    case Dock::Left: target = {o.left - (R - L), o.top + offset}; break;
    case Dock::Top: target = {o.left + offset, o.top - (B - T)}; break;
    default: return std::nullopt;
  }
  if (target == Point{L, T}) return std::nullopt;
  return Point{target.x - b.left, target.y - b.top};
}

}  // namespace caverla::spectrum

#include "tonewright/plugin/src/editor/editor_size.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>

namespace tonewright {

std::uint32_t to_u32(double v) {
  if (!(v >= 0)) return 0;
  if (v > 4294967040.0) return 4294967295u;
  return std::uint32_t(v);
}

std::uint32_t round_u32(double v) { return to_u32(std::isnan(v) ? v : std::round(v)); }

Size editor_size(float scale, Size remembered, int screen_width, int screen_height) {
  float s = scale;
  std::uint32_t w, h;
  if (remembered.width >= 760 && remembered.height >= 620) {
    w = std::min<std::uint32_t>(remembered.width, 8192);
    h = std::min<std::uint32_t>(remembered.height, 8192);
  } else {
    int sw = screen_width, sh = screen_height;
    if (sw <= 0 || sh <= 0) sw = 3840, sh = 2160;
    std::uint32_t aw = to_u32(double(float(sw) / s)), ah = to_u32(double(float(sh) / s));
    w = std::min<std::uint32_t>(std::max<std::uint32_t>(aw >= 40 ? aw - 40 : 0, 760), 1200);
    h = std::min<std::uint32_t>(std::max<std::uint32_t>(ah >= 120 ? ah - 120 : 0, 620), 1000);
  }
  return {round_u32(double(float(w) * s)), round_u32(double(float(h) * s))};
}

Size logical_editor_size(float scale, Size proposed) {
  std::uint32_t w = round_u32(double(proposed.width) / scale), h = round_u32(double(proposed.height) / scale);
  return {std::min<std::uint32_t>(std::max<std::uint32_t>(w, 760), 8192),
          std::min<std::uint32_t>(std::max<std::uint32_t>(h, 620), 8192)};
}

Size adjust_editor_size(float scale, Size proposed) {
  Size l = logical_editor_size(scale, proposed);
  return {round_u32(double(l.width) * scale), round_u32(double(l.height) * scale)};
}

void screen_work_area(int& width, int& height) {
  width = height = 0;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  Window root = DefaultRootWindow(d);
  width = DisplayWidth(d, DefaultScreen(d));
  height = DisplayHeight(d, DefaultScreen(d));
  // The window manager's work area leaves out panels and docks, as a maximised window does.
  Atom area = XInternAtom(d, "_NET_WORKAREA", True);
  if (area != None) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, root, area, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count >= 4) {
      auto* v = reinterpret_cast<long*>(data);
      if (v[2] > 0 && v[3] > 0) width = int(v[2]), height = int(v[3]);
    }
    if (data) XFree(data);
  }
  XCloseDisplay(d);
}

}  // namespace tonewright

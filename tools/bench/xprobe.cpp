// A probe for desktop benchmarks under an X server: finds a window by its
// title, types keys into it through the XTEST extension and times each
// keystroke until the window's pixels change, the same way for any program.
//
//   xprobe wait-title TEXT TIMEOUT_MS      prints "<ms> <window id>" once a window title holds TEXT
//   xprobe wait-drawn TEXT TIMEOUT_MS      the same once that window also shows something drawn
//   xprobe settle WINDOW QUIET_MS TIMEOUT_MS  prints the ms until the window stops changing for QUIET_MS
//   xprobe changes WINDOW QUIET_MS TIMEOUT_MS  the same, printing each change's ms and box (WxH+X+Y) on the way
//   xprobe keys WINDOW KEYSYM...           presses and releases keys (with "ctrl+", "shift+" or "alt+" prefixes) and waits a little
//   xprobe click WINDOW X Y [BUTTON [COUNT [MODS]]]  clicks (button 1, once) at X,Y inside the window, holding MODS ("ctrl+alt")
//   xprobe drag WINDOW X1 Y1 X2 Y2 [STEPS [MODS]]  presses button 1 at X1,Y1, moves to X2,Y2 in STEPS steps (10) and lets go
//   xprobe resize WINDOW WIDTH HEIGHT      asks for a new size of the window
//   xprobe close WINDOW                    asks the window to close as a window manager's close button does
//   xprobe where WINDOW                    prints the window's top left corner on the screen as "X Y"
//   xprobe type WINDOW COUNT [GAP_MS]      types COUNT letters GAP_MS apart (120), printing each keystroke's ms to a visible change
//   xprobe damage WINDOW COUNT [GAP_MS] [KEYSYM...]
//                                          types the same way (or presses the KEYSYMs in turn), printing for each key
//                                          what the program drew until the next one: "<rectangles> <pixels>
//                                          <width>x<height> <rectangle>..." (pixels summed over the rectangles, the size
//                                          of the box around them all, then the largest rectangles as WxH+X+Y)
//
// A change narrower than 5 pixels (a blinking caret) is not counted as the
// answer to a keystroke. A window counts as drawn once a grid of its pixels
// holds more than a few colours: a mapped window that nothing has painted
// yet is one flat colour.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDrawnColours = 8;

// Windows come and go while the tree is walked; their errors are not ours.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::string title_of(Display* d, Window w) {
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
    out.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
  }
  if (out.empty()) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
      out = name;
      XFree(name);
    }
  }
  return out;
}

Window find_titled(Display* d, Window w, const std::string& text) {
  if (title_of(d, w).find(text) != std::string::npos) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width > 100) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; i++) found = find_titled(d, kids[i], text);
  if (kids) XFree(kids);
  return found;
}

// The window's pixels through a shared-memory image.
struct Grab {
  Display* d;
  Window w;
  XImage* img = nullptr;
  XShmSegmentInfo shm{};
  int width = 0, height = 0;
  Grab(Display* dpy, Window win) : d(dpy), w(win) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    width = a.width;
    height = a.height;
    img = XShmCreateImage(d, a.visual, a.depth, ZPixmap, nullptr, &shm, width, height);
    shm.shmid = shmget(IPC_PRIVATE, img->bytes_per_line * img->height, IPC_CREAT | 0600);
    shm.shmaddr = img->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    XShmAttach(d, &shm);
    shmctl(shm.shmid, IPC_RMID, nullptr);
  }
  ~Grab() {
    XShmDetach(d, &shm);
    XDestroyImage(img);
    shmdt(shm.shmaddr);
  }
  // Distinct colours among the pixels of a 64 x 64 grid over the window.
  int colours(const std::vector<char>& a) const {
    const int bpl = img->bytes_per_line, bpp = img->bits_per_pixel / 8;
    std::vector<std::uint32_t> seen;
    for (int gy = 0; gy < 64; gy++) {
      for (int gx = 0; gx < 64; gx++) {
        const int x = (2 * gx + 1) * width / 128, y = (2 * gy + 1) * height / 128;
        std::uint32_t px = 0;
        std::memcpy(&px, a.data() + y * bpl + x * bpp, std::min(bpp, 4));
        if (std::find(seen.begin(), seen.end(), px) == seen.end()) seen.push_back(px);
      }
    }
    return int(seen.size());
  }
  std::vector<char> take() {
    XShmGetImage(d, w, img, 0, 0, AllPlanes);
    return std::vector<char>(img->data, img->data + img->bytes_per_line * img->height);
  }
  struct Box {
    int x0, y0, x1, y1;  // inclusive; x1 < x0 when nothing differs
    int width() const { return x1 < x0 ? 0 : x1 - x0 + 1; }
  };
  // The box around the pixels that differ.
  Box changed_box(const std::vector<char>& a, const std::vector<char>& b) const {
    Box box{width, height, -1, -1};
    const int bpl = img->bytes_per_line, bpp = img->bits_per_pixel / 8;
    for (int y = 0; y < height; y++) {
      const char* ra = a.data() + y * bpl;
      const char* rb = b.data() + y * bpl;
      if (std::memcmp(ra, rb, width * bpp) == 0) continue;
      box.y0 = std::min(box.y0, y);
      box.y1 = y;
      for (int x = 0; x < width; x++) {
        if (std::memcmp(ra + x * bpp, rb + x * bpp, bpp) != 0) {
          box.x0 = std::min(box.x0, x);
          box.x1 = std::max(box.x1, x);
        }
      }
    }
    return box;
  }
  // Width of the box around the pixels that differ, 0 when none do.
  int changed_width(const std::vector<char>& a, const std::vector<char>& b) const { return changed_box(a, b).width(); }
};

// The modifier keys named before the last "+" of a combination ("ctrl+shift+x"); `combo` keeps what follows.
std::vector<KeyCode> modifiers(Display* d, std::string& combo) {
  std::vector<KeyCode> mods;
  for (;;) {
    auto plus = combo.find('+');
    if (plus == std::string::npos || plus == 0) break;
    std::string mod = combo.substr(0, plus);
    combo = combo.substr(plus + 1);
    if (mod == "ctrl") mods.push_back(XKeysymToKeycode(d, XK_Control_L));
    else if (mod == "shift") mods.push_back(XKeysymToKeycode(d, XK_Shift_L));
    else if (mod == "alt") mods.push_back(XKeysymToKeycode(d, XK_Alt_L));
  }
  return mods;
}

void hold(Display* d, const std::vector<KeyCode>& mods, bool down) {
  if (down)
    for (KeyCode m : mods) XTestFakeKeyEvent(d, m, True, CurrentTime);
  else
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
  XSync(d, False);
}

void press(Display* d, const std::string& combo) {
  std::string key = combo;
  std::vector<KeyCode> mods = modifiers(d, key);
  KeyCode code = XKeysymToKeycode(d, XStringToKeysym(key.c_str()));
  hold(d, mods, true);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  // Let go with a round trip, not a flush: the server drops what it has not yet
  // read of a client that has gone, so on a busy machine the last key before the
  // probe exits would be lost.
  hold(d, mods, false);
}

void focus(Display* d, Window w) {
  XRaiseWindow(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
}

// Where a point of the window lies on the screen.
std::pair<int, int> on_screen(Display* d, Window w, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  return {rx, ry};
}

// Moves the pointer to a point of the window.
void point_at(Display* d, Window w, int x, int y) {
  auto [rx, ry] = on_screen(d, w, x, y);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
  XSync(d, False);
}

void button(Display* d, unsigned which, bool down) {
  XTestFakeButtonEvent(d, which, down ? True : False, CurrentTime);
  XSync(d, False);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: xprobe wait-title|wait-drawn|settle|changes|keys|click|drag|resize|close|where|type ...\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xprobe: no X display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  const std::string cmd = argv[1];
  if (cmd == "wait-title") {
    const auto t0 = Clock::now();
    const double timeout = argc > 3 ? std::atof(argv[3]) : 30000;
    while (ms_since(t0) < timeout) {
      if (Window w = find_titled(d, DefaultRootWindow(d), argv[2])) {
        std::printf("%.1f %lu\n", ms_since(t0), w);
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 1;
  }
  if (cmd == "wait-drawn") {
    const auto t0 = Clock::now();
    const double timeout = argc > 3 ? std::atof(argv[3]) : 30000;
    while (ms_since(t0) < timeout) {
      if (Window w = find_titled(d, DefaultRootWindow(d), argv[2])) {
        Grab g(d, w);
        while (ms_since(t0) < timeout) {
          if (g.colours(g.take()) >= kDrawnColours) {
            std::printf("%.1f %lu\n", ms_since(t0), w);
            return 0;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 1;
  }
  const Window w = std::strtoul(argv[2], nullptr, 0);
  // A window that is gone (or a missing id) has no size to grab: say so rather than read garbage.
  if (XWindowAttributes a; !w || !XGetWindowAttributes(d, w, &a)) {
    std::fprintf(stderr, "xprobe: no window %s\n", argv[2]);
    return 1;
  }
  // Both watch the window until it has not changed for QUIET_MS; "changes" prints each change on the way.
  if (cmd == "settle" || cmd == "changes") {
    if (argc < 5) {
      std::fprintf(stderr, "usage: xprobe %s WINDOW QUIET_MS TIMEOUT_MS\n", cmd.c_str());
      return 2;
    }
    const bool each = cmd == "changes";
    const double quiet = std::atof(argv[3]), timeout = std::atof(argv[4]);
    Grab g(d, w);
    const auto t0 = Clock::now();
    auto last = g.take();
    auto last_change = Clock::now();
    while (ms_since(t0) < timeout) {
      std::this_thread::sleep_for(std::chrono::milliseconds(each ? 2 : 5));
      auto now = g.take();
      const auto box = g.changed_box(last, now);
      if (box.width() >= 5) {
        if (each) std::printf("%.1f %dx%d+%d+%d\n", ms_since(t0), box.width(), box.y1 - box.y0 + 1, box.x0, box.y0);
        last = std::move(now);
        last_change = Clock::now();
      } else if (ms_since(last_change) >= quiet) {
        std::printf(each ? "quiet from %.1f\n" : "%.1f\n", std::chrono::duration<double, std::milli>(last_change - t0).count());
        return 0;
      }
    }
    return 1;
  }
  if (cmd == "keys") {
    focus(d, w);
    for (int i = 3; i < argc; i++) {
      press(d, argv[i]);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return 0;
  }
  if (cmd == "resize") {
    if (argc < 5) {
      std::fprintf(stderr, "usage: xprobe resize WINDOW WIDTH HEIGHT\n");
      return 2;
    }
    XResizeWindow(d, w, std::atoi(argv[3]), std::atoi(argv[4]));
    XSync(d, False);
    return 0;
  }
  // What a window manager sends for its close button: WM_DELETE_WINDOW in a WM_PROTOCOLS message.
  if (cmd == "close") {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    return 0;
  }
  if (cmd == "where") {
    auto [x, y] = on_screen(d, w, 0, 0);
    std::printf("%d %d\n", x, y);
    return 0;
  }
  if (cmd == "drag") {
    if (argc < 7) {
      std::fprintf(stderr, "usage: xprobe drag WINDOW X1 Y1 X2 Y2 [STEPS [MODS]]\n");
      return 2;
    }
    const int x1 = std::atoi(argv[3]), y1 = std::atoi(argv[4]), x2 = std::atoi(argv[5]), y2 = std::atoi(argv[6]);
    const int steps = std::max(1, argc > 7 ? std::atoi(argv[7]) : 10);
    std::string held = argc > 8 ? std::string(argv[8]) + "+" : "";
    const auto mods = modifiers(d, held);
    focus(d, w);
    point_at(d, w, x1, y1);
    hold(d, mods, true);
    button(d, 1, true);
    for (int i = 1; i <= steps; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      point_at(d, w, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
    }
    button(d, 1, false);
    hold(d, mods, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return 0;
  }
  if (cmd == "click") {
    if (argc < 5) {
      std::fprintf(stderr, "usage: xprobe click WINDOW X Y [BUTTON [COUNT [MODS]]]\n");
      return 2;
    }
    const unsigned which = argc > 5 ? std::atoi(argv[5]) : 1;
    const int count = argc > 6 ? std::atoi(argv[6]) : 1;
    std::string held = argc > 7 ? std::string(argv[7]) + "+" : "";
    const auto mods = modifiers(d, held);
    focus(d, w);
    point_at(d, w, std::atoi(argv[3]), std::atoi(argv[4]));
    hold(d, mods, true);
    for (int i = 0; i < count; i++) {
      button(d, which, true);
      button(d, which, false);
    }
    hold(d, mods, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return 0;
  }
  if (cmd == "type") {
    if (argc < 4) {
      std::fprintf(stderr, "usage: xprobe type WINDOW COUNT [GAP_MS [KEY...]]\n");
      return 2;
    }
    const int count = std::atoi(argv[3]);
    const int gap = argc > 4 ? std::atoi(argv[4]) : 120;
    // Letters a, b, c... unless keys are named, which are pressed in turn.
    const int named = argc > 5 ? argc - 5 : 0;
    focus(d, w);
    Grab g(d, w);
    for (int i = 0; i < count; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(gap));
      auto before = g.take();
      const char letter[2] = {static_cast<char>('a' + i % 26), 0};
      const auto t0 = Clock::now();
      press(d, named ? argv[5 + i % named] : letter);
      double took = -1;
      while (ms_since(t0) < 3000) {
        auto now = g.take();
        if (g.changed_width(before, now) >= 5) {
          took = ms_since(t0);
          break;
        }
      }
      std::printf("%.2f\n", took);
      std::fflush(stdout);
    }
    return 0;
  }
  if (cmd == "damage") {
    if (argc < 4) {
      std::fprintf(stderr, "usage: xprobe damage WINDOW COUNT [GAP_MS]\n");
      return 2;
    }
    const int count = std::atoi(argv[3]);
    const int gap = argc > 4 ? std::atoi(argv[4]) : 120;
    int event_base = 0, error_base = 0;
    if (!XDamageQueryExtension(d, &event_base, &error_base)) {
      std::fprintf(stderr, "xprobe: the X server has no DAMAGE extension\n");
      return 1;
    }
    focus(d, w);
    const Damage damage = XDamageCreate(d, w, XDamageReportRawRectangles);
    std::vector<XRectangle> seen;
    auto drain = [&](long* rects, long* pixels, int* x0, int* y0, int* x1, int* y1) {
      while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != event_base + XDamageNotify) continue;
        const auto& n = *reinterpret_cast<XDamageNotifyEvent*>(&e);
        if (!rects) continue;
        ++*rects;
        seen.push_back(n.area);
        *pixels += long(n.area.width) * n.area.height;
        *x0 = std::min(*x0, int(n.area.x));
        *y0 = std::min(*y0, int(n.area.y));
        *x1 = std::max(*x1, n.area.x + int(n.area.width));
        *y1 = std::max(*y1, n.area.y + int(n.area.height));
      }
    };
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(gap));
    drain(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const int named = argc > 5 ? argc - 5 : 0;
    for (int i = 0; i < count; i++) {
      const char letter[2] = {static_cast<char>('a' + i % 26), 0};
      press(d, named ? argv[5 + i % named] : letter);
      long rects = 0, pixels = 0;
      seen.clear();
      int x0 = INT32_MAX, y0 = INT32_MAX, x1 = 0, y1 = 0;
      for (const auto t0 = Clock::now(); ms_since(t0) < gap;) {
        XSync(d, False);
        drain(&rects, &pixels, &x0, &y0, &x1, &y1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      std::printf("%ld %ld %dx%d", rects, pixels, rects ? x1 - x0 : 0, rects ? y1 - y0 : 0);
      std::sort(seen.begin(), seen.end(), [](const XRectangle& a, const XRectangle& b) { return a.width * a.height > b.width * b.height; });
      for (std::size_t k = 0; k < seen.size() && k < 4; k++) std::printf(" %dx%d+%d+%d", seen[k].width, seen[k].height, seen[k].x, seen[k].y);
      std::printf("\n");
      std::fflush(stdout);
    }
    XDamageDestroy(d, damage);
    return 0;
  }
  std::fprintf(stderr, "xprobe: unknown command %s\n", cmd.c_str());
  return 2;
}

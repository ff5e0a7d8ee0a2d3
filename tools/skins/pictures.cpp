// Draws the synthesizer's knob pictures and plate material tiles at build
// time: knob PNGs (320 and 192 pixels, transparent around the knob) through
// zlib and tileable 256-pixel material JPEGs through libjpeg. Every picture
// comes from its own seeded noise, so the output is the same on every build.
//
//   skin_pictures OUT_DIR   writes OUT_DIR/knobs, OUT_DIR/knobs-small, OUT_DIR/materials
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb { double r, g, b; };
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb hex(uint32_t v) { return {double((v >> 16) & 255), double((v >> 8) & 255), double(v & 255)}; }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double smooth(double t) { return t * t * (3 - 2 * t); }

uint32_t hash32(uint32_t x) {
  x ^= x >> 16; x *= 0x7feb352dU; x ^= x >> 15; x *= 0x846ca68bU; x ^= x >> 16;
  return x;
}
double lattice(int x, int y, uint32_t seed) { return hash32(uint32_t(x) * 73856093U ^ uint32_t(y) * 19349663U ^ seed * 83492791U) / 4294967296.0; }

// Value noise on a lattice that wraps every `period` cells, so tiles repeat seamlessly.
double noise(double x, double y, int period, uint32_t seed) {
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  double fx = smooth(x - x0), fy = smooth(y - y0);
  auto at = [&](int i, int j) { return lattice(((i % period) + period) % period, ((j % period) + period) % period, seed); };
  double a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}
// Fractal noise over a 256-pixel tile: `cells` lattice cells across at the first octave.
double fbm(double u, double v, int cells, int octaves, uint32_t seed) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int o = 0; o < octaves; o++) {
    int p = cells << o;
    sum += amp * noise(u * p, v * p, p, seed + o * 101);
    norm += amp;
    amp *= 0.5;
  }
  return sum / norm;
}
// Distance to the nearest and second nearest of a wrapped grid of jittered points.
std::pair<double, double> cells2(double u, double v, int n, uint32_t seed) {
  double best = 9, second = 9;
  int cx = int(std::floor(u * n)), cy = int(std::floor(v * n));
  for (int j = -1; j <= 1; j++)
    for (int i = -1; i <= 1; i++) {
      int gx = cx + i, gy = cy + j;
      int wx = ((gx % n) + n) % n, wy = ((gy % n) + n) % n;
      double px = (gx + lattice(wx, wy, seed)) / n, py = (gy + lattice(wx, wy, seed + 7)) / n;
      double d = std::hypot(u - px, v - py) * n;
      if (d < best) { second = best; best = d; } else if (d < second) second = d;
    }
  return {best, second};
}

void put32(std::vector<uint8_t>& o, uint32_t v) { for (int s = 24; s >= 0; s -= 8) o.push_back(uint8_t(v >> s)); }
void chunk(std::vector<uint8_t>& o, const char* type, const std::vector<uint8_t>& data) {
  put32(o, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  o.insert(o.end(), body.begin(), body.end());
  put32(o, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

bool write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  auto tmp = p;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f.good()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, p, ec);
  return !ec;
}

std::vector<uint8_t> png_rgba(int w, int h, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(h) * (w * 4 + 1));
  for (int y = 0; y < h; y++) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + size_t(y) * w * 4, rgba.begin() + size_t(y + 1) * w * 4);
  }
  uLongf len = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(len);
  if (compress2(z.data(), &len, raw.data(), uLong(raw.size()), 9) != Z_OK) return {};
  z.resize(len);
  std::vector<uint8_t> o = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  put32(ihdr, uint32_t(w)); put32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(o, "IHDR", ihdr);
  chunk(o, "IDAT", z);
  chunk(o, "IEND", {});
  return o;
}

std::vector<uint8_t> jpeg_rgb(int w, int h, const std::vector<uint8_t>& rgb, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(c.next_scanline) * w * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

// ---- knobs --------------------------------------------------------------

enum class Edge { Round, Fluted, Scalloped, Knurled, Ribbed };
enum class Face { Spun, Wood, Matte, Glass, Gold, Shell, Hammered, Tech, Lava, Etched, Coral, Grille };

struct Knob {
  const char* id;
  Edge edge; int teeth; double depth;
  Face face;
  Rgb body, body2, cap;
  double capRadius;        // 0: no separate cap
  bool pointer = false;    // a printed pointer line on the face
  Rgb pointerColour{255, 255, 255};
  double alpha = 1;        // body opacity (glass)
  uint32_t seed = 1;
};

// Colour and opacity of a knob at (x, y) in -1…1 (y down); alpha 0 outside.
std::array<double, 4> knob_pixel(const Knob& k, double x, double y) {
  double r = std::hypot(x, y), a = std::atan2(y, x);
  double edge = 0.86;
  switch (k.edge) {
    case Edge::Fluted: edge -= k.depth * (0.5 + 0.5 * std::cos(a * k.teeth)); break;
    case Edge::Scalloped: edge -= k.depth * std::pow(std::abs(std::sin(a * k.teeth * 0.5)), 0.6); break;
    case Edge::Knurled: edge -= k.depth * (std::fmod(a * k.teeth / (2 * kPi) + 100, 1.0) < 0.5 ? 1 : 0); break;
    default: break;
  }
  // Soft shadow under the knob, offset down and right.
  double sr = std::hypot(x - 0.04, y - 0.06);
  double shadow = clamp01((0.95 - sr) / 0.12) * 0.45;
  if (r > edge) return {0, 0, 0, shadow};
  double u = (x + 1) / 2, v = (y + 1) / 2;
  double t = r / edge;
  Rgb c = mix(k.body, k.body2, clamp01(0.5 + 0.5 * (x + y) / 1.4));
  switch (k.face) {
    case Face::Spun: c = scale(c, 0.92 + 0.08 * std::sin(r * 420 + fbm(u, v, 4, 2, k.seed) * 6)); break;
    case Face::Wood: {
      double g = std::sin((x * 0.3 + y) * 26 + fbm(u, v, 4, 4, k.seed) * 9);
      c = mix(k.body, k.body2, 0.5 + 0.5 * g);
      break;
    }
    case Face::Matte: c = scale(c, 0.94 + 0.1 * fbm(u, v, 32, 2, k.seed)); break;
    case Face::Glass: c = mix(c, hex(0xffffff), 0.25 * clamp01(1 - std::hypot(x + 0.3, y + 0.35) * 1.6)); break;
    case Face::Gold: {
      double petals = 0.5 + 0.5 * std::cos(a * 12) * std::cos(r * 30);
      c = scale(mix(k.body, k.body2, petals), 0.85 + 0.2 * fbm(u, v, 16, 3, k.seed));
      break;
    }
    case Face::Shell: {
      double spiral = std::fmod(a / (2 * kPi) + std::log(std::max(r, 0.02)) * 0.9 + 10, 1.0);
      Rgb iri = {160 + 90 * std::sin(spiral * 6.28), 170 + 80 * std::sin(spiral * 6.28 + 2.1), 200 + 55 * std::sin(spiral * 6.28 + 4.2)};
      c = mix(iri, k.body, 0.35);
      break;
    }
    case Face::Hammered: {
      auto [d1, d2] = cells2(u, v, 12, k.seed);
      c = scale(c, 0.8 + 0.35 * clamp01(d2 - d1));
      break;
    }
    case Face::Tech: {
      double seg = std::fmod((a + kPi) / (2 * kPi) * 24, 1.0);
      bool lit = t > 0.78 && t < 0.94 && seg > 0.15 && seg < 0.85 && (a + kPi) < 4.6;
      c = lit ? k.body2 : scale(k.body, t > 0.78 ? 0.8 : 1.0);
      break;
    }
    case Face::Lava: {
      auto [d1, d2] = cells2(u, v, 8, k.seed);
      double crack = clamp01((d2 - d1) * 6);
      c = mix(hex(0x6fd4ff), scale(k.body, 0.8 + 0.3 * fbm(u, v, 8, 3, k.seed)), crack);
      break;
    }
    case Face::Etched: {
      double lines = std::abs(std::sin((x * 0.7 - y) * 40 + fbm(u, v, 8, 3, k.seed) * 12));
      c = scale(c, 0.75 + 0.3 * lines);
      break;
    }
    case Face::Coral: {
      double f = fbm(u, v, 8, 4, k.seed);
      double pores = std::sin(f * 40);
      c = scale(mix(k.body, k.body2, f), 0.8 + 0.25 * (pores > 0.6 ? 0 : 1));
      break;
    }
    case Face::Grille: c = scale(c, 0.7 + 0.3 * (std::fmod((y + 1) * 18, 1.0) < 0.55 ? 1 : 0.3)); break;
  }
  if (k.capRadius > 0 && t < k.capRadius) {
    double ct = t / k.capRadius;
    c = scale(mix(k.cap, scale(k.cap, 0.8), ct), k.face == Face::Spun ? 0.95 + 0.05 * std::sin(r * 600) : 1.0);
  }
  // Dome lighting from the top left.
  double nz = std::sqrt(std::max(0.0, 1 - t * t * 0.75));
  double nx = x / edge * 0.5, ny = y / edge * 0.5;
  double light = clamp01(0.62 + 0.45 * (-nx * 0.55 - ny * 0.7 + nz * 0.45));
  c = scale(c, light * 1.1);
  double rim = clamp01((t - 0.9) / 0.1);
  c = mix(c, scale(c, 0.55), rim);
  if (k.pointer && std::abs(x) < 0.035 && y < -0.2 && y > -0.78) c = k.pointerColour;
  double alpha = k.alpha + (1 - k.alpha) * rim;
  return {std::clamp(c.r, 0.0, 255.0), std::clamp(c.g, 0.0, 255.0), std::clamp(c.b, 0.0, 255.0), alpha};
}

std::vector<uint8_t> draw_knob(const Knob& k, int size) {
  std::vector<uint8_t> px(size_t(size) * size * 4);
  constexpr int ss = 3;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      double acc[4] = {0, 0, 0, 0};
      for (int j = 0; j < ss; j++)
        for (int i = 0; i < ss; i++) {
          double fx = (x + (i + 0.5) / ss) / size * 2 - 1, fy = (y + (j + 0.5) / ss) / size * 2 - 1;
          auto p = knob_pixel(k, fx, fy);
          for (int c = 0; c < 3; c++) acc[c] += p[c] * p[3];
          acc[3] += p[3];
        }
      uint8_t* o = &px[(size_t(y) * size + x) * 4];
      double a = acc[3] / (ss * ss);
      for (int c = 0; c < 3; c++) o[c] = uint8_t(std::lround(acc[3] > 0 ? acc[c] / acc[3] : 0));
      o[3] = uint8_t(std::lround(a * 255));
    }
  return px;
}

const std::vector<Knob>& knobs() {
  static const std::vector<Knob> list = [] {
    std::vector<Knob> v;
    auto add = [&](Knob k) { k.seed = uint32_t(v.size() * 977 + 13); v.push_back(k); };
    add({"brushed-fluted", Edge::Fluted, 36, 0.035, Face::Spun, hex(0xd8dde2), hex(0x9aa2aa), hex(0xe6eaee), 0.62});
    add({"brushed", Edge::Round, 0, 0, Face::Spun, hex(0xdfe3e7), hex(0xa0a8b0), hex(0xd0d5da), 0.0});
    add({"walnut", Edge::Round, 0, 0, Face::Wood, hex(0x5a3820), hex(0x3a2212), hex(0x000000), 0.0});
    add({"oak", Edge::Round, 0, 0, Face::Wood, hex(0xd8b47c), hex(0xb8905a), hex(0x000000), 0.0});
    add({"scalloped", Edge::Scalloped, 10, 0.09, Face::Matte, hex(0x2a2c30), hex(0x16181a), hex(0x1e2024), 0.55});
    add({"ivory", Edge::Round, 0, 0, Face::Matte, hex(0xf4ecd8), hex(0xd8ccb0), hex(0xefe6d0), 0.6});
    Knob glass{"glass", Edge::Round, 0, 0, Face::Glass, hex(0xe8f4ff), hex(0xb8d0e8), hex(0xffffff), 0.0};
    glass.alpha = 0.55; add(glass);
    Knob smoked{"smoked-glass", Edge::Round, 0, 0, Face::Glass, hex(0x8a6a44), hex(0x4a3620), hex(0x000000), 0.0};
    smoked.alpha = 0.7; add(smoked);
    add({"gold-rosette", Edge::Fluted, 24, 0.03, Face::Gold, hex(0xe8c060), hex(0xa07828), hex(0xf0d080), 0.3});
    add({"nautilus", Edge::Round, 0, 0, Face::Shell, hex(0xe8e0f0), hex(0xc0b0d0), hex(0x000000), 0.0});
    add({"gold-emerald", Edge::Round, 0, 0, Face::Hammered, hex(0xd8b050), hex(0x98701c), hex(0x1e9a5a), 0.28});
    add({"tech-ring", Edge::Round, 0, 0, Face::Tech, hex(0x1e2228), hex(0x3fd0ff), hex(0x2a2f36), 0.7});
    add({"lava-blue", Edge::Round, 0, 0, Face::Lava, hex(0x1c2a40), hex(0x101828), hex(0x000000), 0.0});
    add({"meteorite", Edge::Round, 0, 0, Face::Etched, hex(0xa8acb0), hex(0x686c72), hex(0x000000), 0.0});
    add({"coral-amber", Edge::Scalloped, 14, 0.05, Face::Coral, hex(0xe09040), hex(0x9a5018), hex(0x000000), 0.0});
    add({"grille", Edge::Round, 0, 0, Face::Grille, hex(0x26282c), hex(0x141618), hex(0x303236), 0.3});
    Knob gb{"gold-black", Edge::Fluted, 30, 0.03, Face::Matte, hex(0x1a1a1c), hex(0x0c0c0e), hex(0xd0a840), 0.0};
    gb.pointer = true; gb.pointerColour = hex(0xe8c060); add(gb);
    add({"coral-bone", Edge::Scalloped, 14, 0.05, Face::Coral, hex(0xf0e8d8), hex(0xc8baa0), hex(0x000000), 0.0});
    Knob ss{"scalloped-steel", Edge::Scalloped, 8, 0.1, Face::Spun, hex(0xc8ccd2), hex(0x80868e), hex(0xd8dce0), 0.5};
    ss.pointer = true; ss.pointerColour = hex(0x101214); add(ss);
    Knob kc{"knurl-cyan", Edge::Knurled, 60, 0.025, Face::Spun, hex(0x2a3a44), hex(0x141c22), hex(0x20c8e0), 0.45};
    kc.pointer = true; kc.pointerColour = hex(0xffffff); add(kc);
    add({"gold-blue", Edge::Fluted, 28, 0.03, Face::Spun, hex(0x2a5ab8), hex(0x143070), hex(0xe0b850), 0.35});
    return v;
  }();
  return list;
}

// ---- materials ----------------------------------------------------------

using Shader = std::function<Rgb(double u, double v)>;

struct Material { const char* id; Shader shade; };

const std::vector<Material>& materials() {
  static const std::vector<Material> list = {
    {"tan-leather", [](double u, double v) {
      auto [d1, d2] = cells2(u, v, 48, 11);
      double pebble = clamp01((d2 - d1) * 2.2);
      return scale(mix(hex(0x8a5a34), hex(0xb07848), pebble), 0.9 + 0.15 * fbm(u, v, 4, 4, 12));
    }},
    {"marble", [](double u, double v) {
      double t = fbm(u, v, 4, 5, 21);
      double vein = std::pow(std::abs(std::sin((u + v + t * 1.8) * kPi * 4)), 0.25);
      return mix(hex(0x8a8e94), hex(0xf4f4f2), vein);
    }},
    {"linen", [](double u, double v) {
      double warp = 0.5 + 0.5 * std::sin(u * 256 * kPi * 0.5), weft = 0.5 + 0.5 * std::sin(v * 256 * kPi * 0.5);
      double n = fbm(u, v, 64, 2, 31);
      return scale(hex(0xe6dcc8), 0.86 + 0.08 * warp + 0.06 * weft + 0.06 * n);
    }},
    {"black-suede", [](double u, double v) { return scale(hex(0x24221f), 0.8 + 0.35 * fbm(u, v, 64, 3, 41)); }},
    {"speckled-grey", [](double u, double v) {
      auto [d1, d2] = cells2(u, v, 40, 51);
      double chip = d1 < 0.18 ? 1 : 0;
      Rgb base = scale(hex(0xc4c6c8), 0.92 + 0.1 * fbm(u, v, 8, 3, 52));
      return mix(base, lattice(int(u * 40), int(v * 40), 53) > 0.5 ? hex(0x5a5c60) : hex(0xe8e6e0), chip * 0.8 + 0 * d2);
    }},
    {"cork", [](double u, double v) {
      auto [d1, d2] = cells2(u, v, 64, 61);
      return scale(mix(hex(0x8a5a2e), hex(0xc89058), clamp01(d1 * 1.4)), 0.85 + 0.2 * fbm(u, v, 16, 2, 62) + 0 * d2);
    }},
    {"bronze-patina", [](double u, double v) {
      double p = fbm(u, v, 4, 5, 71);
      return scale(mix(hex(0x6a4a24), hex(0x3a7a68), clamp01((p - 0.45) * 3)), 0.8 + 0.3 * fbm(u, v, 32, 2, 72));
    }},
    {"charcoal-twill", [](double u, double v) {
      double d = std::fmod((u + v) * 64 + 100, 1.0);
      return scale(hex(0x34363a), 0.75 + 0.25 * (d < 0.5 ? 1 : 0.55) + 0.1 * fbm(u, v, 32, 2, 81));
    }},
    {"pale-concrete", [](double u, double v) {
      auto [d1, d2] = cells2(u, v, 30, 91);
      double pore = d1 < 0.07 ? 0.75 : 1;
      return scale(hex(0xd4d2cc), pore * (0.88 + 0.14 * fbm(u, v, 8, 4, 92)) + 0 * d2);
    }},
    {"brushed-metal", [](double u, double v) {
      double streak = fbm(u * 0.02, v, 1, 1, 101) * 0 + noise(u * 4, v * 256, 4, 102) * 0.6 + noise(u * 16, v * 128, 16, 103) * 0.4;
      return scale(hex(0xc8ccd0), 0.86 + 0.16 * streak);
    }},
    {"grass", [](double u, double v) {
      double blades = noise(u * 128, v * 16, 128, 111);
      return scale(mix(hex(0x2a5a1c), hex(0x5a8e2e), blades), 0.75 + 0.3 * fbm(u, v, 8, 3, 112));
    }},
    {"rusted-metal", [](double u, double v) {
      double r = fbm(u, v, 4, 5, 121);
      return scale(mix(hex(0x5a5c60), hex(0x9a4a1e), clamp01((r - 0.35) * 2.5)), 0.8 + 0.3 * fbm(u, v, 32, 2, 122));
    }},
    {"sand", [](double u, double v) {
      double ripple = std::sin((v + fbm(u, v, 4, 3, 131) * 0.3) * kPi * 16);
      return scale(hex(0xdcc49a), 0.9 + 0.06 * ripple + 0.08 * fbm(u, v, 64, 2, 132));
    }},
    {"water", [](double u, double v) {
      double w = fbm(u, v, 4, 5, 141);
      double caustic = std::pow(std::abs(std::sin(w * kPi * 8)), 6);
      return mix(hex(0x3aa0c8), hex(0xd8f4ff), 0.2 + 0.6 * caustic);
    }},
  };
  return list;
}

std::vector<uint8_t> draw_tile(const Material& m, int size) {
  std::vector<uint8_t> px(size_t(size) * size * 3);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      Rgb c = m.shade((x + 0.5) / size, (y + 0.5) / size);
      uint8_t* o = &px[(size_t(y) * size + x) * 3];
      o[0] = uint8_t(std::lround(std::clamp(c.r, 0.0, 255.0)));
      o[1] = uint8_t(std::lround(std::clamp(c.g, 0.0, 255.0)));
      o[2] = uint8_t(std::lround(std::clamp(c.b, 0.0, 255.0)));
    }
  return px;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skin_pictures OUT_DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path out = argv[1];
  std::error_code ec;
  for (const char* d : {"knobs", "knobs-small", "materials"}) fs::create_directories(out / d, ec);
  bool ok = true;
  for (const Knob& k : knobs()) {
    ok &= write_file(out / "knobs" / (std::string(k.id) + ".png"), png_rgba(320, 320, draw_knob(k, 320)));
    ok &= write_file(out / "knobs-small" / (std::string(k.id) + ".png"), png_rgba(192, 192, draw_knob(k, 192)));
  }
  for (const Material& m : materials())
    ok &= write_file(out / "materials" / (std::string(m.id) + ".jpg"), jpeg_rgb(256, 256, draw_tile(m, 256), 88));
  if (!ok) {
    std::fprintf(stderr, "skin_pictures: could not write the pictures into %s\n", out.c_str());
    return 1;
  }
  return 0;
}

#include "tonewright/engine/src/classical/theory.h"

#include <cstring>

namespace tonewright::classical {
namespace {

constexpr int kMajorDegrees[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinorDegrees[7] = {0, 2, 3, 5, 7, 8, 10};

Chord failed() {
  Chord c;
  c.keyMode = kFailedParse;
  return c;
}

void set_name(Chord& c, std::string_view text) {
  c.name.fill(0);
  for (std::size_t i = 0; i < text.size() && i < c.name.size(); ++i) c.name[i] = text[i];
}

// A Roman numeral with its accidental; degree -1 when the text is none.
struct Numeral {
  int accidental = 0, degree = -1;
  bool lower = false;
};

Numeral read_numeral(std::string_view& s) {
  Numeral n;
  if (!s.empty() && (s[0] == '#' || s[0] == 'b')) {
    n.accidental = s[0] == '#' ? 1 : -1;
    s.remove_prefix(1);
  }
  std::size_t len = 0;
  while (len < s.size() && (s[len] == 'i' || s[len] == 'v' || s[len] == 'I' || s[len] == 'V')) ++len;
  if (len == 0 || len > 3) return Numeral{};
  char word[4] = {};
  bool anyLower = false, anyUpper = false;
  for (std::size_t i = 0; i < len; ++i) {
    char ch = s[i];
    if (ch == 'i' || ch == 'v') anyLower = true;
    else anyUpper = true;
    word[i] = char(ch | 0x20);
  }
  if (anyLower && anyUpper) return Numeral{};
  static const char* const kWords[7] = {"i", "ii", "iii", "iv", "v", "vi", "vii"};
  for (int d = 0; d < 7; ++d)
    if (std::strcmp(word, kWords[d]) == 0) {
      n.degree = d;
      n.lower = anyLower;
      s.remove_prefix(len);
      return n;
    }
  return Numeral{};
}

void set_tones(Chord& c, int root, const int* intervals, int count) {
  c.toneCount = std::uint64_t(count);
  for (int i = 0; i < count; ++i) c.tones[std::size_t(i)] = pc_mod(root + intervals[i]);
}

// The first class of +1, -1, +2, -2, ... +6, -6 inside the key scale.
int snap_class(const KeyScale& s, int pc) {
  pc = pc_mod(pc);
  if (scale_has(s, pc)) return pc;
  for (int k = 1; k <= 6; ++k) {
    if (scale_has(s, pc + k)) return pc_mod(pc + k);
    if (scale_has(s, pc - k)) return pc_mod(pc - k);
  }
  return pc;
}

}  // namespace

KeyScale key_scale(int tonic, bool minor) {
  KeyScale s{};
  const int* d = minor ? kMinorDegrees : kMajorDegrees;
  for (int i = 0; i < 7; ++i) s[std::size_t(i)] = pc_mod(tonic + d[i]);
  return s;
}

bool scale_has(const KeyScale& s, int pitch) {
  int pc = pc_mod(pitch);
  for (int x : s)
    if (x == pc) return true;
  return false;
}

int degree_offset(int degree, bool minor) {
  if (degree < 0) degree = 0;
  if (degree > 6) degree = 6;
  return (minor ? kMinorDegrees : kMajorDegrees)[degree];
}

Chord parse_chord_symbol(std::string_view text, int keyTonic, bool keyMinor) {
  const int T = pc_mod(keyTonic);
  Chord c;
  c.keyTonic = T;
  c.keyMode = keyMinor ? 1 : 0;
  set_name(c, text);
  if (text == "N" || text == "N6") {
    static const int iv[3] = {0, 4, 7};
    set_tones(c, T + 1, iv, 3);
    c.root = pc_mod(T + 1);
    c.bass = text == "N" ? c.root : pc_mod(T + 5);
    c.function = 1;
    c.quality = MajorTriad;
    return c;
  }
  if (text == "It6" || text == "Fr6" || text == "Ger6") {
    if (text == "It6") {
      static const int iv[3] = {8, 0, 6};
      set_tones(c, T, iv, 3);
      c.quality = ItalianSixth;
    } else if (text == "Fr6") {
      static const int iv[4] = {8, 0, 2, 6};
      set_tones(c, T, iv, 4);
      c.quality = FrenchSixth;
    } else {
      static const int iv[4] = {8, 0, 3, 6};
      set_tones(c, T, iv, 4);
      c.quality = GermanSixth;
    }
    c.bass = c.root = pc_mod(T + 8);
    c.rising = pc_mod(T + 6);
    c.falling = pc_mod(T + 8);
    c.function = 1;
    return c;
  }

  std::string_view main = text, applied;
  if (std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    main = text.substr(0, slash);
    applied = text.substr(slash + 1);
    Numeral x = read_numeral(applied);
    if (x.degree < 0 || !applied.empty()) return failed();
    c.keyTonic = pc_mod(T + x.accidental + degree_offset(x.degree, keyMinor));
    c.keyMode = x.lower ? 1 : 0;
  }
  Numeral n = read_numeral(main);
  if (n.degree < 0) return failed();
  char mark = 0;
  if (!main.empty() && (main[0] == '+' || main[0] == 'o' || main[0] == 'h')) {
    mark = main[0];
    main.remove_prefix(1);
  }
  bool seventh = false, majorSeventh = false;
  int inversion = 0;
  if (main.empty()) {
  } else if (main == "6") inversion = 1;
  else if (main == "64") inversion = 2;
  else if (main == "7") seventh = true;
  else if (main == "65") seventh = true, inversion = 1;
  else if (main == "43") seventh = true, inversion = 2;
  else if (main == "42" || main == "2") seventh = true, inversion = 3;
  else if (main == "M7") seventh = majorSeventh = true;
  else if (main == "M65") seventh = majorSeventh = true, inversion = 1;
  else if (main == "M43") seventh = majorSeventh = true, inversion = 2;
  else if (main == "M42") seventh = majorSeventh = true, inversion = 3;
  else return failed();
  if (mark == 'h' && !seventh) return failed();

  const bool inMinor = c.keyMode == 1;
  int root = c.keyTonic + n.accidental + degree_offset(n.degree, inMinor);
  if (inMinor && n.degree == 6 && n.accidental == 0 && (mark == 'o' || mark == 'h')) root = c.keyTonic + 11;
  root = pc_mod(root);
  static const int kTriads[4][3] = {{0, 4, 7}, {0, 3, 7}, {0, 3, 6}, {0, 4, 8}};
  static const int kSevenths[5][4] = {{0, 4, 7, 10}, {0, 4, 7, 11}, {0, 3, 7, 10}, {0, 3, 6, 10}, {0, 3, 6, 9}};
  if (!seventh) {
    int q = mark == '+' ? AugmentedTriad : mark == 'o' ? DiminishedTriad : n.lower ? MinorTriad : MajorTriad;
    set_tones(c, root, kTriads[q], 3);
    c.quality = std::uint8_t(q);
  } else {
    int q;
    if (mark == '+') q = DominantSeventh;
    else if (mark == 'o') q = DiminishedSeventh;
    else if (mark == 'h') q = HalfDiminishedSeventh;
    else if (majorSeventh) q = MajorSeventh;
    else q = n.lower ? MinorSeventh : DominantSeventh;
    set_tones(c, root, kSevenths[q - DominantSeventh], 4);
    c.quality = std::uint8_t(q);
  }
  c.root = root;
  c.bass = c.tones[std::size_t(inversion < int(c.toneCount) - 1 ? inversion : int(c.toneCount) - 1)];
  static const std::uint8_t kFunction[7] = {0, 1, 0, 1, 2, 0, 2};
  c.function = kFunction[n.degree];
  c.rising = c.falling = -1;
  if (n.degree == 4 && (c.quality == MajorTriad || c.quality == DominantSeventh)) c.rising = c.tones[1];
  if (n.degree == 6 &&
      (c.quality == DiminishedTriad || c.quality == HalfDiminishedSeventh || c.quality == DiminishedSeventh))
    c.rising = c.root;
  if (seventh && c.quality != MajorSeventh) c.falling = c.tones[3];
  return c;
}

Chord realise_chord(const Chord& p, int localTonic, bool localMinor) {
  const KeyScale s = key_scale(localTonic, localMinor);
  Chord c = p;
  int kept[4];
  int n = 0;
  for (std::uint64_t i = 0; i < p.toneCount && i < 4; ++i) {
    int x = snap_class(s, p.tones[i]);
    bool seen = false;
    for (int j = 0; j < n; ++j) seen = seen || kept[j] == x;
    if (!seen) kept[n++] = x;
  }
  c.tones.fill(0);
  for (int i = 0; i < n; ++i) c.tones[std::size_t(i)] = kept[i];
  int a = n >= 2 ? pc_mod(kept[1] - kept[0]) : -1;
  int b = n >= 3 ? pc_mod(kept[2] - kept[0]) : 7;
  int d = n >= 4 ? pc_mod(kept[3] - kept[0]) : -1;
  std::uint8_t q = MajorTriad;
  if (n >= 2) {
    if (a == 3 && b == 6 && d == 10) q = HalfDiminishedSeventh;
    else if (a == 3 && b == 6) q = DiminishedTriad;
    else if (a == 3 && b == 7 && d == 10) q = MinorSeventh;
    else if (a == 3 && b == 7) q = MinorTriad;
    else if (a == 3 && b == 8) q = AugmentedTriad;
    else if (a == 4 && b == 7 && d == 10) q = DominantSeventh;
    else if (a == 4 && b == 7 && d == 11) q = MajorSeventh;
    else if (a == 4 && b == 8) q = AugmentedTriad;
    else if (a == 6 && b == 9) q = DiminishedSeventh;
  }
  c.quality = q;
  if (n == 4) c.toneCount = (d == 10 || d == 11) ? 4 : 3;
  else c.toneCount = std::uint64_t(n);
  if (c.toneCount == 3) c.tones[3] = 0;
  c.bass = snap_class(s, p.bass);
  c.root = snap_class(s, p.root);
  auto tendency = [&](int t) {
    if (t < 0) return -1;
    int x = snap_class(s, t);
    return c.has_tone(x) ? x : -1;
  };
  c.rising = tendency(p.rising);
  c.falling = tendency(p.falling);
  return c;
}

}  // namespace tonewright::classical

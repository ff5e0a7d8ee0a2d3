// The harmonic plan: template texts chosen by the section's kind, parsed bar
// by bar into chord events with their local keys and harmonic rhythm.
#include <string_view>

#include "tonewright/engine/src/classical/stages.h"
#include "tonewright/engine/src/classical/templates.h"

namespace tonewright::classical {
namespace {

struct Piece {
  const char* text;
  bool keyed;
  int tonic;
  bool minor;
};

const char* pick_text(int style, bool minor, int slot, double u) {
  const TemplateSlot& t = progression_slot(style, minor, slot);
  return t.texts[pick_index(t.count, u)];
}

bool is_space(unsigned char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

// The four position lengths (sixteenths) of a bar with n counted tokens.
void rhythm(int n, int L, int X, int d[4]) {
  d[0] = d[1] = d[2] = d[3] = 0;
  if (n == 1) {
    d[0] = L;
  } else if (n == 2) {
    if (L == 8) d[0] = d[1] = 4;
    else if (L == 12) {
      if (X) d[0] = d[1] = 6;
      else d[0] = 8, d[1] = 4;
    } else if (L == 16) d[0] = d[1] = 8;
    else d[0] = d[1] = L / 2 > 0 ? L / 2 : 1;
  } else if (n == 3) {
    if (L == 8) d[0] = 4, d[1] = 2, d[2] = 2;
    else if (L == 12) d[0] = 4 + 2 * X, d[1] = 4 - X, d[2] = 4 - X;
    else if (L == 16) d[0] = 8, d[1] = 4, d[2] = 4;
    else d[0] = d[1] = d[2] = L / 3 > 0 ? L / 3 : 1;
  } else {
    if (L == 8) d[0] = d[1] = d[2] = d[3] = 2;
    else if (L == 12) d[0] = d[1] = 4 - X, d[2] = d[3] = 2 + X;
    else if (L == 16) d[0] = d[1] = d[2] = d[3] = 4;
    else if (n > 0) d[0] = d[1] = d[2] = d[3] = L / n > 0 ? L / n : 1;
  }
}

}  // namespace

void harmonic_plan(Composer& c, const FormSection& s, Rng& section, Rng& templ) {
  c.chordCount = 0;
  const int style = c.plan.style > 3 ? 3 : c.plan.style;
  const bool minor = s.minor, minor2 = s.secondMinor;
  const int home = int(s.tonic % 12), second = int(s.secondTonic % 12);
  Piece pieces[4];
  int n = 0;
  const double a1 = section.next();
  auto local = [&](int slot, double u) { pieces[n++] = Piece{pick_text(style, minor, slot, u), false, 0, false}; };
  auto keyed = [&](int slot, double u) {
    pieces[n++] = Piece{pick_text(style, minor2, slot, u), true, second, minor2};
  };
  switch (s.kind) {
    case OpenTheme: local(0, a1); local(3, templ.next()); break;
    case ClosedTheme: local(0, a1); local(4, templ.next()); break;
    case Period: {
      local(0, a1);
      local(1, templ.next());
      local(2, templ.next());
      local(4, templ.next());
      break;
    }
    case Transition: local(5, templ.next()); keyed(3, templ.next()); break;
    case Sequence: local(6, templ.next()); break;
    case DominantPedal: local(7, templ.next()); break;
    case Closing: local(8, templ.next()); break;
    case Coda: local(9, templ.next()); break;
    case Ritornello: {
      local(10, section.next());
      local(11, templ.next());
      local(4, templ.next());
      break;
    }
    case ShortRitornello: local(10, section.next()); local(4, templ.next()); break;
    case ModulatingEpisode: local(5, templ.next()); keyed(4, templ.next()); break;
    case Loop: local(12, section.next()); break;
    case Build: local(13, templ.next()); break;
    case Intro: local(15, templ.next()); break;
    default: local(14, templ.next()); break;  // Outro
  }

  const int L = int(c.plan.beatsPerBar * c.plan.sixteenthsPerBeat);
  const int X = c.plan.compound ? 1 : 0;
  int localTonic = home;
  bool localMinor = minor;
  std::int64_t t = 0;
  for (int pi = 0; pi < n; ++pi) {
    if (pieces[pi].keyed) localTonic = pieces[pi].tonic, localMinor = pieces[pi].minor;
    std::string_view text = pieces[pi].text;
    while (true) {
      const std::size_t bar = text.find('|');
      const std::string_view barText = text.substr(0, bar);
      std::string_view tokens[32];
      int tokenCount = 0, counted = 0;
      for (std::size_t k = 0; k < barText.size();) {
        while (k < barText.size() && is_space((unsigned char)barText[k])) ++k;
        std::size_t e = k;
        while (e < barText.size() && !is_space((unsigned char)barText[e])) ++e;
        if (e > k && tokenCount < 32) {
          tokens[tokenCount++] = barText.substr(k, e - k);
          if (barText[k] != '@') ++counted;
        }
        k = e;
      }
      int d[4];
      rhythm(counted, L, X, d);
      int pos = 0;
      for (int k = 0; k < tokenCount; ++k) {
        const std::string_view tok = tokens[k];
        if (tok == "@>") continue;
        if (tok[0] == '@') {
          Chord ch = parse_chord_symbol(tok.substr(1), home, minor);
          if (ch.keyMode != kFailedParse) {
            localTonic = pc_mod(ch.root);
            localMinor = ch.quality == MinorTriad || ch.quality == DiminishedTriad;
          }
          continue;
        }
        const std::int64_t slot = std::int64_t(d[pos < 3 ? pos : 3]) * 120;
        ++pos;
        if (tok == "-") {
          if (c.chordCount > 0) c.chords[c.chordCount - 1].length += slot;
          t += slot;
          continue;
        }
        Chord parsed = parse_chord_symbol(tok, localTonic, localMinor);
        if (parsed.keyMode == kFailedParse) parsed = parse_chord_symbol(localMinor ? "i" : "I", localTonic, localMinor);
        if (parsed.keyMode == kFailedParse) parsed = empty_chord();
        if (c.chordCount < kMaxChords) {
          ChordEvent& e = c.chords[c.chordCount++];
          e = ChordEvent{};
          e.chord = realise_chord(parsed, localTonic, localMinor);
          e.tonic = localTonic;
          e.minor = localMinor ? 1 : 0;
          e.start = t;
          e.length = slot;
        }
        t += slot;
      }
      if (bar == std::string_view::npos) break;
      text.remove_prefix(bar + 1);
    }
  }
  c.sectionLength = t;
  const std::int64_t barLen = std::int64_t(L) * 120;
  if (c.chordCount > 0 && s.closingBar) {
    c.chords[c.chordCount - 1].length += barLen;
    c.sectionLength += barLen;
  }
  if (c.chordCount == 0) c.sectionLength = std::int64_t(s.bars) * barLen;
}

}  // namespace tonewright::classical

#include "tonewright/engine/src/osc/dx7.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "tonewright/engine/src/osc/sine_table.h"

namespace tonewright {

namespace {
using A = Dx7Algorithm;
constexpr A alg(std::initializer_list<std::array<std::uint8_t, 2>> links, std::uint8_t fb) {
  A a{{}, 0, fb};
  for (auto l : links) a.links[a.linkCount++] = l;
  return a;
}
}  // namespace

const std::array<Dx7Algorithm, 32> DX7_ALGORITHMS = {
    alg({{2, 1}, {6, 5}, {5, 4}, {4, 3}}, 6),          alg({{2, 1}, {6, 5}, {5, 4}, {4, 3}}, 2),
    alg({{3, 2}, {2, 1}, {6, 5}, {5, 4}}, 6),          alg({{3, 2}, {2, 1}, {6, 5}, {5, 4}}, 4),
    alg({{2, 1}, {4, 3}, {6, 5}}, 6),                  alg({{2, 1}, {4, 3}, {6, 5}}, 5),
    alg({{2, 1}, {4, 3}, {6, 5}, {5, 3}}, 6),          alg({{2, 1}, {4, 3}, {6, 5}, {5, 3}}, 4),
    alg({{2, 1}, {4, 3}, {6, 5}, {5, 3}}, 2),          alg({{5, 4}, {6, 4}, {3, 2}, {2, 1}}, 3),
    alg({{5, 4}, {6, 4}, {3, 2}, {2, 1}}, 6),          alg({{4, 3}, {5, 3}, {6, 3}, {2, 1}}, 2),
    alg({{4, 3}, {5, 3}, {6, 3}, {2, 1}}, 6),          alg({{2, 1}, {5, 4}, {6, 4}, {4, 3}}, 6),
    alg({{2, 1}, {5, 4}, {6, 4}, {4, 3}}, 2),          alg({{2, 1}, {4, 3}, {3, 1}, {6, 5}, {5, 1}}, 6),
    alg({{2, 1}, {4, 3}, {3, 1}, {6, 5}, {5, 1}}, 2),  alg({{2, 1}, {3, 1}, {6, 5}, {5, 4}, {4, 1}}, 3),
    alg({{3, 2}, {2, 1}, {6, 4}, {6, 5}}, 6),          alg({{3, 1}, {3, 2}, {5, 4}, {6, 4}}, 3),
    alg({{3, 1}, {3, 2}, {6, 4}, {6, 5}}, 3),          alg({{2, 1}, {6, 3}, {6, 4}, {6, 5}}, 6),
    alg({{3, 2}, {6, 4}, {6, 5}}, 6),                  alg({{6, 3}, {6, 4}, {6, 5}}, 6),
    alg({{6, 4}, {6, 5}}, 6),                          alg({{3, 2}, {5, 4}, {6, 4}}, 6),
    alg({{3, 2}, {5, 4}, {6, 4}}, 3),                  alg({{2, 1}, {5, 4}, {4, 3}}, 5),
    alg({{4, 3}, {6, 5}}, 6),                          alg({{5, 4}, {4, 3}}, 5),
    alg({{6, 5}}, 6),                                  alg({}, 6),
};

float fm_envelope_next(FmEnvelope& e) {
  const float dt = 1.0f / e.sampleRate;
  float out = 0.0f;
  switch (e.stage) {
    case 1:  // no delay is ever set for operators
      e.time = 0.0f;
      e.stage = 2;
      break;
    case 2: {
      e.time += dt;
      const float x = std::clamp(e.time / e.attack, 0.0f, 1.0f);
      out = x;
      if (x >= 1.0f) {
        e.time = 0.0f;
        out = 1.0f;
        e.stage = 4;
      }
      break;
    }
    case 3:
      e.time = 0.0f;
      out = 1.0f;
      e.stage = 4;
      break;
    case 4: {
      e.time += dt;
      const float x = std::clamp(e.time / e.decay, 0.0f, 1.0f);
      out = 1.0f - (1.0f - e.sustain) * x;
      if (x >= 1.0f) {
        e.time = 0.0f;
        out = e.sustain;
        e.stage = 5;
      }
      break;
    }
    case 5:
      out = e.sustain;
      break;
    case 6: {
      e.time += dt;
      const float x = std::clamp(e.time / e.release, 0.0f, 1.0f);
      out = (1.0f - x) * e.releaseFrom;
      if (x >= 1.0f) {
        out = 0.0f;
        e.stage = 0;
      }
      break;
    }
    default:
      out = 0.0f;
  }
  e.level = out;
  return out;
}

namespace {

void wire(Dx7Fm& fm, const Dx7Settings& s) {
  const Dx7Algorithm& a = DX7_ALGORITHMS[std::min<unsigned>(s.dx7Algorithm, 31)];
  fm.modulatorLen = {};
  bool modulates[6] = {};
  for (int i = 0; i < a.linkCount; ++i) {
    const int m = a.links[i][0] - 1;
    const int c = a.links[i][1] - 1;
    fm.modulators[c][fm.modulatorLen[c]++] = static_cast<std::uint8_t>(m);
    modulates[m] = true;
  }
  for (int k = 0; k < 6; ++k) fm.ops[k].carrier = modulates[k] ? 0 : 1;
  fm.feedbackOp = a.feedbackOp - 1u;
  fm.feedback = std::clamp(s.dx7Feedback, 0.0f, 1.0f);
  if (!(fm.feedback == fm.feedback)) fm.feedback = 0.0f;
}

void set_operator(FmOperator& op, const Dx7OperatorSettings& s) {
  op.ratio = s.ratio;
  op.detuneCents = s.detuneCents;
  op.level = s.level;
  op.detuneRatio = std::exp2(s.detuneCents / 1200.0f);
  op.env.attack = std::max(s.attack, 0.0001f);
  op.env.decay = std::max(s.decay, 0.0001f);
  op.env.sustain = std::clamp(s.sustain, 0.0f, 1.0f);
  op.env.release = std::max(s.release, 0.0001f);
}

}  // namespace

Dx7Fm dx7_build(const Dx7Settings& settings, float sample_rate) {
  Dx7Fm fm;
  fm.sampleRate = sample_rate;
  wire(fm, settings);
  for (int k = 0; k < 6; ++k) {
    FmOperator& op = fm.ops[k];
    set_operator(op, settings.ops[k]);
    op.phase = op.output = op.lastSine = 0.0f;
    op.env.sampleRate = sample_rate;
    op.env.level = 0.0f;
    op.env.time = 0.0f;
    op.env.stage = 2;
  }
  return fm;
}

void dx7_update(Dx7Fm& fm, const Dx7Settings& settings) {
  wire(fm, settings);
  for (int k = 0; k < 6; ++k) set_operator(fm.ops[k], settings.ops[k]);
}

void dx7_note_start(Dx7Fm& fm) {
  for (FmOperator& op : fm.ops) {
    op.env.level = 0.0f;
    op.env.time = 0.0f;
    op.env.stage = 2;
    op.phase = 0.0f;
    op.lastSine = 0.0f;
  }
}

float dx7_render(Dx7Fm& fm, float f) {
  float env[6];
  for (int k = 0; k < 6; ++k) env[k] = fm_envelope_next(fm.ops[k].env);
  for (FmOperator& op : fm.ops) {
    op.phase += op.ratio * f * op.detuneRatio / fm.sampleRate;
    if (op.phase >= 1.0f) op.phase -= std::floor(op.phase);
  }
  const float fb = 0.9f * fm.feedback;
  float evaluated[6];
  bool seen[6] = {};
  for (int pass = 0; pass < 4; ++pass) {
    float input[6];
    for (int k = 0; k < 6; ++k) {
      float sum = 0.0f;
      for (int i = 0; i < fm.modulatorLen[k]; ++i) sum += fm.ops[fm.modulators[k][i]].output;
      if (static_cast<std::uint64_t>(k) == fm.feedbackOp) sum += fb * fm.ops[k].lastSine;
      input[k] = sum;
    }
    for (int k = 0; k < 6; ++k) {
      if (seen[k] && std::bit_cast<std::uint32_t>(input[k]) == std::bit_cast<std::uint32_t>(evaluated[k])) continue;
      seen[k] = true;
      evaluated[k] = input[k];
      FmOperator& op = fm.ops[k];
      const float s = sine_read(op.phase + input[k]);
      op.lastSine = s;
      op.output = 0.5f * op.level * s * env[k];
    }
  }
  float out = 0.0f;
  for (const FmOperator& op : fm.ops) {
    if (op.carrier) out += op.output;
  }
  return std::clamp(out, -2.0f, 2.0f);
}

void dx7_release(Dx7Fm& fm) {
  for (FmOperator& op : fm.ops) {
    FmEnvelope& e = op.env;
    if (e.stage >= 1 && e.stage <= 5) {
      if (e.level <= 0.0f) {
        e.stage = 0;
        e.level = 0.0f;
      } else {
        e.releaseFrom = e.level;
        e.time = 0.0f;
        e.stage = 6;
      }
    }
  }
}

}  // namespace tonewright

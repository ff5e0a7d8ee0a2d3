// Fixtures of the bridge tests: a patch that uses every section, and a short
// render of a block on one layer.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "tonewright/app/patch/defaults.h"
#include "tonewright/engine/src/engine/engine.h"

namespace tonewright::bridge_testing {

// Every section in use, every choice away from its default, every value inside its range.
inline SynthParams full_patch() {
  SynthParams p = synth_params_default();
  const char* sources[8] = {"saw", "square", "triangle", "saw", "square", "sine", "saw", "sine"};
  const char* modes[8] = {"freq", "pw", "sync", "ring", "phase", "pdsq", "pdsaw", "pdpulse"};
  for (int i = 0; i < 8; ++i) {
    OscDto& o = p.oscs[i];
    o.on = true;
    o.source = sources[i];
    o.mode = modes[i];
    o.level = 0.3f + 0.05f * i;
    o.octave = i % 3 - 1;
    o.tune = 7.0f * i - 20;
    o.pan = 0.1f * i + 0.1f;
    o.width = 20.0f + 10 * i;
    o.phase = 45.0f * i;
    o.feedback = 5.0f * i;
    o.keytrack = 100.0f - 10 * i;
    o.envLevel = 8.0f * i;
    o.velocity = 3.0f * i;
    o.polyat = -2.0f * i;
    o.envSource = i % 2 ? "env1" : "self";
    o.env.attack = 0.01f * (i + 1);
    o.env.decay = 0.2f;
    o.env.sustain = 0.6f;
    o.env.release = 0.3f;
  }
  p.oscs[3].superDetune = 0.4f;
  p.oscs[3].superMix = 0.7f;
  p.oscs[6].ksExcite = "metal";
  p.oscs[6].ksSub = true;
  p.oscs[6].ksDecay = 0.3f;
  p.oscs[7].dx7Algorithm = 4;
  p.oscs[7].dx7Feedback = 0.5f;
  p.oscs[7].dx7Ratios = {1, 2, 3, 0.5f, 7, 14};
  p.oscs[7].dx7Levels = {0.9f, 0.7f, 0.5f, 0.3f, 0.2f, 0.1f};
  p.oscs[1].pitchMode = "ratio";
  p.oscs[1].ratio = 1.5f;
  p.oscs[2].pitchMode = "frequency";
  p.oscs[2].ratio = 220.0f;
  for (int k = 0; k < 2; ++k) {
    p.noise[k].on = true;
    p.noise[k].kind = k ? "brown" : "pink";
    p.noise[k].level = 0.2f;
    p.noise[k].pan = 0.3f + 0.4f * k;
    p.noise[k].envSource = "env2";
  }
  p.fmOn = true;
  p.algorithm = 17;
  p.modIndex = 0.6f;
  p.ringOn = true;
  p.ringAmount = 0.3f;
  p.voices = 6;
  p.glide = 0.05f;
  p.bendRange = 7;
  p.globalPitch = -2;
  p.tuning = "just";
  p.tuningRoot = 2;
  p.level = 50;
  p.analog = 0.4f;
  p.dfilter.kind = "lpLdr24";
  p.dfilter.cutoff = 90;
  p.dfilter.reso = 40;
  p.dfilter.envAmt = 20;
  p.dfilter.drivePos = "post";
  p.afilter.model = "sem";
  p.afilter.cutoff = 100;
  p.afilter.reso = 30;
  p.vca.lfo3Amount = 10;
  p.particle.mix = 0.3f;
  p.seq.enabled = true;
  p.seq.direction = "pingpong";
  p.seq.swing = 60;
  p.seq.tracks[0].on = true;
  p.seq.tracks[0].length = 8;
  for (int s = 0; s < 8; ++s) {
    p.seq.tracks[0].steps[s].on = s % 2 == 0;
    p.seq.tracks[0].steps[s].note = static_cast<float>(s * 2 - 7);
    p.seq.tracks[0].steps[s].ratchet = 1.0f + s % 3;
  }
  for (int i = 0; i < 5; ++i) {
    p.lfos[i].rate = 0.5f + i;
    p.lfos[i].amount = 2.0f * i;
    p.envs[i].envLoop = i == 1 ? "inf" : "off";
    p.envs[i].level = 100;
    p.envs[i].attackCurve = 10.0f * i;
  }
  p.lfos[1].wave = "triangle";
  p.lfos[1].dest = "Pitch";
  p.lfos[2].wave = "s&h";
  p.lfos[2].trigSync = "single";
  p.lfos[3].stepValues = {64, -64, 128, 0};
  p.lfos[3].wave = "step";
  p.lfos[4].sync = true;
  p.envs[2].stageLoop = "delaydecay";
  p.mods.push_back(ModDto{"lfo2+", "osc3Ratio", 0.5f});
  p.mods.push_back(ModDto{"cc74", "aCutoff", 20});
  p.mods.push_back(ModDto{"oscenv10", "osc10Pan", -0.4f});
  FxDto& fx = p.fx;
  fx.order = {"reverb", "echo", "chorus", "flanger", "phaser", "dist", "amp", "lofi", "rotary",
              "tremolo", "vibrato", "wah", "eq", "bbd"};
  fx.chorusOn = fx.flangerOn = fx.phaserOn = fx.distOn = fx.lofiOn = fx.delayOn = fx.bbdOn = true;
  fx.reverbOn = fx.rotaryOn = fx.tremoloOn = fx.vibratoOn = fx.eqOn = fx.wahOn = fx.ampOn = true;
  fx.chorusMode = "ensemble";
  fx.reverbType = "plate";
  fx.rotaryMode = "leslie122";
  fx.wahMode = "manual";
  fx.ampModel = "plexi";
  fx.ampPedal = "rat";
  fx.ampCab = "greenback";
  fx.delayPan = "bounce";
  fx.delayFirst = "right";
  fx.delaySync = true;
  fx.delayDiv = 7;
  fx.distMix = 40;
  fx.lofiMix = 30;
  fx.reverbMix = 20;
  return p;
}

struct RenderLevels {
  bool finite = true;
  float peak = 0;
};

// One second (or `seconds`) of a chord on one layer, with its effects, as
// the stack's limiter receives it.
inline RenderLevels render_block(EnginePatch block, float seconds = 1.0f) {
  const float rate = block.sampleRate;
  SynthEngine layer = engine_new(std::move(block));
  engine_note_on(layer, 48, 0.9f);
  engine_note_on(layer, 55, 0.9f);
  engine_note_on(layer, 60, 0.9f);
  engine_note_on(layer, 64, 0.9f);
  const std::size_t total = static_cast<std::size_t>(rate * seconds);
  std::vector<float> left(256), right(256);
  RenderLevels out;
  for (std::size_t done = 0; done < total; done += left.size()) {
    if (done > total / 2) engine_note_off(layer, 60);
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    engine_render(layer, left.data(), right.data(), left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (!std::isfinite(left[i]) || !std::isfinite(right[i])) out.finite = false;
      out.peak = std::max({out.peak, std::fabs(left[i]), std::fabs(right[i])});
    }
  }
  return out;
}

}  // namespace tonewright::bridge_testing

// Default values of the patch document family: the init patch that a new
// instance starts with and that fills every member a document leaves out,
// each section's record default, the FX defaults and the players' settings.
// Every call returns a new value that shares nothing with another.
#pragma once

#include <string>
#include <vector>

#include "tonewright/app/patch/records.h"

namespace tonewright {

SynthParams synth_params_default();
OscDto osc_default();
NoiseDto noise_default();
EnvDto env_default();
LfoDto default_lfo();
DFilterDto dfilter_default();
ArpDto arp_default();
SeqStepDto seq_step_default();
SeqTrackDto seq_track_default();
SeqDto seq_default();
ParticleDto particle_default();
FxDto fx_settings_default();
GenDto gen_settings_default();
ClsDto cls_settings_default();

// The envelope of a new oscillator or noise source: `env_default` with a
// quicker attack and a lower sustain.
EnvDto source_env_default();

// Texts that single fields take when a document leaves them out.
std::string default_delay_first();
std::string default_afilter_model();
std::string default_lfo_trig_sync();
std::string default_osc_env_source();
std::string default_osc_mode();
std::string default_osc_pitch_mode();
std::string default_osc_ks_excite();
std::vector<float> default_osc_dx7_ratios();
std::vector<float> default_osc_dx7_levels();

}  // namespace tonewright

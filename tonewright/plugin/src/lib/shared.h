// The state every party of one synthesizer instance shares: the host
// parameters, the patch document and the players' settings as JSON text with
// generations, the players' status and requests, the UI link and the editor
// size; and the fields hosts keep in their projects. Documents cross threads
// only as text plus a generation, each under its own lock, which the audio
// thread only ever tries.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/plugin/plugin.h"
#include "tonewright/engine/src/players/players.h"
#include "tonewright/plugin/src/lib/host_params.h"
#include "tonewright/plugin/src/uilink/uilink.h"

namespace tonewright {

// A document as JSON text and the generation that says it changed. Text and
// generation move together under one lock, so a writer that checks the
// generation before it replaces the text cannot overwrite another's edit.
class DocumentSlot {
 public:
  struct Copy {
    std::string text;
    std::uint32_t generation = 0;
  };
  Copy read() const;
  // Audio thread: false when the lock is busy.
  bool try_generation(std::uint32_t& out) const;
  std::uint32_t generation() const;
  // Replaces the text and raises the generation by one (wrapping).
  std::uint32_t publish(std::string text);
  // Publishes only while the generation is still `expected`; the new
  // generation, or none when someone published in between.
  std::optional<std::uint32_t> publish_if(std::string text, std::uint32_t expected);
  // The state loader: text and generation as given, each when present.
  void restore(std::optional<std::string> text, std::optional<std::uint32_t> generation);

 private:
  mutable std::mutex lock_;
  Copy doc_;
};

// The classical sound set's load, for the panel's loading line and its
// `ready`: the builder names the set it builds with a serial and counts the
// instruments made; the audio thread records the serial of the set it
// installed. `ready` is then a question of whether both meet.
class SoundSetLoad {
 public:
  struct View {
    std::string name;  // the set built last (or being built)
    bool loading = false, installed = false;
    std::uint32_t done = 0, total = 0;
    // Whether the player holds the sound set the settings name ("" needs none).
    bool ready_for(const std::string& wanted) const { return wanted.empty() || (!loading && installed && name == wanted); }
  };
  // Builder: a new set starts; answers its serial.
  std::uint64_t begin(const std::string& name);
  void set_total(std::uint32_t instruments) { total_.store(instruments, std::memory_order_relaxed); }
  // Each instrument is two steps: made from its preset, then built into an engine.
  void count_step() { steps_.fetch_add(1, std::memory_order_relaxed); }
  void finish();
  // Audio thread, when the set of `serial` is in the player.
  void installed(std::uint64_t serial) { installed_.store(serial, std::memory_order_release); }
  View view() const;

 private:
  mutable std::mutex lock_;
  std::string name_;
  std::uint64_t serial_ = 0;
  bool loading_ = false;
  std::atomic<std::uint32_t> steps_{0}, total_{0};
  std::atomic<std::uint64_t> installed_{0};
};

struct EditorSize {
  std::uint32_t width = 0, height = 0;  // logical pixels; 0 x 0 = not chosen
};

class PluginShared {
 public:
  HostParams params;
  DocumentSlot patch;
  DocumentSlot gen_music;
  DocumentSlot cls_music;
  UiLink ui;

  std::mutex gen_status_lock;
  GenStatus gen_status;
  std::mutex cls_status_lock;
  ClsStatus cls_status;
  std::mutex cls_seek_lock;
  std::int32_t cls_seek = 0;
  std::atomic<std::int32_t> gen_audition{-1};
  std::atomic<bool> gen_play{false}, cls_play{false};
  SoundSetLoad cls_sound;

  EditorSize editor_size() const;
  void set_editor_size(EditorSize size);

  // Set once a panel has read the patch: from then on a restored patch must
  // come with a generation the panel has not seen (see load_state_fields).
  std::atomic<bool> panel_reads{false};

  // The seven persisted fields in their order.
  tramsel::platform::plugin::StateFields save_state_fields() const;
  void load_state_fields(const tramsel::platform::plugin::StateFields& fields);

 private:
  mutable std::mutex editor_size_lock_;
  EditorSize editor_size_;
};

}  // namespace tonewright

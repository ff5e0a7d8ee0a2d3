// The counters engines draw their start phases and oscillator seeds from.
// Without a scope they are the process-wide ones and new layers also mix in
// the wall clock; while a scope is alive on a thread, the engines used on
// that thread draw from its streams alone, so a plug-in instance's sound
// depends only on its own history and renders the same every time.
//
//   RandomStreams mine;                 // one per instance
//   RandomStreamsScope scope(&mine);    // around building and rendering
#pragma once

#include <atomic>
#include <cstdint>

namespace tonewright {

struct RandomStreams {
  std::atomic<std::uint32_t> seed{0x9E3779B9u};  // effect start phases of new layers
  std::atomic<std::uint32_t> notes{0};           // LFO start phases and oscillator seeds of new notes
  void restart() {
    seed.store(0x9E3779B9u);
    notes.store(0);
  }
};

class RandomStreamsScope {
 public:
  explicit RandomStreamsScope(RandomStreams* streams);
  ~RandomStreamsScope();
  RandomStreamsScope(const RandomStreamsScope&) = delete;
  RandomStreamsScope& operator=(const RandomStreamsScope&) = delete;

 private:
  RandomStreams* previous_;
};

// The calling thread's streams, or none outside a scope.
RandomStreams* scoped_random_streams();

}  // namespace tonewright

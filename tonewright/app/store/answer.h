// What a library command gives back: a value, or the one sentence the page
// shows unchanged.
#pragma once

#include <string>
#include <utility>

namespace tonewright {

template <class T>
struct Answer {
  T value{};
  std::string error;
  explicit operator bool() const { return error.empty(); }
  static Answer fail(std::string why) {
    Answer a;
    a.error = std::move(why);
    return a;
  }
};

template <class T>
Answer<T> answer(T value) {
  Answer<T> a;
  a.value = std::move(value);
  return a;
}

}  // namespace tonewright

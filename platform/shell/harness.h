// An in-process page for tests of a back end: calls go straight to the
// dispatcher, answers come back as futures, and channel messages and events
// are recorded in the order they arrive.
//
//   Harness page(dispatch);
//   Answer a = page.invoke("fs_stat", R"({"drive":"C","path":[]})");
#pragma once

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/ipc.h"

namespace tramsel::platform::shell {

class Harness : public EventSink {
 public:
  struct Event {
    std::string name;
    std::string payload;
  };

  Harness() = default;
  explicit Harness(Dispatcher dispatcher) : dispatcher_(std::move(dispatcher)) {}
  void set_dispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }

  std::future<Answer> invoke_async(Call call);
  std::future<Answer> invoke_async(std::string command, std::string body = "{}");
  // Waits at most 30 s; a call still unanswered then gives the error "timed out".
  Answer invoke(std::string command, std::string body = "{}");
  Answer invoke_raw(std::string command, std::string bytes, std::vector<std::pair<std::string, std::string>> headers);

  // A fresh channel id and its argument text ("__channel:<id>" quoted as JSON).
  std::uint64_t new_channel();
  static std::string channel_arg(std::uint64_t id);
  std::vector<std::string> channel_messages(std::uint64_t id) const;

  void emit(std::string_view event, std::string payload) override;
  std::vector<Event> events() const;
  // Waits until `count` events have arrived or the time is up.
  bool wait_events(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  class Recorder;
  Dispatcher dispatcher_;
  std::mutex dispatch_mutex_;  // the dispatcher sees one call at a time, as on a main thread
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint64_t next_call_ = 1, next_channel_ = 1;
  std::map<std::uint64_t, std::vector<std::string>> channels_;
  std::vector<Event> events_;
  std::shared_ptr<Recorder> recorder_;
};

}  // namespace tramsel::platform::shell

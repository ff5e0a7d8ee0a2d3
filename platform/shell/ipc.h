// The command protocol between a page and its native back end, independent of
// how it is carried (the desktop web view, the test bridge, the in-process
// harness): a named call with a JSON or raw body, exactly one answer through
// its reply handle, streaming channels while it runs, and events to every page.
//
//   bool dispatch(Call call, Reply reply) {
//     if (call.command != "ping") return false;   // the transport answers "not found"
//     reply.json("\"pong\"");
//     return true;
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tramsel::platform::shell {

// What the page is and can be asked to do, for commands that act on their
// caller's window (printing).
class PageHandle {
 public:
  virtual ~PageHandle() = default;
  // Asks the page's view to print itself; an error sentence, or empty on success.
  virtual std::string print() = 0;
};

struct Call {
  std::string command;
  // JSON text of the named arguments ("{}" when the page sent none), or the raw bytes when `raw`.
  std::string body;
  bool raw = false;
  // Request headers, names in lower case.
  std::vector<std::pair<std::string, std::string>> headers;
  std::shared_ptr<PageHandle> page;

  // Value of a header (names compared case-insensitively), empty when absent.
  std::string header(std::string_view name) const;
};

struct Answer {
  enum class Kind { Json, Bytes, Error };
  Kind kind = Kind::Json;
  std::string data;  // JSON text, raw bytes, or the error sentence

  static Answer json(std::string text) { return {Kind::Json, std::move(text)}; }
  static Answer bytes(std::string raw) { return {Kind::Bytes, std::move(raw)}; }
  static Answer error(std::string sentence) { return {Kind::Error, std::move(sentence)}; }
};

// The carrier of one page's calls: how answers and channel messages reach it.
// Implementations may be called from any thread.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual void answer(std::uint64_t call_id, Answer answer) = 0;
  virtual void channel_message(std::uint64_t channel_id, std::string json) = 0;
};

// A streaming channel the page created and passed as an argument; messages
// arrive at the page in the order they are sent. Copyable; any thread.
class StreamChannel {
 public:
  StreamChannel() = default;
  StreamChannel(std::shared_ptr<Transport> transport, std::uint64_t id) : transport_(std::move(transport)), id_(id) {}
  void send(std::string json) const {
    if (transport_) transport_->channel_message(id_, std::move(json));
  }
  std::uint64_t id() const { return id_; }
  explicit operator bool() const { return transport_ != nullptr; }

 private:
  std::shared_ptr<Transport> transport_;
  std::uint64_t id_ = 0;
};

// The text form of a channel argument in a call's JSON body, as the page's
// client writes it: "__channel:" followed by the channel's decimal id.
inline constexpr std::string_view kChannelPrefix = "__channel:";

// The handle through which exactly one answer goes back. Copies share the
// call: the first answer counts, later ones are ignored. A call whose every
// handle is dropped unanswered is answered with an error, so no page promise
// waits for ever.
class Reply {
 public:
  Reply(std::shared_ptr<Transport> transport, std::uint64_t call_id);
  void json(std::string text) const { send(Answer::json(std::move(text))); }
  void bytes(std::string raw) const { send(Answer::bytes(std::move(raw))); }
  void error(std::string sentence) const { send(Answer::error(std::move(sentence))); }
  void send(Answer answer) const;
  bool answered() const;
  // The channel with that id on the same page.
  StreamChannel channel(std::uint64_t id) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Takes a call; false declines it and the transport answers not-found.
// Called on the transport's main thread, one call at a time.
using Dispatcher = std::function<bool(Call call, Reply reply)>;

// Sends events to every page of the program. Any thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // `payload` is JSON text.
  virtual void emit(std::string_view event, std::string payload) = 0;
};

// The transport's own answer for a declined call.
std::string not_found_sentence(std::string_view command);

}  // namespace tramsel::platform::shell

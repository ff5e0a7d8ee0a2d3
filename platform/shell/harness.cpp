#include "platform/shell/harness.h"

namespace tramsel::platform::shell {

class Harness::Recorder : public Transport {
 public:
  explicit Recorder(Harness* owner) : owner_(owner) {}
  void answer(std::uint64_t call_id, Answer answer) override {
    std::promise<Answer> p;
    {
      std::lock_guard lock(mutex_);
      auto it = pending_.find(call_id);
      if (it == pending_.end()) return;
      p = std::move(it->second);
      pending_.erase(it);
    }
    p.set_value(std::move(answer));
  }
  void channel_message(std::uint64_t channel_id, std::string json) override {
    std::lock_guard lock(owner_->mutex_);
    owner_->channels_[channel_id].push_back(std::move(json));
    owner_->changed_.notify_all();
  }
  std::future<Answer> expect(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    return pending_[id].get_future();
  }

 private:
  Harness* owner_;
  std::mutex mutex_;
  std::map<std::uint64_t, std::promise<Answer>> pending_;
};

std::future<Answer> Harness::invoke_async(Call call) {
  std::uint64_t id;
  {
    std::lock_guard lock(mutex_);
    if (!recorder_) recorder_ = std::make_shared<Recorder>(this);
    id = next_call_++;
  }
  auto future = recorder_->expect(id);
  Reply reply(recorder_, id);
  std::string name = call.command;
  bool taken;
  {
    std::lock_guard lock(dispatch_mutex_);
    taken = dispatcher_ && dispatcher_(std::move(call), reply);
  }
  if (!taken) reply.error(not_found_sentence(name));
  return future;
}

std::future<Answer> Harness::invoke_async(std::string command, std::string body) {
  Call call;
  call.command = std::move(command);
  call.body = std::move(body);
  return invoke_async(std::move(call));
}

static Answer wait(std::future<Answer> f) {
  if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return Answer::error("timed out");
  return f.get();
}

Answer Harness::invoke(std::string command, std::string body) {
  return wait(invoke_async(std::move(command), std::move(body)));
}

Answer Harness::invoke_raw(std::string command, std::string bytes, std::vector<std::pair<std::string, std::string>> headers) {
  Call call;
  call.command = std::move(command);
  call.body = std::move(bytes);
  call.raw = true;
  call.headers = std::move(headers);
  return wait(invoke_async(std::move(call)));
}

std::uint64_t Harness::new_channel() {
  std::lock_guard lock(mutex_);
  return next_channel_++;
}

std::string Harness::channel_arg(std::uint64_t id) { return "\"" + std::string(kChannelPrefix) + std::to_string(id) + "\""; }

std::vector<std::string> Harness::channel_messages(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  auto it = channels_.find(id);
  return it == channels_.end() ? std::vector<std::string>{} : it->second;
}

void Harness::emit(std::string_view event, std::string payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), std::move(payload)});
  changed_.notify_all();
}

std::vector<Harness::Event> Harness::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool Harness::wait_events(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

}  // namespace tramsel::platform::shell

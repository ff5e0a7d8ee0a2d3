#include "platform/shell/ipc.h"

#include <atomic>

#include "base/text/text.h"

namespace tramsel::platform::shell {

std::string Call::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (base::text::equals_ascii_nocase(k, name)) return v;
  return {};
}

struct Reply::State {
  std::shared_ptr<Transport> transport;
  std::uint64_t id;
  std::atomic<bool> done{false};
  ~State() {
    if (!done.exchange(true) && transport) transport->answer(id, Answer::error("The command ended without an answer"));
  }
};

Reply::Reply(std::shared_ptr<Transport> transport, std::uint64_t call_id) : state_(std::make_shared<State>()) {
  state_->transport = std::move(transport);
  state_->id = call_id;
}

void Reply::send(Answer answer) const {
  if (state_->done.exchange(true)) return;
  if (state_->transport) state_->transport->answer(state_->id, std::move(answer));
}

bool Reply::answered() const { return state_->done.load(); }

StreamChannel Reply::channel(std::uint64_t id) const { return StreamChannel(state_->transport, id); }

std::string not_found_sentence(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace tramsel::platform::shell

// The command dispatcher: the back end's single entry for page calls. It
// matches the command name exactly, runs the four inline commands on the
// calling (main) thread and every other one as a task that decodes its
// arguments and moves its body to the blocking pool; answers go back in the
// order the bodies finish.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/threads/pool.h"
#include "penwick/src/lib/app_state.h"
#include "platform/shell/ipc.h"

namespace penwick {

class Dispatcher {
 public:
  // `blocking` threads decode and run command bodies, `tasks` threads serve
  // the commands that stay off the blocking pool and hand calls on in bursts.
  explicit Dispatcher(std::shared_ptr<AppState> state, std::size_t blocking = 32, std::size_t tasks = 4);
  ~Dispatcher();

  // The shell's dispatcher function: false for a name that is no command.
  bool operator()(tramsel::platform::shell::Call call, tramsel::platform::shell::Reply reply);
  tramsel::platform::shell::Dispatcher function();

  static const std::vector<std::string>& command_names();
  AppState& state() { return *state_; }

 private:
  std::shared_ptr<AppState> state_;
  std::unique_ptr<tramsel::base::ThreadPool> tasks_;
  std::unique_ptr<tramsel::base::ThreadPool> blocking_;
  std::atomic<std::size_t> waiting_{0};  // pool commands taken whose task has not started
};

// A second launch's arguments (program path first) and folder: sends the hand-over list, its
// first files located and stat'ed as `cli_read_ahead` answers them (not read), as
// "penwick-cli-args" when the list is not empty.
void hand_over_second_launch(AppState& s, tramsel::platform::shell::EventSink& events, const std::vector<std::string>& argv,
                             const std::string& folder);

}  // namespace penwick

// The single-instance hand-over: a second start of a program finds the running
// one's socket in a folder of this user's alone and hands it its arguments and
// current folder. Apart from the window and its toolkit, so that a second start
// can do this before it loads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tramsel::platform::shell {

// Second-launch messages: "folder\0arg\0arg\0..." with a 4-byte length in front, at most this long.
constexpr std::uint32_t kMaxHandover = 1u << 20;

// A folder only this user can enter, for the instance socket; empty when none can be made.
std::string private_runtime_dir(const std::string& app_id);

// The single-instance socket of `app_id` in that folder; empty when there is no such folder.
std::string instance_socket_path(const std::string& app_id);

// When another instance listens on `socket_path`, sends it the arguments and
// the current folder and answers true; the caller then exits.
bool hand_over_to_running_instance(const std::string& socket_path, const std::vector<std::string>& argv);

// A start's first step: hands the arguments to the running instance, or makes
// this process the instance. Starts at the same moment find no socket yet: a
// lock beside it, held while the process lives, picks one, and the others wait
// for its socket and hand over to it (a start that takes its toolkit and web
// view a long while to listen would otherwise be joined by more windows).
enum class Start { HandedOver, Instance };
Start hand_over_or_claim(const std::string& socket_path, const std::vector<std::string>& argv);

}  // namespace tramsel::platform::shell

#include "penwick/src/lib/dispatcher.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>

#include "base/text/text.h"
#include "penwick/src/assoc/assoc.h"
#include "penwick/src/backup/backup.h"
#include "penwick/src/cliargs/cliargs.h"
#include "penwick/src/findfiles/findfiles.h"
#include "penwick/src/fsops/fsops.h"
#include "penwick/src/git/git.h"
#include "penwick/src/lib/args.h"
#include "penwick/src/lsp/lsp.h"
#include "penwick/src/path/path.h"
#include "penwick/src/update/update.h"
#include "penwick/src/watch/watch.h"

namespace penwick {

namespace shell = tramsel::platform::shell;

namespace {

enum class Run { Inline, Task, TaskNoPool };

using Body = std::function<Answer(AppState&, const Args&, const shell::Call&)>;

struct Command {
  Run run;
  Body body;
};

DrivePath drive_path(const Args& a, const char* drive = "drive", const char* path = "path") {
  return DrivePath{a.text(drive), a.texts(path)};
}

Answer null_or(const std::string& error) { return error.empty() ? Answer::json("null") : Answer::error(error); }

template <class T>
Answer backup_answer(const BackupResult<T>& r, std::function<std::string(const T&)> ok) {
  if (r.index()) return Answer::error(std::get<1>(r));
  return Answer::json(ok(std::get<0>(r)));
}

// A long text to back up may come as the raw body, its UTF-8 bytes as they
// are, with its key percent-encoded in the "x-backup-key" header: the page
// then escapes no JSON and sends no script message of the whole text, and
// nothing here parses it.
struct RawBackupKey {
  std::string key, error;
};
RawBackupKey raw_backup_key(const shell::Call& call) {
  for (const auto& [k, v] : call.headers) {
    if (k != "x-backup-key") continue;
    for (unsigned char ch : v)
      if (ch < 0x20 || ch >= 0x7F) return {"", "The x-backup-key header must be percent-encoded ASCII"};
    std::string key = tramsel::base::text::percent_decode(v);
    if (!tramsel::base::text::is_valid_utf8(key)) return {"", "The backup key is not valid UTF-8"};
    return {std::move(key), ""};
  }
  return {"", "Missing x-backup-key header"};
}

std::string current_folder() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string texts_json(const std::vector<std::string>& list) {
  JsonWriter w;
  w.begin_array();
  for (const auto& s : list) w.string(s);
  w.end_array();
  return w.take();
}

// The files of a second launch's list that are located and stat'ed as it is handed over (the
// page reads each whole at once, one round trip after the hand-over instead of three).
constexpr std::uint32_t kHandOverAhead = 4;

// The hand-over list with its first `count` files located, stat'ed and (up to `limit` bytes)
// read. "at" is a file's place in the list, "text" the path that was located.
std::string read_ahead_json(AppState& s, const std::vector<std::string>& list, std::uint32_t count, std::uint64_t limit) {
  JsonWriter w;
  w.begin_object().key("list").raw(texts_json(list)).key("files").begin_array();
  for (std::size_t i = 0; i < list.size() && count > 0; ++i) {
    if (is_cli_switch(list[i])) continue;
    --count;
    // The path as the page reads the entry: without surrounding white space.
    std::string text(tramsel::base::text::trim_ascii(list[i]));
    w.begin_object().key("at").number(std::uint64_t(i)).key("text").string(text);
    w.key("file").raw(located_read_json(s, text, limit)).end_object();
  }
  return w.end_array().end_object().take();
}

const std::map<std::string, Command, std::less<>>& table() {
  static const std::map<std::string, Command, std::less<>> t = {
      {"fs_info", {Run::Task, [](AppState& s, const Args&, const shell::Call&) { return fs_info(s); }}},
      {"fs_list", {Run::Task, [](AppState& s, const Args& a, const shell::Call&) { return fs_list(s, drive_path(a)); }}},
      {"fs_stat", {Run::Task, [](AppState& s, const Args& a, const shell::Call&) { return fs_stat(s, drive_path(a)); }}},
      {"fs_read",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) { return fs_read(s, drive_path(a), a.opt_u64("limit")); }}},
      {"fs_read_range",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          return fs_read_range(s, drive_path(a), a.u64("offset"), a.u64("len"));
        }}},
      {"fs_write", {Run::Task, nullptr}},  // raw body: served before argument decoding
      {"fs_abort_write",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) { return abort_write(s, drive_path(a), a.text("tag")); }}},
      {"fs_mkdir", {Run::Task, [](AppState& s, const Args& a, const shell::Call&) { return fs_mkdir(s, drive_path(a)); }}},
      {"fs_remove",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) { return fs_remove(s, drive_path(a), a.boolean("trash")); }}},
      {"fs_rename",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          return fs_rename(s, drive_path(a, "fd", "fp"), drive_path(a, "td", "tp"));
        }}},
      {"fs_copy",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          return fs_copy(s, drive_path(a, "fd", "fp"), drive_path(a, "td", "tp"), a.u32("op"), a.channel("progress"));
        }}},
      {"fs_du",
       {Run::Task, [](AppState& s, const Args& a, const shell::Call&) { return fs_du(s, drive_path(a), a.u32("op")); }}},
      {"fs_space", {Run::Task, [](AppState& s, const Args& a, const shell::Call&) { return fs_space(s, drive_path(a)); }}},
      {"fs_hash",
       {Run::Task, [](AppState& s, const Args& a, const shell::Call&) { return fs_hash(s, drive_path(a), a.u32("op")); }}},
      {"fs_abs", {Run::Task, [](AppState& s, const Args& a, const shell::Call&) { return fs_abs(s, drive_path(a)); }}},
      {"fs_locate",
       {Run::Task, [](AppState& s, const Args& a, const shell::Call&) { return fs_locate(s, a.texts("paths")); }}},
      {"fs_cancel",
       {Run::Inline,
        [](AppState& s, const Args& a, const shell::Call&) {
          s.ops.flag(a.u32("op"))->store(true);
          return Answer::json("null");
        }}},
      {"fs_op_done",
       {Run::Inline,
        [](AppState& s, const Args& a, const shell::Call&) {
          s.ops.forget(a.u32("op"));
          return Answer::json("null");
        }}},
      {"watch_set",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          const JsonValue& files = a.value("files");
          if (!files.is_array()) a.fail("files", "expected a list");
          std::vector<WatchedFile> list;
          for (const auto& f : files.as_array()) {
            const JsonValue* d = f.find("drive");
            const JsonValue* p = f.find("path");
            if (!d || !d->is_string() || !p || !p->is_array()) a.fail("files", "expected a list of WatchedFile");
            WatchedFile w{std::string(d->as_string()), {}};
            for (const auto& seg : p->as_array()) {
              if (!seg.is_string()) a.fail("files", "expected a list of WatchedFile");
              w.path.emplace_back(seg.as_string());
            }
            list.push_back(std::move(w));
          }
          return null_or(s.watch->set(s.drives, list, s.env.events));
        }}},
      {"assoc_status",
       {Run::TaskNoPool,
        [](AppState&, const Args& a, const shell::Call&) { return Answer::json(assoc_status(a.texts("exts"))); }}},
      {"assoc_set",
       {Run::Task,
        [](AppState&, const Args& a, const shell::Call&) {
          return Answer::json(assoc_set(a.texts("exts"), tramsel::platform::os::exe_path()));
        }}},
      {"assoc_restore",
       {Run::Task,
        [](AppState&, const Args& a, const shell::Call&) { return Answer::json(assoc_restore(a.texts("exts"))); }}},
      {"assoc_restore_all",
       {Run::Task, [](AppState&, const Args&, const shell::Call&) { return Answer::json(assoc_restore_all()); }}},
      {"sys_open",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          auto r = s.drives.resolve(a.text("drive"), a.texts("path"));
          if (r.index()) return Answer::error(std::get<1>(r));
          return null_or(open_with_default_app(*s.env.launcher, std::get<0>(r)));
        }}},
      {"sys_run",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          auto r = s.drives.resolve(a.text("drive"), a.texts("path"));
          std::string line = a.text("line");
          std::vector<std::string> args = a.has("args") ? a.texts("args") : std::vector<std::string>{};
          if (r.index()) return Answer::error(std::get<1>(r));
          return null_or(run_command_line(*s.env.launcher, line, std::get<0>(r), args));
        }}},
      {"sys_terminal",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          auto r = s.drives.resolve(a.text("drive"), a.texts("path"));
          if (r.index()) return Answer::error(std::get<1>(r));
          return null_or(open_terminal(*s.env.launcher, std::get<0>(r)));
        }}},
      {"sys_open_url",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) { return null_or(open_url(*s.env.launcher, a.text("url"))); }}},
      {"backup_get",
       {Run::Task,
        [](AppState&, const Args& a, const shell::Call&) {
          return backup_answer<std::optional<std::string>>(read_backup(a.text("key")), [](const auto& t) {
            return t ? json_string(*t) : std::string("null");
          });
        }}},
      {"backup_put",
       {Run::Task,
        [](AppState&, const Args& a, const shell::Call& c) {
          if (!c.raw) return backup_answer<Nothing>(write_backup(a.text("key"), a.text("text")), [](const Nothing&) { return "null"; });
          auto key = raw_backup_key(c);
          if (!key.error.empty()) return Answer::error(key.error);
          if (!tramsel::base::text::is_valid_utf8(c.body)) return Answer::error("The text to back up is not valid UTF-8");
          return backup_answer<Nothing>(write_backup(key.key, c.body), [](const Nothing&) { return "null"; });
        }}},
      {"backup_delete",
       {Run::Task,
        [](AppState&, const Args& a, const shell::Call&) {
          return backup_answer<Nothing>(delete_backup(a.text("key")), [](const Nothing&) { return "null"; });
        }}},
      {"backup_keys",
       {Run::Task,
        [](AppState&, const Args&, const shell::Call&) {
          return backup_answer<std::vector<std::string>>(list_backup_keys(), texts_json);
        }}},
      {"app_check_update",
       {Run::Task,
        [](AppState& s, const Args&, const shell::Call&) {
          std::string url = s.env.update_manifest_url.empty() ? kUpdateManifestUrl : s.env.update_manifest_url;
          try {
            return Answer::json(check_update(url).to_json());
          } catch (...) {
            UpdateInfo broken;
            broken.current.clear();
            return Answer::json(broken.to_json());
          }
        }}},
      {"cli_args",
       {Run::Inline,
        [](AppState& s, const Args&, const shell::Call&) {
          return Answer::json(texts_json(build_handover_list(s.env.argv, current_folder(), path_exists)));
        }}},
      // The hand-over list with the first `count` files already located,
      // stat'ed and (up to `limit` bytes) read: a start's one round trip for
      // the files its first paint shows.
      {"cli_read_ahead",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          auto list = build_handover_list(s.env.argv, current_folder(), path_exists);
          return Answer::json(read_ahead_json(s, list, a.u32("count"), a.u64("limit")));
        }}},
      {"print_page",
       {Run::Inline,
        [](AppState&, const Args&, const shell::Call& call) {
          if (!call.page) return Answer::json("null");
          return null_or(call.page->print());
        }}},
      {"fs_search",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          auto r = search_folder_tree(s, drive_path(a), a.text("pattern"), a.opt_text("needle"), a.u32("op"), a.channel("progress"));
          if (r.index()) return Answer::error(std::get<1>(r));
          return Answer::json(search_hits_json(std::get<0>(r)));
        }}},
      {"fs_find_candidates",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          FindRequest q;
          q.drive = a.text("drive");
          q.path = a.texts("path");
          q.filters = a.text("filters");
          q.exclude = a.text("exclude");
          q.subfolders = a.boolean("subfolders");
          q.gitignore = a.boolean("gitignore");
          q.needle = a.opt_text("needle");
          q.op = a.u32("op");
          if (a.has("found")) q.found = a.channel("found");
          if (a.has("wholeText")) q.whole_text = a.boolean("wholeText");
          if (a.has("exact")) q.exact = a.boolean("exact");
          if (q.exact) {
            q.case_sensitive = a.boolean("caseSensitive");
            q.whole_word = a.boolean("wholeWord");
            q.listed = a.u32("listed");
          }
          if (a.has("reach") && !a.value("reach").is_null()) {
            const auto& v = a.value("reach");
            if (!v.is_array() || v.as_array().size() % 2) a.fail("reach", "expected pairs of code units");
            std::vector<std::uint32_t> reach;
            reach.reserve(v.as_array().size());
            for (const auto& u : v.as_array()) {
              if (u.kind() != tramsel::base::json::Kind::Unsigned || u.as_unsigned() > 0xFFFF) a.fail("reach", "expected code units from 0 to 65535");
              reach.push_back(std::uint32_t(u.as_unsigned()));
            }
            q.reach = std::move(reach);
          }
          auto r = find_candidates(s, q, a.channel("progress"));
          if (r.index()) return Answer::error(std::get<1>(r));
          return Answer::json(std::get<0>(r).to_json());
        }}},
      {"git_info",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          auto r = read_git_info(s, drive_path(a));
          if (r.index()) return Answer::error(std::get<1>(r));
          const auto& info = std::get<0>(r);
          return Answer::json(info ? info->to_json() : std::string("null"));
        }}},
      {"lsp_start",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          std::uint32_t id = a.u32("id");
          auto cmd = a.texts("cmd");
          auto cwd = a.opt_text("cwd");
          return null_or(s.lsp->start(id, cmd, cwd, a.channel("out")));
        }}},
      {"lsp_write",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          std::uint32_t id = a.u32("id");
          return null_or(s.lsp->write(id, a.text("json")));
        }}},
      {"lsp_stop",
       {Run::Task,
        [](AppState& s, const Args& a, const shell::Call&) {
          s.lsp->stop(a.u32("id"));
          return Answer::json("null");
        }}},
  };
  return t;
}

// Runs a body and turns its exceptions into the answer.
Answer guarded(const Body& body, AppState& s, const Args& a, const shell::Call& c) {
  try {
    return body(s, a, c);
  } catch (const ArgError& e) {
    return Answer::error(e.what());
  } catch (const std::exception& e) {
    return Answer::error(std::string("the command failed: ") + e.what());
  } catch (...) {
    return Answer::error("the command failed");
  }
}

Answer write_command(AppState& s, const shell::Call& call) {
  if (!call.raw) return Answer::error("Expected raw bytes");
  std::string header;
  bool present = false;
  for (const auto& [k, v] : call.headers)
    if (k == "x-lm") header = v, present = true;
  if (!present) return Answer::error("Missing x-lm header");
  auto hdr = parse_write_header(header);
  if (hdr.index()) return Answer::error(std::get<1>(hdr));
  return write_chunk(s, std::get<0>(hdr), call.body);
}

}  // namespace

const std::vector<std::string>& Dispatcher::command_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& [k, _] : table()) n.push_back(k);
    return n;
  }();
  return names;
}

Dispatcher::Dispatcher(std::shared_ptr<AppState> state, std::size_t blocking, std::size_t tasks)
    : state_(std::move(state)),
      tasks_(std::make_unique<tramsel::base::ThreadPool>(tasks)),
      blocking_(std::make_unique<tramsel::base::ThreadPool>(blocking)) {}

Dispatcher::~Dispatcher() {
  // Bodies still running finish before the state they use goes away.
  tasks_.reset();
  blocking_.reset();
}

shell::Dispatcher Dispatcher::function() {
  return [this](shell::Call call, shell::Reply reply) { return (*this)(std::move(call), std::move(reply)); };
}

bool Dispatcher::operator()(shell::Call call, shell::Reply reply) {
  const auto& t = table();
  auto it = t.find(call.command);
  if (it == t.end()) return false;
  const Command& cmd = it->second;
  auto state = state_;

  // Reads the JSON body; an unreadable one is answered by the caller.
  auto parse = [](const shell::Call& call) -> std::variant<std::shared_ptr<JsonValue>, Answer> {
    auto body = std::make_shared<JsonValue>(JsonValue::object());
    if (call.raw) return body;
    try {
      *body = parse_json(call.body.empty() ? "{}" : call.body);
    } catch (const std::exception& e) {
      return Answer::error("invalid args for command `" + call.command + "`: " + e.what());
    }
    if (!body->is_object())
      return Answer::error("invalid args for command `" + call.command + "`: expected an object");
    return body;
  };
  auto run = [state, &cmd](const shell::Call& call, const JsonValue& body, const shell::Reply& reply) {
    if (call.command == "fs_write") return write_command(*state, call);
    Args args(call.command, body, reply);
    return guarded(cmd.body, *state, args, call);
  };

  if (cmd.run == Run::Inline) {
    auto body = parse(call);
    reply.send(body.index() ? std::get<1>(body) : run(call, *std::get<0>(body), reply));
    return true;
  }
  // The task reads the arguments and runs the body. A pool command starts on
  // the blocking pool directly, decoding included, which saves a thread
  // wake-up per call; the association status answers from a task thread.
  if (cmd.run == Run::TaskNoPool) {
    tasks_->submit([call = std::move(call), reply, parse, run] {
      auto body = parse(call);
      reply.send(body.index() ? std::get<1>(body) : run(call, *std::get<0>(body), reply));
    });
    return true;
  }
  auto* waiting = &waiting_;
  auto task = [call = std::move(call), reply, parse, run, waiting] {
    waiting->fetch_sub(1, std::memory_order_relaxed);
    auto body = parse(call);
    reply.send(body.index() ? std::get<1>(body) : run(call, *std::get<0>(body), reply));
  };
  // While earlier calls still wait for a worker (a burst), a task thread
  // makes the hand-over, so the wake-ups of blocking workers are not paid
  // one after the other on the calling thread.
  if (waiting_.fetch_add(1, std::memory_order_relaxed) > 0) {
    tasks_->submit([task = std::move(task), blocking = blocking_.get()]() mutable { blocking->submit(std::move(task)); });
  } else {
    blocking_->submit(std::move(task));
  }
  return true;
}

void hand_over_second_launch(AppState& s, shell::EventSink& events, const std::vector<std::string>& argv, const std::string& folder) {
  auto list = build_handover_list(argv, folder, path_exists);
  if (list.empty()) return;
  events.emit("penwick-cli-args", read_ahead_json(s, list, kHandOverAhead, 0));
}

}  // namespace penwick

#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>

#include <thread>

#include "penwick/src/backup/backup.h"
#include "penwick/src/cliargs/cliargs.h"
#include "penwick/src/datadir/datadir.h"
#include "penwick/src/path/path.h"
#include "penwick/src/tests/fixture.h"
#include "penwick/src/update/update.h"
#include "platform/os/registry.h"

namespace penwick::testing {
namespace {

namespace os = tramsel::platform::os;

TEST_F(Backend, PortableMarkerDecidesTheDataFolder) {
  fs::path exe = root / "app";
  fs::create_directories(exe);
  struct Case {
    const char* marker;  // "file", "folder" or ""
    bool portable;
  } cases[] = {{"file", true}, {"folder", false}, {"", false}};
  for (auto& t : cases) {
    fs::remove_all(exe / "portable.dat");
    fs::remove_all(exe / "data");
    if (std::string(t.marker) == "file") write_file(exe / "portable.dat", "");
    if (std::string(t.marker) == "folder") fs::create_directories(exe / "portable.dat");
    EXPECT_EQ(is_portable(exe.string()), t.portable) << t.marker;
    auto dir = portable_data_dir(exe.string());
    EXPECT_EQ(dir.has_value(), t.portable);
    if (dir) {
      EXPECT_EQ(*dir, (exe / "data").string());
      EXPECT_TRUE(fs::is_directory(exe / "data"));
    }
  }
  setenv("PENWICK_DATA_DIR", "/somewhere", 1);
  EXPECT_EQ(*data_dir(), "/somewhere");
  unsetenv("PENWICK_DATA_DIR");
  setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
  EXPECT_EQ(*data_dir(), (root / "cfg" / "Penwick").string());
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(Backend, PathEntryIsALinkInTheUsersProgramFolder) {
  ScopedEnv env;
  env.desktop_home(root / "home");
  env.set("PATH", "/usr/bin:/bin");
  const fs::path program = root / "opt" / "penwick", link = root / "home" / ".local" / "bin" / "penwick";
  write_file(program, "#!/bin/sh\n");
  EXPECT_EQ(register_on_path(program.string()), "");
  EXPECT_EQ(fs::read_symlink(link), program);
  EXPECT_EQ(register_on_path(program.string()), "") << "a later start finds its link";

  // A program that moved takes the name over from the link it left behind.
  const fs::path moved = root / "new" / "penwick";
  fs::rename(program.parent_path(), moved.parent_path());
  EXPECT_EQ(register_on_path(moved.string()), "");
  EXPECT_EQ(fs::read_symlink(link), moved);

  // Installed in a folder of PATH, written with a trailing slash: nothing is added.
  fs::remove(link);
  env.set("PATH", "/usr/bin:" + moved.parent_path().string() + "/");
  EXPECT_EQ(register_on_path(moved.string()), "");
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

  env.set("PATH", "/usr/bin");
  fs::create_directories(link.parent_path());
  write_file(link.parent_path() / "blocker", "");
  env.set("HOME", (link.parent_path() / "blocker").string());
  EXPECT_EQ(register_on_path(moved.string()).rfind("Cannot create the folder ", 0), 0u);
  env.unset("HOME");
  EXPECT_EQ(register_on_path(moved.string()), "There is no home folder to hold ~/.local/bin");
  EXPECT_EQ(register_on_path("penwick"), "The program has no directory");
  EXPECT_EQ(register_on_path(std::nullopt).rfind("Cannot find the program path: ", 0), 0u);
}

TEST(Registry, KeepsTypedValuesInItsFile) {
  char tmpl[] = "/tmp/penwick-reg-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  {
    auto reg = os::Registry::in_file(dir + "/r.txt");
    reg->set_value("HKEY_CURRENT_USER\\Software\\Classes\\.txt", "", os::RegValue::text("Penwick.txt"));
    reg->set_value("HKEY_CURRENT_USER\\Environment", "Path", os::RegValue::text("a;\xC3\xA9", os::RegType::ExpandSz));
  }
  auto again = os::Registry::in_file(dir + "/r.txt");
  os::RegValue v;
  ASSERT_EQ(again->get_value("hkey_current_user\\software\\classes\\.TXT", "", v), 0u);
  EXPECT_EQ(v.as_text(), "Penwick.txt");
  ASSERT_EQ(again->get_value("HKEY_CURRENT_USER\\Environment", "PATH", v), 0u);
  EXPECT_EQ(v.as_text(), "a;\xC3\xA9");
  EXPECT_EQ(v.type, os::RegType::ExpandSz);
  EXPECT_EQ(again->delete_tree("HKEY_CURRENT_USER\\Software\\Classes"), 0u);
  EXPECT_FALSE(again->key_exists("HKEY_CURRENT_USER\\Software\\Classes\\.txt"));
  EXPECT_EQ(again->delete_value("HKEY_CURRENT_USER\\Environment", "nope"), 2u);
  fs::remove_all(dir);
}

TEST_F(Backend, CommandLineForms) {
  write_file(c / "notes.txt", "n");
  write_file(c / "plan.md:abc", "p");
  write_file(c / "My Files" / "a.txt", "a");
  setenv("PWTEST_HOME", c.c_str(), 1);
  unsetenv("PWTEST_UNSET");
  std::string base = c.string();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> want;
  } cases[] = {
      {{"notes.txt:12:5"}, {"-n12", "-c5", base + "/notes.txt"}},
      {{"notes.txt:7"}, {"-n7", base + "/notes.txt"}},
      {{"notes.txt:0"}, {base + "/notes.txt:0"}},
      {{"notes.txt:abc:5"}, {base + "/notes.txt:abc:5"}},
      {{"plan.md:abc:5"}, {"-n5", base + "/plan.md:abc"}},
      {{"notes.txt:0:5"}, {base + "/notes.txt:0:5"}},
      {{"notes.txt"}, {base + "/notes.txt"}},
      {{"%PWTEST_HOME%/notes.txt"}, {base + "/notes.txt"}},
      {{"%PWTEST_UNSET%/x.txt"}, {base + "/%PWTEST_UNSET%/x.txt"}},
      {{"new%20file.txt"}, {base + "/new file.txt"}},
      {{"FILE://" + base + "/My%20Files/a.txt"}, {base + "/My Files/a.txt"}},
      {{"file://localhost" + base + "/notes.txt"}, {base + "/notes.txt"}},
      {{"FILE:///C:/My%20Files/a.txt"}, {"C:\\My Files\\a.txt"}},
      {{"file://server/share/a.txt"}, {"\\\\server\\share\\a.txt"}},
      {{"\"notes.txt\""}, {base + "/notes.txt"}},
      {{"/P", "-n3", "-c", "  ", "/pt", "-N10"}, {"/P", "-n3", base + "/-c", "/pt", "-N10"}},
      {{"sub/../notes.txt"}, {base + "/notes.txt"}},
      {{"C:12"}, {base + "/C:12"}},
  };
  for (auto& t : cases) {
    std::vector<std::string> argv{"penwick"};
    argv.insert(argv.end(), t.args.begin(), t.args.end());
    EXPECT_EQ(build_handover_list(argv, base, path_exists), t.want) << t.args[0];
  }
  EXPECT_EQ(absolutize_arg("..\\Notes\\.\\a.txt", "D:\\Work"), "D:\\Notes\\a.txt");
  EXPECT_EQ(absolutize_arg("../Notes/./a.txt", "/work"), "/Notes/a.txt");
  for (const char* s : {"/a", "-W", "/pt", "-n12", "-C3", "/n7", "/C12", " -p "}) EXPECT_TRUE(is_cli_switch(s)) << s;
  for (const char* s : {"-n", "-c", "-n1x", "/b", "-ptt"}) EXPECT_FALSE(is_cli_switch(s)) << s;
}

// The list as typed, its first files located and stat'ed but not read: the page reads them
// whole at once.
TEST_F(Backend, SecondLaunchHandsItsArgumentsOver) {
  write_file(c / "a.txt", "a");
  write_file(c / "empty.txt", "");
  std::vector<std::string> argv{"penwick", "a.txt", "/p", "missing.txt", "empty.txt"};
  for (int i = 0; i < 4; ++i) argv.push_back("more" + std::to_string(i) + ".txt");
  hand_over_second_launch(*state, *page, argv, c.string());
  hand_over_second_launch(*state, *page, {"penwick", "   ", ""}, c.string());
  auto events = page->events();
  ASSERT_EQ(events.size(), 1u) << "an empty list sends nothing";
  EXPECT_EQ(events[0].name, "penwick-cli-args");
  auto file = [&](std::size_t place, const std::string& name, const std::string& stat, const std::string& bytes) {
    return "{\"at\":" + std::to_string(place) + ",\"text\":" + json_string((c / name).string()) + ",\"file\":{\"loc\":" +
           at("C", {name}) + ",\"stat\":" + stat + ",\"bytes\":" + bytes + "}}";
  };
  std::string list = "[" + json_string((c / "a.txt").string()) + ",\"/p\"";
  for (const char* name : {"missing.txt", "empty.txt", "more0.txt", "more1.txt", "more2.txt", "more3.txt"}) list += "," + json_string((c / name).string());
  list += "]";
  // Four files at most; one of size 0 is read by the page too, as it may be made as it is read (/proc).
  EXPECT_EQ(events[0].payload, "{\"list\":" + list + ",\"files\":[" + file(0, "a.txt", call("fs_stat", at("C", {"a.txt"})).data, "null") + "," +
                                   file(2, "missing.txt", "null", "null") + "," + file(3, "empty.txt", call("fs_stat", at("C", {"empty.txt"})).data, "null") +
                                   "," + file(4, "more0.txt", "null", "null") + "]}");
}

TEST_F(Backend, BackupKeysEscapeToFileNames) {
  struct Case {
    std::string key, file;
  } cases[] = {{"lq3x9k.ab12cd-7", "zb-lq3x9k.ab12cd-7.txt"}, {"a b", "zb-a~20b.txt"}, {"", "zb-.txt"},
               {"~", "zb-~7e.txt"}, {"a/b:c", "zb-a~2fb~3ac.txt"}, {"\xC3\xA9", "zb-~c3~a9.txt"}};
  for (auto& t : cases) {
    EXPECT_EQ(backup_file_name(t.key), t.file);
    EXPECT_EQ(backup_key_of(t.file), t.key);
  }
  for (const char* bad : {"zb-~zz.txt", "zb-~4.txt", "zb-~ff.txt", "notes.txt", "zb-x.txt.part", "zb-.TXT"})
    EXPECT_FALSE(backup_key_of(bad)) << bad;
  EXPECT_EQ(backup_key_of("zb-~41.txt"), "A");
  EXPECT_EQ(backup_key_of("zb-~4a.txt"), "J");

  for (const char* k : {"b", "a", ""}) EXPECT_EQ(call("backup_put", "{\"key\":" + json_string(k) + ",\"text\":\"t\"}").data, "null");
  write_file(data / "backups" / "zb-~zz.txt", "x");
  write_file(data / "backups" / "zb-bad.txt.part", "x");
  EXPECT_EQ(call("backup_keys").data, R"(["","a","b"])");
  EXPECT_EQ(call("backup_put", R"({"key":"a/b:c","text":"x"})").data, "null");
  EXPECT_TRUE(fs::exists(data / "backups" / "zb-a~2fb~3ac.txt"));
  write_file(data / "backups" / "zb-bin.txt", "ok\xFF");
  EXPECT_EQ(call("backup_get", R"({"key":"bin"})").data, "\"ok\xEF\xBF\xBD\"");
  EXPECT_EQ(call("backup_get", R"({"key":"never"})").data, "null");
  EXPECT_EQ(call("backup_delete", R"({"key":"never"})").data, "null");
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("PENWICK_DATA_DIR");
  setenv("HOME", "", 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(call("backup_keys").data, "No app data folder");
  setenv("HOME", home.c_str(), 1);
}

TEST_F(Backend, BackupTextsComeAsRawBytesWithTheKeyInAHeader) {
  // The same file as a JSON put of the text, byte for byte.
  std::string text = "line \"one\"\n\tt\xC3\xA9 \xF0\x9F\x98\x80\r\n";
  for (int i = 0; i < 12; ++i) text += text;
  ASSERT_EQ(page->invoke_raw("backup_put", text, {{"x-backup-key", "a%20b%2Fc"}}).data, "null");
  EXPECT_EQ(read_file(data / "backups" / "zb-a~20b~2fc.txt"), text);
  EXPECT_EQ(call("backup_get", R"({"key":"a b/c"})").data, json_string(text));
  EXPECT_EQ(page->invoke_raw("backup_put", "", {{"x-backup-key", "a%20b%2Fc"}}).data, "null");
  EXPECT_EQ(read_file(data / "backups" / "zb-a~20b~2fc.txt"), "");
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body, want;
  } cases[] = {
      {{}, "x", "Missing x-backup-key header"},
      {{{"x-backup-key", "k\xC3\xA9"}}, "x", "The x-backup-key header must be percent-encoded ASCII"},
      {{{"x-backup-key", "%FF"}}, "x", "The backup key is not valid UTF-8"},
      {{{"x-backup-key", "k"}}, "ok\xFF", "The text to back up is not valid UTF-8"},
  };
  for (auto& t : cases) EXPECT_EQ(page->invoke_raw("backup_put", t.body, t.headers).data, t.want) << t.want;
  EXPECT_FALSE(fs::exists(data / "backups" / "zb-k.txt")) << "a refused text leaves no file";
}

TEST(UpdateCheck, VersionsCompareByTheirNumbers) {
  struct Case {
    const char* latest;
    bool newer;
  } cases[] = {{"1.17.1", false}, {"1.17.2", true}, {"1.18", true},   {"2", true},     {"v1.18.0", true},
               {"1.17.01", false}, {"1.17.1-rc1", false}, {"1.17.1.0", true}, {"abc", false}, {"0.0", false}, {"", false}};
  for (auto& t : cases) EXPECT_EQ(is_newer(t.latest, kAppVersion), t.newer) << t.latest;
  EXPECT_EQ(version_parts("v1.18.0-beta"), (std::vector<std::uint64_t>{1, 18, 0}));
  EXPECT_EQ(version_parts("1.x"), (std::vector<std::uint64_t>{1, 0}));
}

// A loopback HTTP server answering each path from a table; bounded in time.
class TableServer {
 public:
  struct Route {
    int status;
    std::string body;
    std::string location;
  };
  explicit TableServer(std::map<std::string, Route> routes) : routes_(std::move(routes)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~TableServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve() {
    for (;;) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, std::size_t(n));
      }
      std::string path = req.substr(4, req.find(' ', 4) - 4);
      auto it = routes_.find(path);
      Route r = it == routes_.end() ? Route{404, "no", ""} : it->second;
      std::string head = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Length: " + std::to_string(r.body.size()) +
                         "\r\nConnection: close\r\n" + (r.location.empty() ? "" : "Location: " + r.location + "\r\n") + "\r\n";
      std::string all = head + r.body;
      send(c, all.data(), all.size(), MSG_NOSIGNAL);
      close(c);
    }
  }
  std::map<std::string, Route> routes_;
  int fd_;
  int port_;
  std::thread thread_;
};

TEST(UpdateCheck, ManifestTableOverLoopbackHttp) {
  std::string notes13;
  for (int i = 1; i <= 13; ++i) notes13 += std::string(i > 1 ? "," : "") + "\"n" + std::to_string(i) + "\"";
  TableServer server({
      {"/same", {200, R"({"latest":"1.17.1"})", ""}},
      {"/newer", {200, R"({"latest":"","version":"1.18.0","notes":["  a ","","c"]})", ""}},
      {"/array", {200, R"(["2.0",null,"https://x.example/d"," x \n y "])", ""}},
      {"/five", {200, R"(["2.0",null,null,null,null])", ""}},
      {"/thirteen", {200, "{\"latest\":\"9\",\"notes\":[" + notes13 + "]}", ""}},
      {"/number-notes", {200, R"({"latest":"9","notes":5})", ""}},
      {"/dup", {200, R"({"latest":"9","latest":"9"})", ""}},
      {"/trailing", {200, R"({"latest":"9"} x)", ""}},
      {"/missing", {404, "", ""}},
      {"/huge", {200, std::string(70000, ' '), ""}},
      {"/loop", {302, "", "/loop"}},
      {"/notutf8", {200, "{\"latest\":\"9\xFF\"}", ""}},
  });
  auto check = [&](const char* path) { return check_update(server.url(path)).to_json(); };
  const std::string dl = kDownloadPageUrl;
  const std::string failed = R"({"current":"1.17.1","latest":"","newer":false,"url":"","notes":""})";
  EXPECT_EQ(check("/same"), R"({"current":"1.17.1","latest":"1.17.1","newer":false,"url":")" + dl + R"(","notes":""})");
  EXPECT_EQ(check("/newer"), R"({"current":"1.17.1","latest":"1.18.0","newer":true,"url":")" + dl + R"(","notes":"a\nc"})");
  EXPECT_EQ(check("/array"), R"({"current":"1.17.1","latest":"2.0","newer":true,"url":"https://x.example/d","notes":"x \n y"})");
  EXPECT_EQ(check("/thirteen"), R"({"current":"1.17.1","latest":"9","newer":true,"url":")" + dl +
                                     R"(","notes":"n1\nn2\nn3\nn4\nn5\nn6\nn7\nn8\nn9\nn10\nn11\nn12"})");
  for (const char* bad : {"/five", "/number-notes", "/dup", "/trailing", "/missing", "/huge", "/loop", "/notutf8"})
    EXPECT_EQ(check(bad), failed) << bad;
  EXPECT_EQ(check_update("http://127.0.0.1:1/update.json").to_json(), failed);
}

TEST_F(Backend, LaunchersPassArgumentsAndCheckLinks) {
  EXPECT_EQ(call("sys_open", at("C", {"a b.txt"})).data, "null");
  EXPECT_EQ(call("sys_run", at_with("C", {}, R"("line":"ls; echo \"x\"")")).data, "null");
  EXPECT_EQ(call("sys_terminal", at("D", {})).data, "null");
  EXPECT_EQ(call("sys_run", at_with("C", {}, R"j("line":"cat \"${1}\"","args":["a b","$(x)"])j")).data, "null");
  EXPECT_EQ(call("sys_open", at("Q", {})).data, "The system cannot find the drive specified (Q:).");
  std::vector<std::string> want = {"open " + (c / "a b.txt").string(), "run ls; echo \"x\" in " + c.string(),
                                   "terminal " + d.string(), "run cat \"${1}\" [a b] [$(x)] in " + c.string()};
  EXPECT_EQ(recorder->calls, want);
  recorder->calls.clear();
  for (const char* bad : {"HTTPS://x.example", "https://x.example/a b", "https://x\t", "https://x\n", "mailto:a@b",
                          "file:///etc/passwd", "https://x\"y", "https://x\xC2\xA0y"})
    EXPECT_EQ(call("sys_open_url", "{\"url\":" + json_string(bad) + "}").data, "Only http(s) links can be opened") << bad;
  EXPECT_TRUE(recorder->calls.empty());
  EXPECT_EQ(call("sys_open_url", R"({"url":"https://"})").data, "null");
  recorder->fail = "no handler";
  EXPECT_EQ(call("sys_open_url", R"({"url":"http://x.example"})").data, "Cannot open http://x.example: no handler");
  EXPECT_EQ(call("sys_run", at_with("C", {}, R"("line":"x")")).data, "Cannot run \"x\": no handler");
  EXPECT_EQ(call("sys_terminal", at("C", {})).data, "Cannot open a terminal: no handler");
}

// Waits until `name` is moved into `folder`: inotify reports each arrival, so
// nothing sleeps; the minute is only a bound for a program that never runs.
class Arrivals {
 public:
  explicit Arrivals(const fs::path& folder) : folder_(folder), fd_(inotify_init1(IN_CLOEXEC)) {
    inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~Arrivals() { close(fd_); }
  bool wait(const std::string& name) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(folder_ / name)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return false;
      char buf[4096];
      if (read(fd_, buf, sizeof buf) < 0) return false;
    }
    return true;
  }

 private:
  fs::path folder_;
  int fd_;
};

// The real launchers against stub terminals on PATH: each stub records its
// name, folder and arguments, runs the command after "-e" as a terminal
// does, and only then moves its record into place.
TEST_F(Backend, CommandLinesRunInANewTerminalWindow) {
  ScopedEnv env;
  const fs::path bin = root / "bin", records = root / "records";
  fs::create_directories(bin);
  fs::create_directories(records);
  fs::create_directories(c / "my project");
  env.set("PATH", bin.string());
  env.unset("TERMINAL");
  auto stub = [&](const std::string& name) {
    write_file(bin / name,
               "#!/bin/sh\n"
               "{ printf 'program=%s\\n' \"${0##*/}\"; printf 'folder=%s\\n' \"$PWD\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; }"
               " > \"" + (records / "record.tmp").string() + "\"\n"
               "if [ \"$1\" = -e ]; then shift; \"$@\"; fi\n"
               "/bin/mv \"" + (records / "record.tmp").string() + "\" \"" + (records / "record").string() + "\"\n");
    fs::permissions(bin / name, fs::perms::owner_all);
  };
  Environment real;
  real.launcher = tramsel::platform::os::system_launcher();
  real.events = page;
  auto launching = std::make_shared<AppState>(real, drive_table_source({{'C', c.string()}}), data.string());
  Dispatcher launcher_dispatcher(launching, 4, 2);
  Harness desk;
  desk.set_dispatcher(launcher_dispatcher.function());
  // A user tool's line on Linux: its command as the user wrote it, each value a positional parameter.
  const std::string line = "printf '%s' \"$PWD\" > \"${1}\"";
  const std::string run = at_with("C", {"my project"}, "\"line\":" + json_string(line) + R"(,"args":["ran here.txt"])");
  auto record = [&](const std::string& cmd, const std::string& body) {
    fs::remove(records / "record");
    Arrivals arrivals(records);
    auto answer = desk.invoke(cmd, body);
    if (answer.data != "null") return "error: " + answer.data;
    return arrivals.wait("record") ? read_file(records / "record") : std::string("no terminal ran");
  };

  const std::string folder = "folder=" + (c / "my project").string() + "\n";
  const std::string args = "arg=-e\narg=/bin/sh\narg=-c\narg=" + line + "\narg=penwick\narg=ran here.txt\n";
  struct Case {
    std::vector<std::string> stubs;
    std::string terminal;  // $TERMINAL
    std::string program;   // the one that must run
  } cases[] = {
      {{"x-terminal-emulator", "myterm", "xterm"}, "myterm", "x-terminal-emulator"},
      {{"myterm", "xterm"}, "myterm", "myterm"},
      {{"xterm"}, "", "xterm"},
  };
  for (const auto& t : cases) {
    for (const auto& e : fs::directory_iterator(bin)) fs::remove(e.path());
    for (const auto& s : t.stubs) stub(s);
    if (t.terminal.empty()) env.unset("TERMINAL");
    else env.set("TERMINAL", t.terminal);
    EXPECT_EQ(record("sys_run", run), "program=" + t.program + "\n" + folder + args) << t.program;
    EXPECT_EQ(read_file(c / "my project" / "ran here.txt"), (c / "my project").string()) << t.program;
    fs::remove(c / "my project" / "ran here.txt");
    EXPECT_EQ(record("sys_terminal", at("C", {"my project"})), "program=" + t.program + "\n" + folder) << t.program;
  }

  for (const auto& e : fs::directory_iterator(bin)) fs::remove(e.path());
  env.set("TERMINAL", "myterm");
  const std::string missing = tramsel::platform::os::kNoTerminal;
  EXPECT_EQ(desk.invoke("sys_run", run).data, "Cannot run \"" + line + "\": " + missing);
  EXPECT_EQ(desk.invoke("sys_terminal", at("C", {})).data, "Cannot open a terminal: " + missing);
  // A terminal program that is there but cannot start is named with its own error.
  stub("myterm");
  fs::permissions(bin / "myterm", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::remove);
  EXPECT_EQ(desk.invoke("sys_terminal", at("C", {})).data,
            "Cannot open a terminal: myterm: " + tramsel::platform::os::system_message(EACCES));
}

}  // namespace
}  // namespace penwick::testing

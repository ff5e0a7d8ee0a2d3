// The panel protocol and the dispatcher against a real instance's shared
// state: request decoding, quoting, resize texts, edits and their host
// gestures, the poll, refusals and links; store commands answered from the
// store's own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/json/json.h"

#include "caverla/engine/src/preset/key.h"
#include "caverla/engine/src/store/store.h"
#include "caverla/plugin/src/bridge/dispatcher.h"
#include "caverla/plugin/src/bridge/protocol.h"
#include "caverla/plugin/src/lib/document.h"
#include "caverla/plugin/src/lib/reverb_plugin.h"

namespace caverla::bridge {
namespace {

namespace json = tramsel::base::json;

TEST(Protocol, RequestsDecodeOnlyWhenEveryMemberHasItsType) {
  auto m = decode_message(R"({"cmd":"set","path":"layer.1.reverb.size","value":1e39,"index":3,"order":-2,"x":[1]})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->cmd, "set");
  EXPECT_EQ(m->path, "layer.1.reverb.size");
  EXPECT_TRUE(std::isfinite(m->value));
  EXPECT_EQ(m->index, 3u);
  EXPECT_EQ(m->order, -2);
  auto tree = decode_message(R"({"cmd":"tree"})");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->index, 0u);
  for (const char* bad : {"not json", "[1]", R"({"cmd":"set","value":"3"})", R"({"cmd":"tree","index":-1})",
                          R"({"cmd":"tree","index":1.5})", R"({"cmd":null})", R"({"cmd":"a","cmd":"b"})",
                          R"({"order":2147483648})", R"({"order":-2147483649})", R"({"overwrite":1})"})
    EXPECT_FALSE(decode_message(bad)) << bad;
  EXPECT_TRUE(decode_message(R"({"order":-2147483648})"));
}

TEST(Protocol, QuotingAndLists) {
  EXPECT_EQ(js_quote("a\nb\t\"c\"\\"), R"("a\nb\t\"c\"\\")");
  EXPECT_EQ(js_quote("\x01\x7f"), "\"\\u0001\x7f\"");
  EXPECT_EQ(js_quote("\u2028"), "\"\u2028\"");
  EXPECT_EQ(js_quote("</script><b>"), "\"</script><b>\"");
  EXPECT_EQ(js_quote("\xff"), "\"\xef\xbf\xbd\"");
  float values[] = {0.5f, std::nanf(""), 1.0f};
  EXPECT_EQ(float_list(values), "[0.5,null,1.0]");
  EXPECT_EQ(flash_script("Hi \"you\""), R"(window.cv && window.cv.flash("Hi \"you\""))");
}

TEST(Protocol, ResizeTexts) {
  struct Case {
    const char* text;
    std::optional<LogicalSize> size;
  };
  const Case cases[] = {
      {"1000x700", LogicalSize{1000, 700}}, {"800x500", LogicalSize{900, 640}}, {"5000x3000", LogicalSize{3840, 2400}},
      {" 1200 x 864 ", LogicalSize{1200, 864}}, {"1200.6x864.4", LogicalSize{1201, 864}}, {"-5x10", LogicalSize{900, 640}},
      {"1000X700", std::nullopt}, {"1000", std::nullopt}, {"infx700", std::nullopt}, {"1e40x700", std::nullopt},
      {"x700", std::nullopt}, {"nanx700", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_resize(c.text), c.size) << c.text;
}

TEST(Protocol, OneUpdateFlagForTheProcess) {
  std::string before = session_info_json();
  mark_update_checked();
  EXPECT_EQ(session_info_json(), R"({"updateChecked":true})");
  EXPECT_TRUE(before == R"({"updateChecked":false})" || before == R"({"updateChecked":true})");
}

TEST(Links, OnlySecureLinksToTheKnownHosts) {
  struct Case {
    const char* url;
    bool open;
  };
  const Case cases[] = {
      {"https://", false},
      {"https://www.tramsel.com/terms.html", true},
      {"HTTPS://www.tramsel.com/terms.html", false},
      {"http://www.tramsel.com/", false},
      {"https://WWW.TRAMSEL.COM/", true},
      {"https://www.tramsel.com:443/", true},
      {"https://someone@www.tramsel.com/", true},
      {"https://evil.www.tramsel.com/", false},
      {"https://www.tramsel.com.evil.net/", false},
      {"https://www.tramsel.com/a b", false},
      {"https://www.tramsel.com/\"", false},
      {"https://www.tramsel.com/<", false},
      {"https://www.tramsel.com/\\", false},
      {"https://www.tramsel.com/\xc3\xa9", false},
      {"https://www.tramsel.com/?a=1#top", true},
      {"https://www.tramsel.com/?a=1&b=2", false},
      {"https://discord.gg/x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(check_open_url(c.url), c.open) << c.url;
}

// Records the host gestures the panel makes.
struct Recorder final : ParamSetter {
  std::vector<std::pair<std::string, double>> calls;
  void set_normalized(tramsel::platform::plugin::Param& p, double n) override {
    p.set_normalized(n);
    calls.emplace_back(p.id(), n);
  }
};

// Removes a folder when it ends: declared before the instance, it outlives the instance's worker,
// which may still be writing the factory presets into it when a test ends.
struct RemovedAtEnd {
  std::filesystem::path path;
  ~RemovedAtEnd() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("cv_bridge_" + std::to_string(::getpid()));
    removed_.path = dir_;
    if (const char* outer = std::getenv("CAVERLA_DATA_DIR")) outer_ = outer;
    setenv("CAVERLA_DATA_DIR", dir_.c_str(), 1);
    plugin_.initialize_at(48000);
  }
  void TearDown() override {
    // The folder the test run gave, never the account's own, for the tests after this one.
    if (outer_) setenv("CAVERLA_DATA_DIR", outer_->c_str(), 1);
    else unsetenv("CAVERLA_DATA_DIR");
  }
  std::string run(const std::string& body) {
    auto m = decode_message(body);
    EXPECT_TRUE(m) << body;
    Panel panel{state_, *plugin_.worker(), &recorder_, picker_, [this](const std::string& u) { opened_.push_back(u); }};
    return dispatch_command(panel, *m);
  }
  Preset stored() { return *Preset::from_json(plugin_.params().patch()).preset; }
  // As the editor sends: store commands answer later, through `deliver`.
  // Gives what was answered at once, or nothing when the answer comes later.
  std::optional<std::string> send(const std::string& body) {
    auto m = decode_message(body);
    EXPECT_TRUE(m) << body;
    Panel panel{state_, *plugin_.worker(), &recorder_, {}, {}, [this](Answer a) {
                  std::lock_guard lock(answers_lock_);
                  answers_.push_back(std::move(a));
                  answered_.notify_all();
                }};
    std::string now = dispatch_command(panel, *m);
    if (panel.deferred) {
      EXPECT_EQ(now, "");
      return std::nullopt;
    }
    return now;
  }
  // The next answer from the store's thread, waited for (a generous limit).
  Answer next_answer() {
    std::unique_lock lock(answers_lock_);
    EXPECT_TRUE(answered_.wait_for(lock, std::chrono::seconds(120), [&] { return !answers_.empty(); }));
    if (answers_.empty()) return {};
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
  }
  // The worker writes the factory presets after the instance starts; on a
  // busy machine the panel could otherwise open on a half-written library.
  void wait_for_factory_presets() {
    store::PresetStore written;
    written.root = dir_ / "presets";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (store::factory_presets_needed(written) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(store::factory_presets_needed(written));
  }
  std::size_t files_read() {
    std::lock_guard lock(state_.store_lock);
    return state_.store ? state_.store->files_read : 0;
  }

  std::filesystem::path dir_;
  std::optional<std::string> outer_;
  RemovedAtEnd removed_;
  ReverbPlugin plugin_;
  BridgeState state_;
  Recorder recorder_;
  std::vector<std::string> opened_;
  std::function<std::optional<std::string>(const std::optional<std::string>&)> picker_;
  std::mutex answers_lock_;
  std::condition_variable answered_;
  std::deque<Answer> answers_;
};

TEST_F(Dispatch, ReadyLoadsThePageAndPollCarriesOnlyWhatChanged) {
  std::string ready = run(R"({"cmd":"ready"})");
  EXPECT_EQ(ready.rfind("window.cv && window.cv.load(\"{", 0), 0u) << ready.substr(0, 80);
  EXPECT_NE(ready.find("\"tree\":[{"), std::string::npos);
  EXPECT_NE(ready.find("\"irs\":[{"), std::string::npos);
  std::string poll = run(R"({"cmd":"poll"})");
  EXPECT_EQ(poll.rfind("window.cv && (window.cv.meters([[", 0), 0u) << poll;
  EXPECT_NE(poll.find("window.cv.spectrum(["), std::string::npos);
  EXPECT_NE(poll.find(", 48000.0))"), std::string::npos) << poll.substr(poll.size() - 40);
  EXPECT_EQ(poll.find("loadDocument"), std::string::npos);
  // A document published from outside the panel goes out exactly once.
  Preset doc = stored();
  doc.name = "From the host";
  store_document(*plugin_.worker(), doc);
  EXPECT_NE(run(R"({"cmd":"poll"})").find("loadDocument"), std::string::npos);
  EXPECT_EQ(run(R"({"cmd":"poll"})").find("loadDocument"), std::string::npos);
  // The page's own edit is not sent back.
  EXPECT_EQ(run(R"({"cmd":"set","path":"layer.0.reverb.size","value":10})"), "");
  EXPECT_EQ(run(R"({"cmd":"poll"})").find("loadDocument"), std::string::npos);
}

TEST_F(Dispatch, APublicationJustBeforeThePagesOwnEditStillGoesOut) {
  run(R"({"cmd":"ready"})");
  EXPECT_EQ(run(R"({"cmd":"poll"})").find("loadDocument"), std::string::npos);
  // A host move folded in (or any publication from outside), then the page's edit before the next poll.
  Preset doc = stored();
  doc.name = "Folded in";
  store_document(*plugin_.worker(), doc);
  EXPECT_EQ(run(R"({"cmd":"set","path":"layer.0.reverb.size","value":20})"), "");
  std::string carried = run(R"({"cmd":"poll"})");
  EXPECT_NE(carried.find("loadDocument"), std::string::npos);
  EXPECT_NE(carried.find("Folded in"), std::string::npos);
  EXPECT_EQ(run(R"({"cmd":"poll"})").find("loadDocument"), std::string::npos);
  // So does one that comes between the edit's publication and its marking; replace marks alike.
  EXPECT_EQ(run(R"({"cmd":"replace","text":)" + js_quote(stored().to_json()) + "}"), "");
  EXPECT_EQ(run(R"({"cmd":"poll"})").find("loadDocument"), std::string::npos);
}

TEST_F(Dispatch, EditsStoreThePatchAndFollowWithHostGestures) {
  run(R"({"cmd":"ready"})");
  recorder_.calls.clear();
  EXPECT_EQ(run(R"({"cmd":"set","path":"layer.1.reverb.size","value":100})"), "");
  EXPECT_FLOAT_EQ(stored().layers[1].reverb.size, 100);
  ASSERT_EQ(recorder_.calls.size(), 1u);
  EXPECT_EQ(recorder_.calls[0].first, "l2rsize");
  recorder_.calls.clear();
  run(R"({"cmd":"set","path":"layer.1.reverb.size","value":100})");
  EXPECT_TRUE(recorder_.calls.empty());

  // Layer 1 switched to echo: its host mix follows the echo's mix.
  std::string reply = run(R"({"cmd":"text","path":"layer.0.kind","text":"echo"})");
  EXPECT_EQ(reply.rfind("window.cv && window.cv.loadDocument(\"", 0), 0u);
  EXPECT_EQ(stored().layers[0].kind, LayerKind::Echo);
  EXPECT_FLOAT_EQ(plugin_.params().slot_value(0, kMix), stored().layers[0].echo.mix);

  testing::internal::CaptureStderr();
  std::string refused = run(R"({"cmd":"set","path":"layer.9.on","value":1})");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Caverla: the panel wrote `layer.9.on`: no layer 9 (there are 4)\n");
  EXPECT_EQ(refused, R"x(window.cv && window.cv.flash("This control does nothing: no layer 9 (there are 4)"))x");

  EXPECT_EQ(run(R"({"cmd":"replace","text":"{\"format\":\"other\"}"})").rfind(
                "window.cv && window.cv.flash(\"That setting could not be restored: ", 0),
            0u);
}

TEST_F(Dispatch, AnUnreadableStoredPatchIsKeptAndReported) {
  plugin_.params().set_patch("{\"format\":\"caverla-preset\",");
  std::string reply = run(R"({"cmd":"set","path":"layer.0.reverb.size","value":10})");
  EXPECT_NE(reply.find("This control does nothing: the stored setting could not be read"), std::string::npos) << reply;
  EXPECT_EQ(plugin_.params().patch(), "{\"format\":\"caverla-preset\",");
  // Restoring a whole document replaces it.
  std::string text = Preset::default_preset().to_json();
  EXPECT_EQ(run(R"({"cmd":"replace","text":)" + js_quote(text) + "}"), "");
  EXPECT_EQ(plugin_.params().patch(), text);
}

TEST_F(Dispatch, LayersLinksStoreCommandsAndUnknownCommands) {
  run(R"({"cmd":"selectLayer","index":7})");
  EXPECT_EQ(plugin_.shared().selected_layer.load(), 3u);
  run(R"({"cmd":"selectLayer","index":0})");
  EXPECT_EQ(plugin_.shared().selected_layer.load(), 0u);
  EXPECT_EQ(run(R"({"cmd":"open","url":"https://www.tramsel.com/terms.html"})"), "");
  EXPECT_EQ(opened_, std::vector<std::string>{"https://www.tramsel.com/terms.html"});
  EXPECT_EQ(run(R"({"cmd":"open","url":"http://www.tramsel.com/"})"),
            R"(window.cv && window.cv.flash("Not opening http://www.tramsel.com/"))");
  EXPECT_EQ(run(R"({"cmd":"preset.load","id":"Users/Nowhere/Nothing"})"),
            R"(window.cv && window.cv.flash("That preset is not in the library any more."))");
  EXPECT_EQ(run(R"({"cmd":"preset.save","name":"Mine","category":"Here"})").rfind("window.cv && window.cv.saved(\"Mine\", ", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "presets" / "Users" / "Here" / "Mine.zqpv"));
  std::string lib = run(R"({"cmd":"lib","text":"{\"op\":\"inspect\",\"req\":4}"})");
  EXPECT_EQ(lib.rfind("window.cv && window.cv.libReply(\"", 0), 0u);
  EXPECT_NE(lib.find("\\\"req\\\":4"), std::string::npos);
  EXPECT_NE(run(R"({"cmd":"lib","text":"{\"op\":\"export\"}"})").find("window.cv.tree("), std::string::npos);
  std::string picked = run(R"({"cmd":"lib","text":"{\"op\":\"pickFolder\",\"req\":5}"})");
  EXPECT_NE(picked.find("\\\"path\\\":null"), std::string::npos) << picked;
  EXPECT_NE(picked.find("\\\"req\\\":5"), std::string::npos);
  EXPECT_EQ(run(R"({"cmd":"lib","text":"{\"op\":\"pickFolder\",\"req\":-1}"})").find("req"), std::string::npos);
  EXPECT_EQ(run(R"({"cmd":"zoom","value":1.5})"), "");
  EXPECT_TRUE(state_.store.has_value());
}

TEST_F(Dispatch, StoreCommandsAnswerFromTheStoresThreadInOrderAndReadNoPresetFile) {
  wait_for_factory_presets();
  EXPECT_FALSE(send(R"({"cmd":"ready"})"));
  EXPECT_EQ(next_answer().script.rfind("window.cv && window.cv.load(\"{", 0), 0u);
  const std::size_t opening = files_read();
  EXPECT_GT(opening, 800u);  // the factory presets, read once
  // Edits answer at once, on the page's thread.
  EXPECT_EQ(send(R"({"cmd":"set","path":"layer.0.reverb.size","value":12})"), std::optional<std::string>(""));
  const std::pair<const char*, const char*> commands[] = {
      {R"({"cmd":"preset.save","name":"Mine","category":"Here"})", "window.cv && window.cv.saved(\"Mine\", {"},
      {R"({"cmd":"folder.create","category":"Here/Deeper"})", "window.cv && window.cv.tree({"},
      {R"({"cmd":"preset.rename","id":"Users/Here/Mine","name":"Ours"})", "window.cv && window.cv.tree({"},
      {R"({"cmd":"preset.copy","id":"Users/Here/Ours","category":"There"})", "window.cv && window.cv.pasted(\"Ours\", \"There\", {"},
      {R"({"cmd":"preset.move","id":"Users/There/Ours","category":"Here/Deeper","order":2})", "window.cv && window.cv.tree({"},
      {R"({"cmd":"preset.duplicate","id":"Users/Here/Ours"})", "window.cv && window.cv.duplicated(\"Ours copy\", \"Here\", {"},
      {R"({"cmd":"preset.favourite","id":"Users/Here/Ours"})", "window.cv && window.cv.favourite("},
      {R"({"cmd":"preset.delete","id":"Users/Here/Ours copy"})", "window.cv && window.cv.tree({"},
      {R"({"cmd":"tree","index":3})", "window.cv && window.cv.tree({"},
  };
  // Sent one after another without waiting: the answers come in that order.
  for (const auto& c : commands) EXPECT_FALSE(send(c.first)) << c.first;
  for (const auto& c : commands) {
    Answer a = next_answer();
    EXPECT_EQ(a.script.rfind(c.second, 0), 0u) << c.first << "\n" << a.script.substr(0, 120);
    EXPECT_FALSE(a.host_values);
  }
  EXPECT_EQ(files_read(), opening);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "presets" / "Users" / "Here" / "Deeper" / "Ours.zqpv"));
  // A load hands the host its values with the answer, to be set on the page's thread.
  recorder_.calls.clear();
  EXPECT_FALSE(send(R"({"cmd":"preset.load","id":"Users/Here/Ours"})"));
  Answer loaded = next_answer();
  EXPECT_EQ(loaded.script.rfind("window.cv && window.cv.loaded(", 0), 0u);
  ASSERT_TRUE(loaded.host_values);
  EXPECT_EQ(loaded.host_values->name, "Ours");
  EXPECT_TRUE(recorder_.calls.empty());
  EXPECT_EQ(stored().name, "Ours");
}

TEST_F(Dispatch, ASaveKeepsTheEditsMadeBeforeItsFileIsWritten) {
  wait_for_factory_presets();
  EXPECT_FALSE(send(R"({"cmd":"ready"})"));
  next_answer();
  for (int round = 1; round <= 20; ++round) {
    // The store is busy (as with another command) when the save comes, and
    // the user goes on editing: the edit answers at once, the save later.
    std::unique_lock busy(state_.store_lock);
    const std::string name = "Kept " + std::to_string(round);
    EXPECT_FALSE(send(R"({"cmd":"preset.save","name":")" + name + R"(","category":"Here","overwrite":true})"));
    EXPECT_EQ(send(R"({"cmd":"set","path":"layer.0.reverb.size","value":)" + std::to_string(10 + round) + "}"),
              std::optional<std::string>(""));
    busy.unlock();
    EXPECT_EQ(next_answer().script.rfind("window.cv && window.cv.saved(\"" + name + "\", ", 0), 0u);
    // The document plays the edit under the saved name, and the file holds it too.
    const Preset now = stored();
    EXPECT_EQ(now.name, name);
    EXPECT_EQ(now.category, "Here");
    EXPECT_FLOAT_EQ(now.layers[0].reverb.size, float(10 + round)) << "round " << round;
    std::ifstream file(dir_ / "presets" / "Users" / "Here" / (name + ".zqpv"));
    std::stringstream text;
    text << file.rdbuf();
    auto saved = Preset::from_json(text.str());
    ASSERT_TRUE(saved.preset) << name;
    EXPECT_FLOAT_EQ(saved.preset->layers[0].reverb.size, float(10 + round)) << "round " << round;
  }
}

TEST_F(Dispatch, TheBrowserStateIsCanonicalJsonWithEveryPresetInItsPlace) {
  run(R"({"cmd":"ready"})");
  run(R"({"cmd":"preset.save","name":"Mine","category":"Here"})");
  run(R"({"cmd":"preset.favourite","id":"Users/Here/Mine"})");
  std::lock_guard lock(state_.store_lock);
  const store::PresetStore& s = *state_.store;
  for (int pass = 0; pass < 2; ++pass) {  // the second from the entries' kept renderings
    std::string text = browser_state_json(s, 5);
    auto value = tramsel::base::json::parse(text);
    ASSERT_TRUE(value);
    // Written again from its value it is the same text: members in byte order, compact.
    EXPECT_EQ(tramsel::base::json::write_compact(*value), text);
    const auto& presets = value->find("presets")->as_array();
    ASSERT_EQ(presets.size(), s.entries.size());
    for (std::size_t i = 0; i < presets.size(); ++i) {
      const auto& p = presets[i];
      ASSERT_EQ(p.find("index")->as_unsigned(), i);
      EXPECT_EQ(p.find("id")->as_string(), preset_key(s.entries[i].preset, s.entries[i].user));
      EXPECT_EQ(p.find("favourite")->as_bool(), store::is_favourite(s, i));
      EXPECT_EQ(p.find("factory")->as_bool(), !s.entries[i].user);
    }
    EXPECT_EQ(value->find("selected")->as_unsigned(), 5u);
  }
}

// The answer object of a "lib" reply: the text inside libReply("...").
json::Value lib_answer(const std::string& script) {
  const std::size_t at = script.find("libReply(\"");
  if (at == std::string::npos) return json::Value();
  std::size_t end = at + 9;
  for (++end; end < script.size() && script[end] != '"'; ++end)
    if (script[end] == '\\') ++end;
  auto quoted = json::parse(script.substr(at + 9, end - at - 8));
  if (!quoted) return json::Value();
  auto answer = json::parse(quoted->as_string());
  return answer ? *answer : json::Value();
}

TEST_F(Dispatch, LibraryPathsArePickedOrInTheDataFolder) {
  namespace fs = std::filesystem;
  const fs::path away = fs::temp_directory_path() / ("cv_away_" + std::to_string(::getpid()));
  fs::remove_all(away);
  fs::create_directories(away);
  auto lib = [&](json::Value request) {
    json::Value m = json::Value::object();
    m.set("cmd", "lib");
    m.set("text", json::write_compact(request));
    return lib_answer(run(json::write_compact(m)));
  };
  auto with = [](json::Value o, std::string_view key, const fs::path& p) {
    o.set(std::string(key), p.string());
    return o;
  };
  auto error_of = [](const json::Value& a) {
    const json::Value* e = a.find("error");
    return e ? std::string(e->as_string()) : std::string("(ok)");
  };
  run(R"({"cmd":"preset.save","name":"Mine","category":"Here"})");
  json::Value exporting = *json::parse(R"({"op":"export","root":"Users","path":"Here","name":"Lib","password":"pw"})");
  json::Value done = lib(with(exporting, "destination", dir_ / "out"));
  ASSERT_EQ(error_of(done), "(ok)");
  const fs::path file = dir_ / "out" / "Lib.qel";
  fs::copy_file(file, away / "Lib.qel");
  fs::create_symlink(away / "Lib.qel", dir_ / "out" / "link.qel");
  fs::create_symlink(away, dir_ / "away");
  fs::create_symlink(away / "victim.qel", dir_ / "out" / "victim.qel");

  // By path only from inside the data folder: not from outside, through "..", or through a link.
  const fs::path dots = dir_ / ".." / away.filename() / "Lib.qel";
  const json::Value opening = *json::parse(R"({"password":"pw"})");
  for (const char* op : {"inspect", "importPlan", "import"})
    for (const fs::path& p : {away / "Lib.qel", dots, dir_ / "out" / "link.qel", dir_ / "away" / "Lib.qel"}) {
      json::Value r = with(opening, "path", p);
      r.set("op", op);
      EXPECT_EQ(error_of(lib(r)), p.string() + ": only files kept in the data folder can be opened by their path") << op;
    }
  EXPECT_FALSE(fs::exists(dir_ / "presets" / "Users" / "Lib"));
  json::Value inside = with(opening, "path", file);
  inside.set("op", "inspect");
  EXPECT_EQ(lib(inside).find("name")->as_string(), "Lib");

  // Written only into a folder picked in this session or one inside the data folder.
  const std::string rule = ": only folders chosen in the folder picker or kept in the data folder can be used";
  for (const fs::path& d : {away, away / "Other.qel", dir_ / "away", dir_ / "out" / "victim.qel"}) {
    const fs::path folder = d.extension() == ".qel" ? d.parent_path() : d;
    EXPECT_EQ(error_of(lib(with(exporting, "destination", d))), folder.string() + rule) << d;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(away), fs::directory_iterator()), 1);
  picker_ = [&](const std::optional<std::string>&) { return std::optional<std::string>(away.string()); };
  EXPECT_EQ(lib(*json::parse(R"({"op":"pickFolder"})")).find("path")->as_string(), away.string());
  EXPECT_EQ(error_of(lib(with(exporting, "destination", away / "Picked.qel"))), "(ok)");
  EXPECT_TRUE(fs::exists(away / "Picked.qel"));

  // The default export folder the export box offers is taken as it is.
  const char* profile = std::getenv("USERPROFILE");
  const std::optional<std::string> kept = profile ? std::optional<std::string>(profile) : std::nullopt;
  fs::create_directories(away / "profile" / "Documents");
  setenv("USERPROFILE", (away / "profile").c_str(), 1);
  const json::Value info = lib(*json::parse(R"({"op":"exportInfo","root":"Users"})"));
  EXPECT_EQ(info.find("destination")->as_string(), (away / "profile" / "Documents" / "Caverla").string());
  EXPECT_EQ(error_of(lib(with(exporting, "destination", away / "profile" / "Documents" / "Caverla"))), "(ok)");
  EXPECT_EQ(error_of(lib(with(exporting, "destination", away / "profile" / "Documents"))),
            (away / "profile" / "Documents").string() + rule);
  if (kept) setenv("USERPROFILE", kept->c_str(), 1);
  else unsetenv("USERPROFILE");
  fs::remove_all(away);
}

}  // namespace
}  // namespace caverla::bridge

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/json/json.h"
#include "tonewright/app/bridge/patch_edit.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/plugin/src/host/panel_host.h"

namespace tonewright {
namespace {

namespace json = tramsel::base::json;

// The web view as the panel host sees it: every evaluation and zoom recorded.
class RecordingView final : public tramsel::platform::webview::WebView {
 public:
  std::vector<std::string> evaluated;
  std::vector<double> zooms;
  void evaluate(const std::string& script) override { evaluated.push_back(script); }
  void set_bounds(int, int, tramsel::platform::plugin::Size) override {}
  void set_zoom(double f) override { zooms.push_back(f); }
  std::string origin() const override { return "glimt://localhost"; }
};

struct Page {
  std::shared_ptr<PluginShared> shared = std::make_shared<PluginShared>();
  std::shared_ptr<PanelHost> host = std::make_shared<PanelHost>(shared);
  WebViewSlot slot;
  RecordingView* view;
  Page() {
    auto v = std::make_unique<RecordingView>();
    view = v.get();
    slot.view = std::move(v);
  }
  void send(std::string_view text) { host->handle_ipc_message(text, slot); }
  std::string all() {
    std::string s;
    for (auto& e : view->evaluated) s += e + "\n---\n";
    return s;
  }
};

TEST(PanelProtocol, PollsRepliesAndDroppedMessages) {
  Page p;
  p.send(R"({"cmd":"__poll"})");
  EXPECT_TRUE(p.view->evaluated.empty()) << "a poll only delivers what is queued";
  p.send(R"({"id":-3,"cmd":"shell:app|name"})");
  ASSERT_EQ(p.view->evaluated.size(), 1u);
  EXPECT_EQ(p.view->evaluated[0], R"(window.__zqReply(0,true,"Tonewright"))");
  p.send(R"({"id":7,"cmd":42})");
  p.send("not json");
  p.send(R"([1,2])");
  EXPECT_EQ(p.view->evaluated.size(), 1u);
  p.send(R"({"id":8,"cmd":"set_param","args":{"name":"nosuch","value":1}})");
  EXPECT_EQ(p.view->evaluated.back().rfind("window.__zqReply(8,false,\"", 0), 0u);
  // The zoom request is applied by the flush that ends the same message.
  p.send(R"({"id":9,"cmd":"shell:webview|set_zoom","args":{"factor":10}})");
  ASSERT_EQ(p.view->zooms.size(), 1u);
  EXPECT_EQ(p.view->zooms[0], 4.0);
}

TEST(PanelProtocol, WorkerRepliesArriveTogetherInOneEvaluation) {
  Page p;
  // No page to flush into while both workers run: their replies wait in the queue.
  auto view = std::move(p.slot.view);
  p.send(R"({"id":1,"cmd":"render"})");
  p.send(R"({"id":2,"cmd":"no_such_command"})");
  // Rendering takes long on a busy machine: wait for both replies, not a set time.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       p.host->queued_scripts() < 2 && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  p.slot.view = std::move(view);
  p.send(R"({"cmd":"__poll"})");
  ASSERT_EQ(p.view->evaluated.size(), 1u) << p.all();
  const std::string& one = p.view->evaluated[0];
  EXPECT_NE(one.find(R"(window.__zqReply(2,false,"`no_such_command` is not available in the plugin"))"), std::string::npos) << one;
  EXPECT_NE(one.find("window.__zqReply(1,false,"), std::string::npos) << one;
  EXPECT_NE(one.find(");\nwindow.__zqReply("), std::string::npos) << one;
}

TEST(PanelProtocol, HostChangesBecomeEvents) {
  Page p;
  // The panel's own edit publishes and is no host change.
  p.send(R"({"id":1,"cmd":"set_param","args":{"name":"level","value":70}})");
  p.view->evaluated.clear();
  p.send(R"({"cmd":"__poll"})");
  EXPECT_TRUE(p.view->evaluated.empty());
  // The host moves one top-level value.
  SynthParams doc = p.host->patch;
  doc.level = 80;
  p.shared->patch.publish(write_synth_params_compact(doc));
  p.send(R"({"cmd":"__poll"})");
  ASSERT_EQ(p.view->evaluated.size(), 1u);
  EXPECT_EQ(p.view->evaluated[0],
            R"(window.__zqEmit("midi-changes",[{"path":"/level","value":80.0}]);)" "\n"
            R"(window.__zqEmit("midi-param",{"name":"level","value":80.0}))");
  // A nested value: the redraw-everything event.
  doc.dfilter.cutoff = 12;
  p.shared->patch.publish(write_synth_params_compact(doc));
  p.view->evaluated.clear();
  p.send(R"({"cmd":"__poll"})");
  ASSERT_EQ(p.view->evaluated.size(), 1u);
  EXPECT_NE(p.view->evaluated[0].find(R"("path":"/dfilter/cutoff")"), std::string::npos);
  EXPECT_NE(p.view->evaluated[0].find(R"(window.__zqEmit("midi-param",{"name":"","value":null}))"), std::string::npos);
  // A publication that changed nothing emits nothing.
  p.shared->patch.publish(write_synth_params_compact(doc));
  p.view->evaluated.clear();
  p.send(R"({"cmd":"__poll"})");
  EXPECT_TRUE(p.view->evaluated.empty());
}

TEST(PanelProtocol, AClosedEditorKeepsItsScriptsForTheNextFlush) {
  Page p;
  auto view = std::move(p.slot.view);
  p.send(R"({"id":4,"cmd":"shell:app|shell_version"})");
  p.slot.view = std::move(view);
  p.send(R"({"cmd":"__poll"})");
  ASSERT_EQ(p.view->evaluated.size(), 1u);
  EXPECT_EQ(p.view->evaluated[0], R"(window.__zqReply(4,true,"2"))");
}

}  // namespace
}  // namespace tonewright

// Serves the reverb's panel page through the loopback test bridge, with a
// real plug-in instance behind it: an audio thread plays noise bursts
// through the reverb at 48 kHz in 256-sample blocks, so meters and the
// analyser move. The page's requests arrive as the call "cv" with the posted
// text; the answer is the reply script, which the page runs.
// Prints the page's URL, then serves until standard input closes.
//   CAVERLA_DATA_DIR   where the instance keeps its data (the test's folder)
// Test-only call "cv.probe": what the audio thread last played, {"kinds":[...],"on":[...]}.
#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "base/json/json.h"
#include "caverla/plugin/src/bridge/dispatcher.h"
#include "caverla/plugin/src/bridge/protocol.h"
#include "caverla/plugin/src/lib/reverb_plugin.h"
#include "platform/testserve/bridge.h"

const tramsel::base::AssetTable& caverla_panel_page_assets();

using namespace tramsel::platform;

namespace {

// Host gestures land in the parameters directly, as a host's would.
struct DirectSetter final : caverla::bridge::ParamSetter {
  void set_normalized(plugin::Param& p, double n) override { p.set_normalized(n); }
};

}  // namespace

int main() {
  caverla::ReverbPlugin reverb;
  reverb.initialize_at(48000);
  // The served page is a panel showing: the analyser runs for it.
  const auto showing = caverla::panel_showing(reverb.worker()->shared());
  std::atomic<bool> running{true};
  std::array<std::atomic<int>, 4> kinds{}, on{};
  // Only the audio thread touches the engine; every other thread goes through the shared state.
  std::thread audio([&] {
    std::vector<float> l(256), r(256);
    std::uint32_t seed = 7, block = 0;
    auto next = std::chrono::steady_clock::now();
    while (running.load()) {
      bool burst = (block % 94) < 10;  // 50 ms of noise every half second
      for (std::size_t i = 0; i < l.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        float v = burst ? float(int(seed >> 9) - (1 << 22)) / float(1 << 23) * 0.5f : 0.0f;
        l[i] = v;
        r[i] = -v;
      }
      reverb.process_block(l.data(), r.data(), 256, 120);
      for (int i = 0; i < 4; ++i) {
        kinds[std::size_t(i)].store(int(reverb.audio_document().layers[std::size_t(i)].kind));
        on[std::size_t(i)].store(reverb.audio_document().layers[std::size_t(i)].on ? 1 : 0);
      }
      ++block;
      next += std::chrono::microseconds(5333);
      std::this_thread::sleep_until(next);
    }
  });

  caverla::bridge::BridgeState state;
  DirectSetter setter;
  Bridge::Options options;
  options.dispatcher = [&](shell::Call call, shell::Reply reply) {
    namespace json = tramsel::base::json;
    if (call.command == "cv.probe") {
      json::Value k = json::Value::array(), o = json::Value::array();
      for (int i = 0; i < 4; ++i) {
        k.push_back(kinds[std::size_t(i)].load());
        o.push_back(on[std::size_t(i)].load() != 0);
      }
      json::Value v = json::Value::object();
      v.set("kinds", k);
      v.set("on", o);
      reply.json(json::write_compact(v));
      return true;
    }
    if (call.command != "cv") return false;
    auto args = json::parse(call.body);
    const json::Value* body = args ? args->find("body") : nullptr;
    std::string script;
    if (body && body->is_string()) {
      if (auto m = caverla::bridge::decode_message(body->as_string())) {
        // A store command is answered from the store's thread, as in the editor.
        auto deliver = [&setter, &reverb, reply](caverla::bridge::Answer answer) {
          if (answer.host_values) caverla::bridge::sync_host_parameters(reverb.params(), &setter, *answer.host_values);
          reply.json(caverla::bridge::js_quote(answer.script));
        };
        caverla::bridge::Panel panel{state, *reverb.worker(), &setter, {}, {}, deliver};
        script = caverla::bridge::dispatch_command(panel, *m);
        if (panel.deferred) return true;
      }
    }
    reply.json(caverla::bridge::js_quote(script));
    return true;
  };
  {
    Bridge bridge(caverla_panel_page_assets(), std::move(options));
    std::cout << bridge.url() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  }
  running.store(false);
  audio.join();
  return 0;
}

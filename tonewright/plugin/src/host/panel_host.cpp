#include "tonewright/plugin/src/host/panel_host.h"

#include "tonewright/plugin/src/host/commands.h"

#include <pthread.h>

#include <cmath>
#include <thread>

#include "base/json/json.h"
#include "base/text/text.h"
#include "tonewright/app/bridge/patch_edit.h"
#include "tonewright/app/bridge/wavetable_lookup.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/plugin/src/lib/identity.h"

namespace tonewright {

namespace json = tramsel::base::json;

namespace {

std::string quoted(std::string_view s) {
  std::string out;
  json::append_quoted(out, s);
  return out;
}

}  // namespace

std::string escape_js_string(const json::Value& value) {
  std::string out = json::write_compact(value);
  for (std::size_t i; (i = out.find("\xE2\x80\xA8")) != std::string::npos;) out.replace(i, 3, "\\u2028");
  for (std::size_t i; (i = out.find("\xE2\x80\xA9")) != std::string::npos;) out.replace(i, 3, "\\u2029");
  return out;
}

std::pair<SynthParams, std::uint32_t> read_shared_patch(PluginShared& shared) {
  DocumentSlot::Copy copy = shared.patch.read();
  shared.panel_reads.store(true);
  SynthParams doc = synth_params_default();
  std::string_view t = tramsel::base::text::trim_ascii(copy.text);
  if (!t.empty()) {
    if (auto read = read_synth_params_text(t)) doc = std::move(*read);
  }
  resolve_wavetable_refs(doc.oscs);
  return {std::move(doc), copy.generation};
}

PanelHost::PanelHost(std::shared_ptr<PluginShared> shared) : shared_(std::move(shared)) {
  auto [doc, gen] = read_shared_patch(*shared_);
  patch = std::move(doc);
  patch_generation = gen;
}

void PanelHost::set_pending_zoom(double factor) {
  std::lock_guard lock(zoom_lock_);
  zoom_ = factor;
}

void PanelHost::page_started() {
  epoch_.fetch_add(1);
  std::lock_guard lock(script_lock_);
  scripts_.clear();
}

void PanelHost::queue_script(std::string script, std::uint64_t epoch) {
  std::lock_guard lock(script_lock_);
  if (epoch != epoch_.load()) return;  // the page it answers has gone
  scripts_.push_back(std::move(script));
}

std::size_t PanelHost::queued_scripts() {
  std::lock_guard lock(script_lock_);
  return scripts_.size();
}

void PanelHost::queue_reply(std::uint64_t id, const CommandResult& result) {
  std::string s = "window.__zqReply(" + std::to_string(id) + (result.ok ? ",true," : ",false,") +
                  (result.ok ? escape_js_string(result.value) : escape_js_string(json::Value(result.error))) + ")";
  queue_script(std::move(s), epoch_.load());
}

void PanelHost::emit_event(std::string_view name, const json::Value& payload) {
  queue_script("window.__zqEmit(" + quoted(name) + "," + escape_js_string(payload) + ")", epoch_.load());
}

void PanelHost::handle_ipc_message(std::string_view text, WebViewSlot& slot) {
  auto parsed = json::parse(text);
  const json::Value* cmd_value = parsed && parsed->is_object() ? parsed->find("cmd") : nullptr;
  if (cmd_value && cmd_value->is_string() && cmd_value->as_string() != "__poll") {
    std::string cmd(cmd_value->as_string());
    std::uint64_t id = 0;
    if (const json::Value* v = parsed->find("id"); v && v->kind() == json::Kind::Unsigned) id = v->as_unsigned();
    json::Value args;
    if (const json::Value* a = parsed->find("args")) args = *a;
    if (is_quick_command(cmd)) {
      queue_reply(id, dispatch_command(*this, cmd, args));
    } else {
      std::uint64_t epoch = epoch_.load();
      try {
        std::thread([host = shared_from_this(), cmd, args = std::move(args), id, epoch] {
          pthread_setname_np(pthread_self(), "tonewright-panel");
          CommandResult r = dispatch_command(*host, cmd, args);
          std::string s = "window.__zqReply(" + std::to_string(id) + (r.ok ? ",true," : ",false,") +
                          (r.ok ? escape_js_string(r.value) : escape_js_string(json::Value(r.error))) + ")";
          host->queue_script(std::move(s), epoch);
        }).detach();
      } catch (const std::system_error&) {
        queue_reply(id, CommandResult::fail("could not start a worker thread"));
      }
    }
  }
  emit_midi_changes();
  flush_panel_scripts(slot);
}

void PanelHost::flush_panel_scripts(WebViewSlot& slot) {
  std::unique_lock view_lock(slot.lock, std::try_to_lock);
  if (!view_lock.owns_lock() || !slot.view) return;
  std::optional<double> zoom;
  {
    std::lock_guard lock(zoom_lock_);
    zoom.swap(zoom_);
  }
  if (zoom) slot.view->set_zoom(*zoom);
  std::vector<std::string> scripts;
  {
    std::lock_guard lock(script_lock_);
    scripts.swap(scripts_);
  }
  if (scripts.empty()) return;
  std::string joined;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    if (i) joined += ";\n";
    joined += scripts[i];
  }
  slot.view->evaluate(joined);
}

void PanelHost::emit_midi_changes() {
  std::uint32_t shared_gen = 0;
  if (!shared_->patch.try_generation(shared_gen)) return;
  PatchChangeList changes;
  {
    std::lock_guard lock(patch_lock);
    if (shared_gen == patch_generation) return;
    auto [doc, gen] = read_shared_patch(*shared_);
    json::Value before = synth_params_to_value(patch);
    json::Value after = synth_params_to_value(doc);
    patch = std::move(doc);
    patch_generation = gen;
    std::string path;
    diff_patch_values(before, after, path, changes);
  }
  if (changes.empty()) return;
  emit_event("midi-changes", patch_changes_to_value(changes));
  if (changes.size() > 8) {
    json::Value all = json::Value::object();
    all.set("name", "");
    all.set("value", json::Value());
    emit_event("midi-param", all);
    return;
  }
  for (const PatchChange& c : changes) {
    std::string_view key = c.path;
    while (!key.empty() && key.front() == '/') key.remove_prefix(1);
    json::Value e = json::Value::object();
    if (key.find('/') != std::string_view::npos || !c.value.is_number()) {
      e.set("name", "");
      e.set("value", json::Value());
      emit_event("midi-param", e);
      return;
    }
    e.set("name", std::string(key));
    e.set("value", json::Value::from_f64(c.value.as_double()));
    emit_event("midi-param", e);
  }
}

}  // namespace tonewright

#include "tonewright/plugin/src/lib/shared.h"

#include "base/json/json.h"

namespace tonewright {

namespace json = tramsel::base::json;
using tramsel::platform::plugin::StateFields;

DocumentSlot::Copy DocumentSlot::read() const {
  std::lock_guard lock(lock_);
  return doc_;
}

bool DocumentSlot::try_generation(std::uint32_t& out) const {
  std::unique_lock lock(lock_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  out = doc_.generation;
  return true;
}

std::uint32_t DocumentSlot::generation() const {
  std::lock_guard lock(lock_);
  return doc_.generation;
}

std::uint32_t DocumentSlot::publish(std::string text) {
  std::string old;
  std::lock_guard lock(lock_);
  old.swap(doc_.text);
  doc_.text = std::move(text);
  return ++doc_.generation;  // u32 wraps past 4294967295 to 0
}

std::optional<std::uint32_t> DocumentSlot::publish_if(std::string text, std::uint32_t expected) {
  std::lock_guard lock(lock_);
  if (doc_.generation != expected) return std::nullopt;
  doc_.text = std::move(text);
  return ++doc_.generation;
}

void DocumentSlot::restore(std::optional<std::string> text, std::optional<std::uint32_t> generation) {
  std::lock_guard lock(lock_);
  if (text) doc_.text = std::move(*text);
  if (generation) doc_.generation = *generation;
}

std::uint64_t SoundSetLoad::begin(const std::string& name) {
  std::lock_guard lock(lock_);
  name_ = name;
  loading_ = true;
  steps_.store(0, std::memory_order_relaxed);
  total_.store(0, std::memory_order_relaxed);
  return ++serial_;
}

void SoundSetLoad::finish() {
  std::lock_guard lock(lock_);
  loading_ = false;
}

SoundSetLoad::View SoundSetLoad::view() const {
  std::lock_guard lock(lock_);
  View v;
  v.name = name_;
  v.loading = loading_;
  v.installed = serial_ != 0 && installed_.load(std::memory_order_acquire) == serial_;
  v.done = steps_.load(std::memory_order_relaxed) / 2;
  v.total = total_.load(std::memory_order_relaxed);
  return v;
}

EditorSize PluginShared::editor_size() const {
  std::lock_guard lock(editor_size_lock_);
  return editor_size_;
}

void PluginShared::set_editor_size(EditorSize size) {
  std::lock_guard lock(editor_size_lock_);
  editor_size_ = size;
}

namespace {

std::string quoted(const std::string& text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

// The value forms of the persisted fields; none when the text is not one.
std::optional<std::string> read_string(const std::string& text) {
  auto v = json::parse(text);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

std::optional<std::uint32_t> read_u32(const json::Value& v) {
  if (v.kind() != json::Kind::Unsigned || v.as_unsigned() > 0xFFFFFFFFull) return std::nullopt;
  return std::uint32_t(v.as_unsigned());
}

std::optional<std::uint32_t> read_generation(const std::string& text) {
  auto v = json::parse(text);
  if (!v) return std::nullopt;
  return read_u32(*v);
}

std::optional<EditorSize> read_size(const std::string& text) {
  auto v = json::parse(text);
  if (!v || !v->is_array() || v->size() != 2) return std::nullopt;
  auto w = read_u32(v->as_array()[0]), h = read_u32(v->as_array()[1]);
  if (!w || !h) return std::nullopt;
  return EditorSize{*w, *h};
}

}  // namespace

StateFields PluginShared::save_state_fields() const {
  StateFields out;
  DocumentSlot::Copy p = patch.read(), g = gen_music.read(), c = cls_music.read();
  EditorSize size = editor_size();
  out.emplace_back("patch", quoted(p.text));
  out.emplace_back("patchGen", std::to_string(p.generation));
  out.emplace_back("genMusic", quoted(g.text));
  out.emplace_back("genMusicGen", std::to_string(g.generation));
  out.emplace_back("editorSize", "[" + std::to_string(size.width) + "," + std::to_string(size.height) + "]");
  out.emplace_back("clsMusic", quoted(c.text));
  out.emplace_back("clsMusicGen", std::to_string(c.generation));
  return out;
}

void PluginShared::load_state_fields(const StateFields& fields) {
  std::optional<std::string> patch_text, gen_text, cls_text;
  std::optional<std::uint32_t> patch_gen, gen_gen, cls_gen;
  for (const auto& [key, value] : fields) {
    if (key == "patch") {
      if (auto s = read_string(value)) patch_text = std::move(s);
    } else if (key == "patchGen") {
      if (auto n = read_generation(value)) patch_gen = n;
    } else if (key == "genMusic") {
      if (auto s = read_string(value)) gen_text = std::move(s);
    } else if (key == "genMusicGen") {
      if (auto n = read_generation(value)) gen_gen = n;
    } else if (key == "editorSize") {
      if (auto s = read_size(value)) set_editor_size(*s);
    } else if (key == "clsMusic") {
      if (auto s = read_string(value)) cls_text = std::move(s);
    } else if (key == "clsMusicGen") {
      if (auto n = read_generation(value)) cls_gen = n;
    }
  }
  // A panel compares generations only: a restored patch whose generation it
  // has already seen would stay hidden behind the panel's stale copy, and
  // its next edit would overwrite the restored document. Once a panel reads,
  // a restored patch gets a generation past the current one.
  if (patch_text && panel_reads.load()) {
    std::uint32_t now = patch.generation();
    if (!patch_gen || *patch_gen <= now) patch_gen = now + 1;
  }
  patch.restore(std::move(patch_text), patch_gen);
  gen_music.restore(std::move(gen_text), gen_gen);
  cls_music.restore(std::move(cls_text), cls_gen);
}

}  // namespace tonewright

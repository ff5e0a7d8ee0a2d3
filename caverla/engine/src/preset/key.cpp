#include "caverla/engine/src/preset/key.h"

namespace caverla {
namespace {

void append_escaped(std::string& out, std::string_view text, bool slash) {
  for (char c : text) {
    if (c == '\\' || (slash && c == '/')) out += '\\';
    out += c;
  }
}

std::string_view root(bool user) { return user ? "Users" : "factory"; }

bool plain_key_is(std::string_view key, const StoredPreset& e) {
  const std::string_view r = root(e.user);
  const std::string& c = e.preset->category;
  const std::string& n = e.preset->name;
  return key.size() == r.size() + c.size() + n.size() + 2 && key.substr(0, r.size()) == r && key[r.size()] == '/' &&
         key.substr(r.size() + 1, c.size()) == c && key[r.size() + 1 + c.size()] == '/' &&
         key.substr(r.size() + c.size() + 2) == n;
}

}  // namespace

std::string preset_key(const Preset& preset, bool user) {
  std::string key(root(user));
  key += '/';
  append_escaped(key, preset.category, false);  // its "/" are folder levels
  key += '/';
  append_escaped(key, preset.name, true);
  return key;
}

const StoredPreset* resolve_preset_key(std::string_view key, std::span<const StoredPreset> entries) {
  for (const StoredPreset& e : entries) {
    if (preset_key(*e.preset, e.user) == key) return &e;
  }
  for (const StoredPreset& e : entries) {
    if (plain_key_is(key, e)) return &e;
  }
  return nullptr;
}

}  // namespace caverla

#include <string>

#include "tonewright/app/bridge/numbers.h"
#include "tonewright/app/bridge/patch_edit.h"
#include "tonewright/app/patch/patch_json.h"

namespace tonewright {
namespace {

namespace json = tramsel::base::json;

void append_token(std::string& path, std::string_view key) {
  path += '/';
  for (char c : key) {
    if (c == '~') path += "~0";
    else if (c == '/') path += "~1";
    else path += c;
  }
}

bool same_keys(const json::Object& a, const json::Object& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a)
    if (!b.contains(key)) return false;
  return true;
}

// The next reference token of a pointer, unescaped; `path` moves past it.
std::string next_token(std::string_view& path) {
  path.remove_prefix(1);  // the "/"
  std::size_t end = path.find('/');
  std::string_view raw = path.substr(0, end);
  path.remove_prefix(raw.size());
  std::string token;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
      token += raw[i + 1] == '0' ? '~' : '/';
      ++i;
    } else {
      token += raw[i];
    }
  }
  return token;
}

// The place a pointer names inside `root`, or null when it leads nowhere.
json::Value* locate(json::Value& root, std::string_view path) {
  json::Value* at = &root;
  while (!path.empty()) {
    if (path.front() != '/') return nullptr;
    std::string token = next_token(path);
    if (at->is_object()) {
      at = at->find(token);
    } else if (at->is_array()) {
      // Indices are written without leading zeros.
      auto i = bridge::parse_u64(token, false);
      if (!i || (token.size() > 1 && token.front() == '0') || *i >= at->as_array().size()) return nullptr;
      at = &at->as_array()[*i];
    } else {
      return nullptr;
    }
    if (!at) return nullptr;
  }
  return at;
}

}  // namespace

void diff_patch_values(const json::Value& before, const json::Value& after, std::string& path, PatchChangeList& out) {
  const std::size_t mark = path.size();
  if (before.is_array() && after.is_array() && before.size() == after.size()) {
    const json::Array& a = before.as_array();
    const json::Array& b = after.as_array();
    for (std::size_t i = 0; i < a.size(); ++i) {
      path += '/';
      path += std::to_string(i);
      diff_patch_values(a[i], b[i], path, out);
      path.resize(mark);
    }
    return;
  }
  if (before.is_object() && after.is_object() && same_keys(before.as_object(), after.as_object())) {
    const json::Object& b = after.as_object();
    for (const auto& [key, value] : before.as_object()) {
      append_token(path, key);
      diff_patch_values(value, b.find(key)->second, path, out);
      path.resize(mark);
    }
    return;
  }
  if (!(before == after)) out.push_back(PatchChange{path, after});
}

ParamChanges set_param_with_changes(SynthParams& document, std::string_view name, float value) {
  const json::Value before = synth_params_to_value(document);
  if (Refusal refusal = set_param(document, name, value)) return {std::nullopt, *refusal};
  const json::Value after = synth_params_to_value(document);
  PatchChangeList changes;
  std::string path;
  diff_patch_values(before, after, path, changes);
  return {std::move(changes), {}};
}

json::Value patch_changes_to_value(const PatchChangeList& changes) {
  json::Value list = json::Value::array();
  for (const PatchChange& c : changes) {
    json::Value entry = json::Value::object();
    entry.set("path", c.path);
    entry.set("value", c.value);
    list.push_back(std::move(entry));
  }
  return list;
}

std::optional<std::string> apply_patch_changes(json::Value& document, const PatchChangeList& changes) {
  for (const PatchChange& c : changes) {
    json::Value* at = locate(document, c.path);
    if (!at) return "no such place in the patch: " + c.path;
    *at = c.value;
  }
  return std::nullopt;
}

}  // namespace tonewright

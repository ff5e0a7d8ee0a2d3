#include "tonewright/app/qelpatch/seq_members.h"

#include "base/json/json.h"
#include "tonewright/app/patch/patch_json.h"

namespace tonewright {

namespace json = tramsel::base::json;

std::string sequence_record(const std::string& patch_json) {
  auto doc = json::parse(patch_json);
  if (!doc || !doc->is_object()) return patch_json;
  json::Value* seq_member = doc->find("seq");
  if (!seq_member) return patch_json;
  // The reader fills every missing track and step from the defaults, so a
  // thinned sequence comes back in the full 8 x 64 shape.
  auto seq = read_seq_value(*seq_member);
  if (!seq) return patch_json;
  *seq_member = seq_to_value(*seq);
  return json::write_compact(*doc);
}

void strip_equal_members(json::Value& a, const json::Value& b) {
  if (!a.is_object() || !b.is_object()) return;
  json::Object& members = a.as_object();
  for (auto it = members.begin(); it != members.end();) {
    const json::Value* other = b.find(it->first);
    if (other && *other == it->second) it = members.erase(it);
    else ++it;
  }
}

}  // namespace tonewright

// The panel's message protocol: the request record the page posts as one
// JSON text, the quoting of texts inside reply scripts, the float lists and
// the process-wide session flag. Replies are script expressions calling
// members of the page object `window.cv`, each guarded by "window.cv && ".
//
//   auto m = decode_message(R"({"cmd":"set","path":"layer.0.on","value":1})");
//   std::string reply = flash_script("Saved");
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace caverla::bridge {

struct Message {
  std::string cmd;
  std::string path;
  float value = 0;
  std::string text;
  std::string id;
  std::uint64_t index = 0;
  std::string name;
  std::string category;
  std::int32_t order = 0;
  bool overwrite = false;
  std::string url;
};

// One JSON object; none when it is not one, a member occurs twice or has the
// wrong type (null included), `index` is negative or fractional, or `order`
// is outside the signed 32-bit range. Other members are ignored.
std::optional<Message> decode_message(std::string_view body);

// The JSON string literal of a text, which is also one of the page's script;
// invalid UTF-8 is repaired first.
std::string js_quote(std::string_view text);
// "[v,v,...]", each float in its shortest form, a non-finite one as null.
std::string float_list(std::span<const float> values);
// "window.cv && window.cv.flash(<quoted message>)".
std::string flash_script(std::string_view message);

// {"updateChecked":true|false}: one flag for the whole process.
std::string session_info_json();
void mark_update_checked();

// "1000x700" as a clamped editor size in logical pixels; none when the text
// is not two finite numbers around a lower-case "x".
struct LogicalSize {
  std::uint32_t width = 0, height = 0;
  bool operator==(const LogicalSize&) const = default;
};
std::optional<LogicalSize> parse_resize(std::string_view text);
// Rounded half away from zero into 0..4294967295.
std::uint32_t to_u32(double v);

}  // namespace caverla::bridge

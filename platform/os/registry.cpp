#include "platform/os/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/files/files.h"
#include "base/text/text.h"
#include "platform/os/os.h"

namespace tramsel::platform::os {

RegValue RegValue::text(const std::string& s, RegType type) {
  RegValue v;
  v.type = type;
  std::size_t i = 0;
  auto unit = [&](std::uint32_t u) {
    v.bytes += char(u & 0xFF);
    v.bytes += char(u >> 8);
  };
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = 0xFFFD;
    int len = 1;
    if (c < 0x80) cp = c;
    else if ((c >> 5) == 6 && i + 1 < s.size()) cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F), len = 2;
    else if ((c >> 4) == 14 && i + 2 < s.size()) cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), len = 3;
    else if ((c >> 3) == 30 && i + 3 < s.size())
      cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F), len = 4;
    i += std::size_t(len);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  unit(0);
  return v;
}

std::string RegValue::as_text() const {
  std::string out;
  auto put = [&](std::uint32_t cp) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
      out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    else
      out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)), out += char(0x80 | ((cp >> 6) & 0x3F)),
          out += char(0x80 | (cp & 0x3F));
  };
  std::size_t n = bytes.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t u = std::uint8_t(bytes[2 * i]) | (std::uint32_t(std::uint8_t(bytes[2 * i + 1])) << 8);
    if (u == 0) break;
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < n) {
      std::uint32_t lo = std::uint8_t(bytes[2 * i + 2]) | (std::uint32_t(std::uint8_t(bytes[2 * i + 3])) << 8);
      if (lo >= 0xDC00 && lo < 0xE000) {
        put(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    put(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
  }
  return out;
}

std::shared_ptr<Registry> Registry::in_file(std::string file) {
  std::shared_ptr<Registry> r(new Registry(std::move(file)));
  r->load();
  return r;
}
std::shared_ptr<Registry> Registry::in_memory() { return std::shared_ptr<Registry>(new Registry("")); }
std::shared_ptr<Registry> Registry::user() {
  auto dir = roaming_data_dir();
  if (!dir) return in_memory();
  return in_file(*dir + "/tramsel/registry.txt");
}

std::string Registry::fold(const std::string& s) { return base::text::ascii_lower(s); }

std::uint32_t Registry::failing(Op op) const {
  auto it = failures_.find(op);
  return it == failures_.end() ? 0 : it->second;
}

void Registry::fail(Op op, std::uint32_t code) {
  std::lock_guard lock(mutex_);
  failures_[op] = code;
}

std::uint32_t Registry::open_key(const std::string& key, bool create) {
  std::lock_guard lock(mutex_);
  if (auto f = failing(Op::Open)) return f;
  auto k = fold(key);
  if (keys_.count(k)) return 0;
  if (!create) return regerr::kNotFound;
  keys_[k].name = key;
  return save();
}

bool Registry::key_exists(const std::string& key) {
  std::lock_guard lock(mutex_);
  return keys_.count(fold(key)) > 0;
}

std::uint32_t Registry::get_value(const std::string& key, const std::string& name, RegValue& out, std::size_t buffer) {
  std::lock_guard lock(mutex_);
  if (auto f = failing(Op::Read)) return f;
  auto k = keys_.find(fold(key));
  if (k == keys_.end()) return regerr::kNotFound;
  auto v = k->second.values.find(fold(name));
  if (v == k->second.values.end()) return regerr::kNotFound;
  if (v->second.value.bytes.size() > buffer) return regerr::kMoreData;
  out = v->second.value;
  return 0;
}

std::uint32_t Registry::set_value(const std::string& key, const std::string& name, const RegValue& value) {
  std::lock_guard lock(mutex_);
  if (auto f = failing(Op::Write)) return f;
  auto& k = keys_[fold(key)];
  if (k.name.empty()) k.name = key;
  k.values[fold(name)] = {name, value};
  return save();
}

std::uint32_t Registry::delete_value(const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (auto f = failing(Op::Delete)) return f;
  auto k = keys_.find(fold(key));
  if (k == keys_.end() || !k->second.values.erase(fold(name))) return regerr::kNotFound;
  return save();
}

std::uint32_t Registry::delete_tree(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (auto f = failing(Op::Delete)) return f;
  auto k = fold(key);
  bool any = false;
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (it->first == k || it->first.rfind(k + "\\", 0) == 0) {
      it = keys_.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  if (!any) return regerr::kNotFound;
  return save();
}

std::vector<std::string> Registry::value_names(const std::string& key) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  auto k = keys_.find(fold(key));
  if (k != keys_.end())
    for (const auto& [_, v] : k->second.values) out.push_back(v.name);
  return out;
}

namespace {
std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += d[c >> 4], out += d[c & 15];
  return out;
}
std::string unhex(const std::string& s) {
  std::string out;
  auto v = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) out += char(v(s[i]) * 16 + v(s[i + 1]));
  return out;
}
}  // namespace

// File form: one line a key ("K" hex-of-name) followed by its values
// ("V" hex-of-name type hex-of-bytes); hex fields start with "x" so empty ones still count.
void Registry::load() {
  std::ifstream in(file_);
  std::string line;
  Key* current = nullptr;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string tag, name, type, data;
    f >> tag >> name;
    if (tag == "K") {
      std::string n = unhex(name.substr(1));
      current = &keys_[fold(n)];
      current->name = n;
    } else if (tag == "V" && current) {
      f >> type >> data;
      std::string n = unhex(name.substr(1));
      RegValue v;
      v.type = RegType(std::stoul(type.empty() ? "1" : type));
      v.bytes = unhex(data.substr(data.empty() ? 0 : 1));
      current->values[fold(n)] = {n, v};
    }
  }
}

std::uint32_t Registry::save() {
  if (file_.empty()) return 0;
  auto slash = file_.rfind('/');
  if (slash != std::string::npos) {
    std::string dir = file_.substr(0, slash);
    for (std::size_t i = 1; i <= dir.size(); ++i)
      if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0700);
  }
  std::ostringstream out;
  for (const auto& [_, k] : keys_) {
    out << "K x" << hex(k.name) << "\n";
    for (const auto& [__, v] : k.values)
      out << "V x" << hex(v.name) << " " << std::uint32_t(v.value.type) << " x" << hex(v.value.bytes) << "\n";
  }
  if (int e = tramsel::base::files::write_atomically(file_, out.str()))
    return windows_code(e) ? windows_code(e) : regerr::kAccessDenied;
  return 0;
}

}  // namespace tramsel::platform::os

#include "caverla/engine/src/bank/library.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/text/text.h"
#include "caverla/bank_settings.h"
#include "caverla/engine/src/store/disk.h"
#include "caverla/engine/src/store/names.h"


namespace caverla::bank {

namespace crypto = tramsel::base::crypto;
namespace text = tramsel::base::text;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "CAVERLA1";
constexpr std::string_view kNotALibrary = "not a Caverla library (.qel)";
constexpr std::size_t kDeflateChunk = 32 * 1024;
constexpr std::size_t kMaxLegalBytes = 65536, kMaxDescriptionBytes = 4096, kMaxAuthorBytes = 256;
constexpr std::size_t kMaxCoverBytes = 4194304, kMaxCoverTextBytes = 5592411;

bool starts_with_bytes(std::span<const std::uint8_t> b, std::string_view prefix) {
  return b.size() >= prefix.size() && std::memcmp(b.data(), prefix.data(), prefix.size()) == 0;
}

std::string_view as_text(std::span<const std::uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

std::optional<std::string_view> string_member(const json::Value& o, std::string_view key) {
  const json::Value* v = o.find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->as_string();
}

std::string crlf_to_lf(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

Result<ByteString> deflate_raw(std::string_view input) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::string("compressing the library failed: ") + (z.msg ? z.msg : "the compressor could not start");
  ByteString out;
  out.reserve(deflateBound(&z, uLong(input.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  std::size_t left = input.size();
  std::uint8_t chunk[kDeflateChunk];
  int rc = Z_OK;
  do {
    uInt take = uInt(std::min<std::size_t>(left, 1u << 30));
    z.avail_in = take;
    left -= take;
    int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) {
        deflateEnd(&z);
        return std::string("compressing the library failed: ") + (z.msg ? z.msg : "stream error");
      }
      out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (z.avail_out == 0);
  } while (left > 0);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::string("compressing the library failed: the stream did not end");
  return out;
}

// Inflates at most kMaxLibraryBytes + 1 bytes, so an oversized body is refused
// without being held whole. The text, or the error sentence in `error`.
struct Inflated {
  std::string text;
  std::optional<std::string> error;
};
Inflated failed(std::string why) { return Inflated{{}, std::move(why)}; }

Inflated inflate_raw(std::span<const std::uint8_t> input) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return failed("the library is not readable: the decompressor could not start");
  std::string out;
  std::size_t at = 0;
  char chunk[kDeflateChunk];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && at < input.size()) {
      std::size_t take = std::min(kDeflateChunk, input.size() - at);
      z.next_in = const_cast<Bytef*>(input.data() + at);
      z.avail_in = uInt(take);
      at += take;
    }
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      std::string why = z.msg ? z.msg : rc == Z_BUF_ERROR ? "the data ends too early" : "corrupt data";
      inflateEnd(&z);
      return failed("the library is not readable: " + why);
    }
    std::size_t produced = sizeof chunk - z.avail_out;
    if (out.size() + produced > kMaxLibraryBytes) {
      inflateEnd(&z);
      return failed("the library is too large to open");
    }
    out.append(chunk, produced);
    if (rc == Z_OK && produced == 0 && z.avail_in == 0 && at >= input.size()) {
      inflateEnd(&z);
      return failed("the library is not readable: the data ends too early");
    }
  }
  inflateEnd(&z);
  return Inflated{std::move(out), std::nullopt};
}

}  // namespace

std::string_view factory_password() { return kFactoryPasswordSetting; }

crypto::SealKeys derive_library_keys(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt) {
  return crypto::derive_seal_keys(password, salt, kKeyIterations);
}

crypto::Digest library_mac(const crypto::Digest& mac_key, std::string_view header, std::span<const std::uint8_t> body) {
  return crypto::hmac_sha256(mac_key, {crypto::bytes_of(header), body});
}

Result<LibraryParts> identify_library(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8) return std::string(kNotALibrary);
  if (starts_with_bytes(bytes, "QELPACK1"))
    return std::string("this .qel is a Tonewright soundbank, not a Caverla library: import it in Tonewright");
  if (starts_with_bytes(bytes, std::string_view("\x89QEL\r\n\x1A\n", 8)))
    return std::string("this .qel is a TULVEX archive, not a Caverla library: open it with unQel or TULVEX");
  if (bytes.size() < 42 || !starts_with_bytes(bytes, kMagic)) return std::string(kNotALibrary);
  auto lf = std::find(bytes.begin() + 8, bytes.end(), std::uint8_t('\n'));
  if (lf == bytes.end()) return std::string("the library has no header");
  std::size_t header_end = std::size_t(lf - bytes.begin());
  std::size_t h = header_end - 8;
  if (h > kMaxHeaderBytes) return std::string("the library header is too large");
  std::string_view header_text = as_text(bytes.subspan(8, h));
  if (!text::is_valid_utf8(header_text)) return std::string("the library header is not text");
  std::size_t after = bytes.size() - header_end - 1;
  if (after < 32) return std::string("the library is truncated");
  auto parsed = json::parse(header_text);
  if (!parsed) return std::string("the library header is not readable");
  auto format = string_member(*parsed, "format");
  if (!format || *format != "caverla-library") return std::string(kNotALibrary);
  std::uint32_t pack = 0;
  if (const json::Value* v = parsed->find("packVersion"); v && v->kind() == json::Kind::Unsigned)
    pack = std::uint32_t(v->as_unsigned());
  if (pack != 1) return "this library needs a newer Caverla (container " + std::to_string(pack) + ")";
  LibraryParts parts;
  parts.header = std::move(*parsed);
  parts.header_text = std::string(header_text);
  parts.body.assign(bytes.begin() + header_end + 1, bytes.end() - 32);
  parts.trailer.assign(bytes.end() - 32, bytes.end());
  return parts;
}

Result<LibraryContents> read_library(std::span<const std::uint8_t> bytes, std::string_view password,
                                     const std::optional<std::string>& approval) {
  auto identified = identify_library(bytes);
  if (auto* e = std::get_if<std::string>(&identified)) return *e;
  LibraryParts& parts = std::get<LibraryParts>(identified);
  const json::Value& header = parts.header;
  if (auto legal = string_member(header, "legal"); legal && (!approval || *approval != *legal))
    return std::string("this library's EULA must be approved before it is imported");
  auto salt_text = string_member(header, "salt");
  auto salt = crypto::hex_decode(salt_text ? *salt_text : "");
  if (!salt) return std::string("the library has no salt");
  auto nonce_text = string_member(header, "nonce");
  auto nonce = crypto::hex_decode(nonce_text ? *nonce_text : "");
  if (!nonce) return std::string("the library has no nonce");

  std::vector<std::string_view> tries;
  if (auto kind = string_member(header, "kind"); kind && *kind == "factory") tries.push_back(factory_password());
  if (!password.empty()) tries.push_back(password);
  if (tries.empty()) return std::string("this library needs its password");
  std::optional<crypto::SealKeys> keys;
  for (std::string_view pw : tries) {
    crypto::SealKeys k = derive_library_keys(crypto::bytes_of(pw), *salt);
    if (crypto::tags_equal(library_mac(k.mac, parts.header_text, parts.body), parts.trailer)) {
      keys = k;
      break;
    }
  }
  if (!keys) return std::string("wrong password (or the library is damaged)");

  ByteString body = std::move(parts.body);
  crypto::apply_sha256_keystream(keys->enc, *nonce, body);
  Inflated inflated = inflate_raw(body);
  if (inflated.error) return *inflated.error;
  ByteString().swap(body);
  std::string& body_text = inflated.text;
  if (!text::is_valid_utf8(body_text)) return std::string("the library body is not text");
  auto parsed = json::parse(body_text);
  if (!parsed) return "the library body is damaged: " + parsed.error().text();
  std::string().swap(body_text);
  json::Value& doc = *parsed;
  auto format = string_member(doc, "format");
  if (!format || *format != "caverla-library") return std::string("the library body is not a Caverla library");
  const json::Value* presets = doc.find("presets");
  if (!presets || !presets->is_array()) return std::string("the library has no presets");

  LibraryContents out;
  auto name = string_member(doc, "name");
  out.name = name ? *name : "Library";
  if (auto d = string_member(header, "description")) out.description = *d;
  if (auto a = string_member(header, "author")) out.author = *a;
  if (auto l = string_member(header, "legal")) out.legal = *l;
  if (auto c = string_member(header, "cover")) out.cover = *c;
  auto kind = string_member(doc, "kind");
  out.factory = kind && *kind == "factory";
  for (const json::Value& item : presets->as_array()) {
    auto text_of = string_member(item, "preset");
    if (!text_of) continue;
    auto read = Preset::from_json(*text_of);
    if (!read) continue;
    auto category = string_member(item, "category");
    out.presets.emplace_back(category ? *category : std::string(), std::move(*read.preset));
  }
  if (const json::Value* irs = doc.find("irs"); irs && irs->is_array()) {
    for (const json::Value& item : irs->as_array()) {
      auto path = string_member(item, "path");
      auto data = string_member(item, "data");
      if (!path || !data) continue;
      auto bytes_of = decode_base64_data(*data);
      if (!bytes_of) continue;
      out.irs.emplace_back(*path, std::move(*bytes_of));
    }
  }
  return out;
}

Result<ByteString> write_library(const LibraryContents& c, std::string_view password, std::uint64_t seed) {
  if (text::trim_unicode_space(password).empty()) return std::string("a library cannot be exported without a password");
  std::optional<std::string> legal;
  if (c.legal) {
    std::string_view t = text::trim_unicode_space(*c.legal);
    if (!t.empty()) {
      legal = crlf_to_lf(t);
      if (legal->size() > kMaxLegalBytes) return std::string("the EULA is too long (at most 65536 bytes)");
    }
  }
  std::string description(text::trim_unicode_space(c.description));
  if (description.size() > kMaxDescriptionBytes) return std::string("the description is too long (at most 4096 bytes)");
  std::string author(text::trim_unicode_space(c.author));
  if (author.size() > kMaxAuthorBytes) return std::string("the author's name is too long (at most 256 bytes)");
  std::optional<std::string> cover, cover_type;
  if (c.cover && !text::trim_unicode_space(*c.cover).empty()) {
    std::string_view t = text::trim_unicode_space(*c.cover);
    if (t.size() >= 5 && t.starts_with("data:")) {
      if (std::size_t at = t.find(";base64,"); at != std::string_view::npos) t = t.substr(at + 8);
    }
    if (t.size() > kMaxCoverTextBytes) return std::string("the cover picture is too large (at most 4 MB)");
    auto decoded = decode_base64_data(t);
    if (!decoded) return std::string("the cover picture is not readable");
    if (decoded->size() > kMaxCoverBytes) return std::string("the cover picture is too large (at most 4 MB)");
    const ByteString& d = *decoded;
    if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) cover_type = "image/jpeg";
    else if (starts_with_bytes(d, std::string_view("\x89PNG\r\n\x1A\n", 8))) cover_type = "image/png";
    else return std::string("the cover must be a JPEG or PNG picture");
    cover = std::string(text::trim_unicode_space(t));
  }
  auto salt = crypto::random_bytes16(seed);
  auto nonce = crypto::random_bytes16((seed << 17) | (seed >> 47));
  crypto::SealKeys keys = derive_library_keys(crypto::bytes_of(password), salt);

  json::Writer w(json::Writer::Layout::Compact, 1024);
  w.begin_object();
  w.key("format");
  w.string("caverla-library");
  w.key("formatVersion");
  w.unsigned_int(2);
  w.key("irs");
  w.begin_array();
  for (const auto& [path, data] : c.irs) {
    w.begin_object();
    w.key("data");
    w.string(crypto::base64_encode(data));
    w.key("path");
    w.string(path);
    w.end_object();
  }
  w.end_array();
  w.key("kind");
  w.string(c.factory ? "factory" : "user");
  w.key("name");
  w.string(c.name);
  w.key("presets");
  w.begin_array();
  for (const auto& [category, preset] : c.presets) {
    w.begin_object();
    w.key("category");
    w.string(category);
    w.key("preset");
    w.string(preset.to_json());
    w.end_object();
  }
  w.end_array();
  w.end_object();
  std::string body_text = w.take();
  auto deflated = deflate_raw(body_text);
  std::string().swap(body_text);
  if (auto* e = std::get_if<std::string>(&deflated)) return *e;
  ByteString& body = std::get<ByteString>(deflated);
  crypto::apply_sha256_keystream(keys.enc, nonce, body);

  json::Value header = json::Value::object();
  if (!author.empty()) header.set("author", author);
  header.set("cipher", "sha256-ctr");
  header.set("compressed", "deflate-best");
  header.set("count", std::uint64_t(c.presets.size()));
  if (cover) {
    header.set("cover", *cover);
    header.set("coverType", *cover_type);
  }
  if (!description.empty()) header.set("description", description);
  header.set("format", "caverla-library");
  header.set("kind", c.factory ? "factory" : "user");
  if (legal) header.set("legal", *legal);
  header.set("name", c.name);
  header.set("nonce", crypto::hex_encode(nonce));
  header.set("owner", "Users");
  header.set("packVersion", 1);
  header.set("product", "Caverla");
  header.set("salt", crypto::hex_encode(salt));
  std::string header_text = json::write_compact(header);
  crypto::Digest mac = library_mac(keys.mac, header_text, body);

  ByteString out;
  out.reserve(kMagic.size() + header_text.size() + 1 + body.size() + mac.size());
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  out.insert(out.end(), header_text.begin(), header_text.end());
  out.push_back('\n');
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), mac.begin(), mac.end());
  return out;
}

std::optional<ByteString> decode_base64_data(std::string_view t) {
  if (t.size() > 4 && t.starts_with("data:")) {
    if (std::size_t at = t.find(";base64,"); at != std::string_view::npos) t = t.substr(at + 8);
  }
  t = text::trim_unicode_space(t);
  while (!t.empty() && t.back() == '=') t.remove_suffix(1);
  if (t.find_first_of("\r\n") == std::string_view::npos) return crypto::base64_decode(t);
  std::string joined;
  joined.reserve(t.size());
  for (char ch : t)
    if (ch != '\r' && ch != '\n') joined += ch;
  while (!joined.empty() && joined.back() == '=') joined.pop_back();
  return crypto::base64_decode(joined);
}

Result<ByteString> read_library_source(const json::Value& request, const PathGate& may_read) {
  if (auto data = string_member(request, "data")) {
    // Base64 of more than the largest library is refused before it is decoded.
    if (data->size() > (kMaxLibraryBytes / 3 + 1) * 4 + 4096) return std::string("the file is too large");
    auto bytes = decode_base64_data(*data);
    if (!bytes) return std::string("the file could not be read");
    return std::move(*bytes);
  }
  if (auto path = string_member(request, "path")) {
    fs::path p(*path);
    std::string ext = p.extension().string();
    if (!text::equals_ascii_nocase(ext, ".qel")) return "not a .qel library: " + std::string(*path);
    if (may_read)
      if (auto refusal = may_read(p)) return *refusal;
    std::error_code ec;
    auto size = fs::file_size(p, ec);
    if (ec) return path_error_text(*path, ec.value());
    if (size > kMaxLibraryBytes) return std::string("the file is too large");
    int error = 0;
    auto bytes = store::read_file(p, kMaxLibraryBytes, &error);
    if (!bytes) return error == EFBIG ? std::string("the file is too large") : path_error_text(*path, error);
    return ByteString(bytes->begin(), bytes->end());
  }
  return std::string("no file was given");
}

bool preset_file_matches(const fs::path& file, const Preset& preset) {
  auto bytes = store::read_file(file, 16u << 20);
  if (!bytes || !text::is_valid_utf8(*bytes)) return false;
  auto read = Preset::from_json(*bytes);
  if (!read) return false;
  read.preset->category = preset.category;
  return *read.preset == preset;
}

std::string json_str_field(const json::Value& o, std::string_view key) {
  auto s = string_member(o, key);
  return std::string(s.value_or(""));
}

std::optional<std::string> json_trimmed_field(const json::Value& o, std::string_view key) {
  auto s = string_member(o, key);
  if (!s) return std::nullopt;
  std::string_view t = text::trim_unicode_space(*s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::set<std::string> json_string_set(const json::Value& array) {
  std::set<std::string> out;
  if (!array.is_array()) return out;
  for (const json::Value& v : array.as_array())
    if (v.is_string()) out.emplace(v.as_string());
  return out;
}

std::string path_error_text(std::string_view path, int error) { return std::string(path) + ": " + store::os_error_text(error); }

}  // namespace caverla::bank

#include "tonewright/app/qelpack/soundbank.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/json/reader.h"
#include "base/json/writer.h"
#include "base/text/text.h"
#include "base/crypto/crypto.h"
#include "tonewright/app/qelpack/sealed.h"

#ifndef TONEWRIGHT_FACTORY_BANK_PASSWORD_DEFAULT
#error "the build sets TONEWRIGHT_FACTORY_BANK_PASSWORD_DEFAULT"
#endif

namespace tonewright {

namespace json = tramsel::base::json;
using tramsel::base::text::trim_unicode_space;

namespace {

constexpr std::string_view kTulvexMagic = "\x89QEL\r\n\x1a\n";
constexpr std::size_t kMaxLegal = 65536, kMaxDescription = 4096, kMaxAuthor = 256;
constexpr std::size_t kMaxCoverText = 5592411, kMaxCoverBytes = 4194304;
constexpr std::size_t kMaxBody = 536870912;
constexpr std::uint32_t kPackVersion = 3;

template <class T>
BankResult<T> refuse(std::string s) {
  return {std::nullopt, std::move(s)};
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

std::string kind_text(BankKind k) { return k == BankKind::Factory ? "factory" : "user"; }

const json::Value* member(const json::Value& o, std::string_view key) { return o.is_object() ? o.find(key) : nullptr; }
std::optional<std::string> string_member(const json::Value& o, std::string_view key) {
  const json::Value* v = member(o, key);
  if (v && v->is_string()) return std::string(v->as_string());
  return std::nullopt;
}
std::string string_or(const json::Value& o, std::string_view key, std::string_view fallback) {
  auto s = string_member(o, key);
  return s ? *s : std::string(fallback);
}

// The frame check with the soundbank's own refusals.
BankResult<sealed::SealedFrame> check_frame(std::span<const std::uint8_t> file) {
  sealed::SealedFrame f;
  switch (sealed::split_frame(file, kSoundbankMagic, kTulvexMagic, f)) {
    case sealed::FrameFault::None: break;
    case sealed::FrameFault::NotThisKind: return refuse<sealed::SealedFrame>("not a Tonewright soundbank (.qel)");
    case sealed::FrameFault::RefusedMagic:
      return refuse<sealed::SealedFrame>(
          "this .qel is a Tulvex archive, not a Tonewright soundbank: open it with unQel or Tulvex");
    case sealed::FrameFault::NoHeader: return refuse<sealed::SealedFrame>("the bank has no header");
    case sealed::FrameFault::HeaderTooLarge: return refuse<sealed::SealedFrame>("the bank header is too large");
    case sealed::FrameFault::HeaderNotText: return refuse<sealed::SealedFrame>("the bank header is not text");
    case sealed::FrameFault::Truncated: return refuse<sealed::SealedFrame>("the bank is truncated");
    case sealed::FrameFault::HeaderNotReadable: return refuse<sealed::SealedFrame>("the bank header is not readable");
  }
  const json::Value* format = member(f.header, "format");
  if (!format || !format->is_string() || format->as_string() != "tonewright-bank")
    return refuse<sealed::SealedFrame>("not a Tonewright soundbank (.qel)");
  std::uint32_t version = 0;
  if (const json::Value* v = member(f.header, "packVersion"); v && v->kind() == json::Kind::Unsigned)
    version = static_cast<std::uint32_t>(v->as_unsigned());
  if (version < 1 || version > 3)
    return refuse<sealed::SealedFrame>("this bank needs a newer Tonewright (container " + std::to_string(version) + ")");
  return {std::move(f), {}};
}

std::uint32_t pack_version(const sealed::SealedFrame& f) {
  return static_cast<std::uint32_t>(member(f.header, "packVersion")->as_unsigned());
}

}  // namespace

std::string factory_bank_password() {
  if (const char* v = std::getenv("TONEWRIGHT_FACTORY_BANK_PASSWORD"); v && *v) return v;
  return TONEWRIGHT_FACTORY_BANK_PASSWORD_DEFAULT;
}

bool is_factory_kind(std::string_view text) { return tramsel::base::text::equals_ascii_nocase(text, "factory"); }

std::string base64_encode(std::span<const std::uint8_t> bytes) { return tramsel::base::crypto::base64_encode(bytes); }

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  return tramsel::base::crypto::base64_decode(text);
}

std::optional<std::string_view> picture_mime_type(std::span<const std::uint8_t> b) {
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "image/jpeg";
  static constexpr std::uint8_t png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::equal(png, png + 8, b.begin())) return "image/png";
  return std::nullopt;
}

BankResult<std::vector<std::uint8_t>> write_soundbank(const Soundbank& bank, std::string_view password, std::uint64_t seed) {
  using R = std::vector<std::uint8_t>;
  if (trim_unicode_space(password).empty()) return refuse<R>("a bank cannot be exported without a password");
  std::optional<std::string> legal;
  if (bank.legal) {
    std::string t = crlf_to_lf(trim_unicode_space(*bank.legal));
    if (!t.empty()) legal = std::move(t);
    if (legal && legal->size() > kMaxLegal) return refuse<R>("the legal statement is too long (at most 65536 bytes)");
  }
  const std::string_view description = trim_unicode_space(bank.description);
  if (description.size() > kMaxDescription) return refuse<R>("the description is too long (at most 4096 bytes)");
  const std::string_view author = trim_unicode_space(bank.author);
  if (author.size() > kMaxAuthor) return refuse<R>("the author's name is too long (at most 256 bytes)");
  std::string_view cover;
  std::string_view cover_type;
  if (bank.cover) {
    cover = trim_unicode_space(*bank.cover);
    if (!cover.empty()) {
      if (cover.size() > kMaxCoverText) return refuse<R>("the cover picture is too large (at most 4 MB)");
      auto bytes = base64_decode(cover);
      if (!bytes) return refuse<R>("the cover picture is not readable");
      if (bytes->size() > kMaxCoverBytes) return refuse<R>("the cover picture is too large (at most 4 MB)");
      auto mime = picture_mime_type(*bytes);
      if (!mime) return refuse<R>("the cover must be a JPEG or PNG picture");
      cover_type = *mime;
    }
  }

  json::Value patches = json::Value::array();
  patches.as_array().reserve(bank.patches.size());
  for (const BankPatch& p : bank.patches) {
    json::Value o = json::Value::object();
    o.set("category", json::Value(p.category));
    o.set("designer", json::Value(p.designer));
    o.set("mood", json::Value(p.mood));
    o.set("name", json::Value(p.name));
    o.set("params", json::Value(p.params));
    patches.push_back(std::move(o));
  }
  json::Value body = json::Value::object();
  body.set("format", json::Value("tonewright-bank"));
  body.set("formatVersion", json::Value(1));
  body.set("kind", json::Value(kind_text(bank.kind)));
  body.set("name", json::Value(bank.name));
  body.set("owner", json::Value(bank.owner));
  body.set("patches", std::move(patches));
  const std::string body_text = json::write_compact(body);

  json::Value header = json::Value::object();
  if (!author.empty()) header.set("author", json::Value(author));
  header.set("count", json::Value(static_cast<unsigned long long>(bank.patches.size())));
  if (!cover.empty()) {
    header.set("cover", json::Value(cover));
    header.set("coverType", json::Value(cover_type));
  }
  if (!description.empty()) header.set("description", json::Value(description));
  header.set("format", json::Value("tonewright-bank"));
  header.set("kind", json::Value(kind_text(bank.kind)));
  if (legal) header.set("legal", json::Value(*legal));
  header.set("name", json::Value(bank.name));
  header.set("owner", json::Value(bank.owner));
  sealed::Sealed s = sealed::seal(kSoundbankMagic, std::move(header), kPackVersion, password, seed, sealed::bytes_of(body_text));
  if (s.header_too_large) return refuse<R>("the bank header is too large");
  if (!s.fault.empty()) return refuse<R>("compressing the bank failed: " + s.fault);
  return {std::move(s.file), {}};
}

BankResult<Soundbank> read_soundbank(std::span<const std::uint8_t> file, std::string_view password,
                                     const std::optional<std::string>& approved) {
  auto frame = check_frame(file);
  if (!frame) return refuse<Soundbank>(frame.error);
  const sealed::SealedFrame& f = *frame.value;
  const std::optional<std::string> legal = string_member(f.header, "legal");
  if (legal && (!approved || *approved != *legal))
    return refuse<Soundbank>("this bank's legal statement must be approved before it is imported");
  Soundbank bank;
  bank.legal = legal;
  bank.description = string_or(f.header, "description", "");
  bank.author = string_or(f.header, "author", "");
  bank.cover = string_member(f.header, "cover");
  auto salt = sealed::hex_decode(string_or(f.header, "salt", ""));
  if (!salt) return refuse<Soundbank>("the bank has no salt");
  auto nonce = sealed::hex_decode(string_or(f.header, "nonce", ""));
  if (!nonce) return refuse<Soundbank>("the bank has no nonce");

  const std::string factory = factory_bank_password();
  std::vector<std::string_view> candidates;
  const json::Value* kind = member(f.header, "kind");
  if (kind && kind->is_string() && kind->as_string() == "factory") {
    candidates.push_back(factory);
    if (!password.empty()) candidates.push_back(password);
  } else {
    if (password.empty()) return refuse<Soundbank>("this bank needs its password");
    candidates.push_back(password);
  }
  const bool current = pack_version(f) == 3;
  auto keys = sealed::match_password(f, candidates, current ? sealed::Form::Current : sealed::Form::Older,
                                     current ? sealed::kCurrentIterations : sealed::kOlderIterations, *salt);
  if (!keys) return refuse<Soundbank>("wrong password (or the bank is damaged)");
  sealed::Bytes compressed = sealed::decipher(f, keys->enc, *nonce);
  sealed::Inflated body = sealed::inflate_bounded(compressed, kMaxBody);
  compressed = {};
  if (body.end == sealed::Inflated::End::TooLarge) return refuse<Soundbank>("the bank is too large to open");
  if (body.end == sealed::Inflated::End::Fault) return refuse<Soundbank>("the bank is not readable: " + body.fault);
  if (!tramsel::base::text::is_valid_utf8(body.data)) return refuse<Soundbank>("the bank body is not text");
  auto parsed = json::parse(body.data);
  if (!parsed) return refuse<Soundbank>("the bank body is damaged: " + parsed.error().text());
  body.data = {};
  const json::Value& doc = *parsed;
  const json::Value* patches = member(doc, "patches");
  if (!patches || !patches->is_array()) return refuse<Soundbank>("the bank has no patches");
  bank.patches.reserve(patches->size());
  for (const json::Value& e : patches->as_array()) {
    BankPatch p;
    p.name = string_or(e, "name", "Untitled");
    p.category = string_or(e, "category", "");
    p.mood = string_or(e, "mood", "Neutral");
    p.designer = string_or(e, "designer", "");
    p.params = string_or(e, "params", "");
    bank.patches.push_back(std::move(p));
  }
  bank.name = string_or(doc, "name", "Soundbank");
  bank.owner = string_or(doc, "owner", "Users");
  bank.kind = is_factory_kind(string_or(doc, "kind", "user")) ? BankKind::Factory : BankKind::User;
  return {std::move(bank), {}};
}

BankResult<SoundbankInfo> inspect_soundbank(std::span<const std::uint8_t> file) {
  auto frame = check_frame(file);
  if (!frame) return refuse<SoundbankInfo>(frame.error);
  const json::Value& h = frame.value->header;
  SoundbankInfo info;
  info.name = string_or(h, "name", "Soundbank");
  info.description = string_or(h, "description", "");
  info.legal = string_member(h, "legal");
  info.author = string_or(h, "author", "");
  info.cover = string_member(h, "cover");
  info.cover_type = string_member(h, "coverType");
  if (const json::Value* c = member(h, "count"); c && c->kind() == json::Kind::Unsigned) info.count = c->as_unsigned();
  return {std::move(info), {}};
}

}  // namespace tonewright

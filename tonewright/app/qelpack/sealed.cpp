#include "tonewright/app/qelpack/sealed.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/json/reader.h"
#include "base/json/writer.h"
#include "base/text/text.h"
#include "tonewright/app/qelpack/interim_crypto.h"

namespace tonewright::sealed {

namespace json = tramsel::base::json;

ByteView bytes_of(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

namespace {

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct MdFree {
  void operator()(EVP_MD* m) const { EVP_MD_free(m); }
};

// One digest context and one fetched method reused over a whole derivation
// or keystream: 600,000 digests are the cost of a key, so setup per digest
// would dominate.
class Hasher {
 public:
  Hasher() : md_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), ctx_(EVP_MD_CTX_new()) {}
  template <class... S>
  void digest(Key& out, const S&... slices) {
    EVP_DigestInit_ex2(ctx_.get(), md_.get(), nullptr);
    (EVP_DigestUpdate(ctx_.get(), slices.data(), slices.size()), ...);
    unsigned n = 0;
    EVP_DigestFinal_ex(ctx_.get(), out.data(), &n);
  }

 private:
  std::unique_ptr<EVP_MD, MdFree> md_;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx_;
};

void put_le64(std::uint8_t* p, std::uint64_t v) {
  for (int b = 0; b < 8; ++b) p[b] = static_cast<std::uint8_t>(v >> (8 * b));
}

}  // namespace

BankKeys derive_bank_keys(std::string_view password, ByteView salt, std::uint32_t iterations) {
  const ByteView pw = bytes_of(password);
  Hasher h;
  Key k{};
  h.digest(k, salt, pw);
  for (std::uint32_t i = 1; i < iterations; ++i) h.digest(k, ByteView(k), salt, pw);
  BankKeys keys;
  h.digest(keys.enc, ByteView(k), bytes_of("enc"));
  h.digest(keys.mac, ByteView(k), bytes_of("mac"));
  return keys;
}

void apply_keystream(const Key& enc, ByteView nonce, std::span<std::uint8_t> data) {
  Hasher h;
  Key block{};
  std::array<std::uint8_t, 8> counter{};
  for (std::size_t at = 0, i = 0; at < data.size(); at += 32, ++i) {
    put_le64(counter.data(), i);
    h.digest(block, ByteView(enc), nonce, ByteView(counter));
    const std::size_t n = std::min<std::size_t>(32, data.size() - at);
    for (std::size_t b = 0; b < n; ++b) data[at + b] ^= block[b];
  }
}

Key compute_tag(Form form, const Key& mac, std::string_view header_text, ByteView ciphertext) {
  Key out{};
  if (form == Form::Older) {
    Hasher h;
    h.digest(out, ByteView(mac), bytes_of(header_text), ciphertext);
    return out;
  }
  EVP_MAC* m = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* c = EVP_MAC_CTX_new(m);
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
  EVP_MAC_init(c, mac.data(), mac.size(), params);
  EVP_MAC_update(c, reinterpret_cast<const unsigned char*>(header_text.data()), header_text.size());
  EVP_MAC_update(c, ciphertext.data(), ciphertext.size());
  std::size_t n = 0;
  EVP_MAC_final(c, out.data(), &n, out.size());
  EVP_MAC_CTX_free(c);
  EVP_MAC_free(m);
  return out;
}

std::uint64_t new_bank_seed() { return interim::random_seed(); }

SaltNonce salt_and_nonce(std::uint64_t seed) {
  const std::uint64_t rotated = (seed << 17) | (seed >> 47);
  return {interim::random_bytes16(seed), interim::random_bytes16(rotated)};
}

std::string hex_encode(ByteView bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::optional<Bytes> hex_decode(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::optional<std::string> deflate_best(ByteView in, Bytes& out) {
  if (in.size() > (1u << 30)) return std::string("the data is larger than 1 GiB");
  z_stream z{};
  if (int e = deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); e != Z_OK)
    return std::string(z.msg ? z.msg : zError(e));
  // deflateBound is enough room for one finishing call.
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int e = deflate(&z, Z_FINISH);
  std::optional<std::string> fault;
  if (e != Z_STREAM_END) fault = std::string(z.msg ? z.msg : zError(e == Z_OK ? Z_BUF_ERROR : e));
  out.resize(z.total_out);
  deflateEnd(&z);
  return fault;
}

Inflated inflate_bounded(ByteView in, std::size_t limit) {
  Inflated r;
  z_stream z{};
  if (int e = inflateInit2(&z, -15); e != Z_OK) {
    r.end = Inflated::End::Fault;
    r.fault = z.msg ? z.msg : zError(e);
    return r;
  }
  const std::size_t cap = limit + 1;
  // The output grows as it is produced, never ahead of what the input gives.
  std::string& out = r.data;
  out.resize(std::min<std::size_t>(cap, std::max<std::size_t>(in.size() * 4, 4096)));
  std::size_t done = 0, fed = 0;
  int e = Z_OK;
  while (true) {
    if (z.avail_in == 0 && fed < in.size()) {
      const std::size_t n = std::min<std::size_t>(in.size() - fed, 1u << 30);
      z.next_in = const_cast<Bytef*>(in.data() + fed);
      z.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    if (done == out.size()) {
      if (out.size() >= cap) break;
      out.resize(std::min<std::size_t>(cap, out.size() * 2));
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
    const std::size_t room = std::min<std::size_t>(out.size() - done, 1u << 30);
    z.avail_out = static_cast<uInt>(room);
    e = inflate(&z, Z_NO_FLUSH);
    done += room - z.avail_out;
    if (e == Z_STREAM_END) break;
    if (e == Z_BUF_ERROR && z.avail_in == 0 && fed == in.size()) {
      e = Z_DATA_ERROR;
      if (!z.msg) z.msg = const_cast<char*>("unexpected end of the compressed data");
      break;
    }
    if (e != Z_OK && e != Z_BUF_ERROR) break;
  }
  if (done > limit) {
    r.end = Inflated::End::TooLarge;
  } else if (e != Z_STREAM_END) {
    r.end = Inflated::End::Fault;
    r.fault = z.msg ? z.msg : zError(e);
  }
  inflateEnd(&z);
  out.resize(std::min(done, out.size()));
  if (r.end != Inflated::End::Done) out.clear(), out.shrink_to_fit();
  return r;
}

FrameFault split_frame(ByteView file, std::string_view magic, std::optional<std::string_view> refused, SealedFrame& out) {
  if (file.size() < 8) return FrameFault::NotThisKind;
  const std::string_view head(reinterpret_cast<const char*>(file.data()), 8);
  if (refused && head == *refused) return FrameFault::RefusedMagic;
  if (file.size() < kFrameOverhead + 1 || head != magic) return FrameFault::NotThisKind;
  const auto lf = std::find(file.begin() + 8, file.end(), std::uint8_t{'\n'});
  if (lf == file.end()) return FrameFault::NoHeader;
  const std::size_t header_len = static_cast<std::size_t>(lf - (file.begin() + 8));
  if (header_len > kMaxHeaderLine) return FrameFault::HeaderTooLarge;
  const std::string_view text(reinterpret_cast<const char*>(file.data()) + 8, header_len);
  if (!tramsel::base::text::is_valid_utf8(text)) return FrameFault::HeaderNotText;
  const std::size_t after = file.size() - 9 - header_len;
  if (after < kTagSize) return FrameFault::Truncated;
  auto parsed = json::parse(text);
  if (!parsed) return FrameFault::HeaderNotReadable;
  out.header = std::move(*parsed);
  out.header_text = text;
  out.ciphertext = file.subspan(9 + header_len, after - kTagSize);
  out.tag = file.subspan(file.size() - kTagSize);
  return FrameFault::None;
}

Sealed seal(std::string_view magic, json::Value header, std::uint32_t pack_version, std::string_view password,
            std::uint64_t seed, ByteView body) {
  Sealed r;
  const SaltNonce sn = salt_and_nonce(seed);
  header.set("cipher", json::Value("sha256-ctr"));
  header.set("compress", json::Value("deflate-best"));
  header.set("nonce", json::Value(hex_encode(sn.nonce)));
  header.set("packVersion", json::Value(pack_version));
  header.set("salt", json::Value(hex_encode(sn.salt)));
  const std::string line = json::write_compact(header);
  // A file whose header the reader refuses is never written.
  if (line.size() > kMaxHeaderLine) {
    r.header_too_large = true;
    return r;
  }
  Bytes ct;
  if (auto fault = deflate_best(body, ct)) {
    r.fault = *fault;
    return r;
  }
  const BankKeys keys = derive_bank_keys(password, sn.salt, kCurrentIterations);
  apply_keystream(keys.enc, sn.nonce, ct);
  const Key tag = compute_tag(Form::Current, keys.mac, line, ct);
  r.file.reserve(kFrameOverhead + line.size() + ct.size());
  r.file.insert(r.file.end(), magic.begin(), magic.end());
  r.file.insert(r.file.end(), line.begin(), line.end());
  r.file.push_back('\n');
  r.file.insert(r.file.end(), ct.begin(), ct.end());
  r.file.insert(r.file.end(), tag.begin(), tag.end());
  return r;
}

std::optional<BankKeys> match_password(const SealedFrame& frame, std::span<const std::string_view> candidates, Form form,
                                       std::uint32_t iterations, ByteView salt) {
  for (std::string_view pw : candidates) {
    BankKeys keys = derive_bank_keys(pw, salt, iterations);
    const Key tag = compute_tag(form, keys.mac, frame.header_text, frame.ciphertext);
    if (interim::equal_constant_time(tag, frame.tag)) return keys;
  }
  return std::nullopt;
}

Bytes decipher(const SealedFrame& frame, const Key& enc, ByteView nonce) {
  Bytes out(frame.ciphertext.begin(), frame.ciphertext.end());
  apply_keystream(enc, nonce, out);
  return out;
}

}  // namespace tonewright::sealed

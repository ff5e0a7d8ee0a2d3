#include "tonewright/app/qelpack/sealed.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/json/reader.h"
#include "base/json/writer.h"
#include "base/text/text.h"
#include "base/crypto/crypto.h"

namespace tonewright::sealed {

namespace json = tramsel::base::json;
namespace crypto = tramsel::base::crypto;

ByteView bytes_of(std::string_view s) { return crypto::bytes_of(s); }

BankKeys derive_bank_keys(std::string_view password, ByteView salt, std::uint32_t iterations) {
  const crypto::SealKeys k = crypto::derive_seal_keys(bytes_of(password), salt, iterations);
  return {k.enc, k.mac};
}

void apply_keystream(const Key& enc, ByteView nonce, std::span<std::uint8_t> data) {
  crypto::apply_sha256_keystream(enc, nonce, data);
}

Key compute_tag(Form form, const Key& mac, std::string_view header_text, ByteView ciphertext) {
  if (form == Form::Older) return crypto::sha256_slices({ByteView(mac), bytes_of(header_text), ciphertext});
  return crypto::hmac_sha256(mac, {bytes_of(header_text), ciphertext});
}

std::uint64_t new_bank_seed() { return crypto::random_seed(); }

SaltNonce salt_and_nonce(std::uint64_t seed) {
  const std::uint64_t rotated = (seed << 17) | (seed >> 47);
  return {crypto::random_bytes16(seed), crypto::random_bytes16(rotated)};
}

std::string hex_encode(ByteView bytes) { return crypto::hex_encode(bytes); }
std::optional<Bytes> hex_decode(std::string_view text) { return crypto::hex_decode(text); }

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
    if (crypto::tags_equal(tag, frame.tag)) return keys;
  }
  return std::nullopt;
}

Bytes decipher(const SealedFrame& frame, const Key& enc, ByteView nonce) {
  Bytes out(frame.ciphertext.begin(), frame.ciphertext.end());
  apply_keystream(enc, nonce, out);
  return out;
}

}  // namespace tonewright::sealed

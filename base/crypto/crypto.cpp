#include "base/crypto/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/dynlib/dynlib.h"

namespace tramsel::base::crypto {
namespace {

#define TRAMSEL_TEXT(x) #x
#define TRAMSEL_NUMBER_TEXT(x) TRAMSEL_TEXT(x)

// Bound when a digest or a random draw is first asked for: most runs of
// the plug-ins never seal or open a file, and loading the library costs a
// process about a hundred page writes for its relocations.
dynlib::SystemLibrary& library() {
  static dynlib::SystemLibrary* lib =
      new dynlib::SystemLibrary("libcrypto.so." TRAMSEL_NUMBER_TEXT(OPENSSL_VERSION_MAJOR));
  return *lib;
}

struct Functions {
  decltype(&EVP_MD_CTX_new) md_ctx_new;
  decltype(&EVP_MD_CTX_free) md_ctx_free;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_DigestInit_ex) digest_init;
  decltype(&EVP_DigestUpdate) digest_update;
  decltype(&EVP_DigestFinal_ex) digest_final;
  decltype(&OPENSSL_cleanse) cleanse;
  decltype(&CRYPTO_memcmp) memcmp_constant;
};

template <class F>
void bind(F& f, const char* name) {
  f = library().symbol<F>(name);
  if (!f) dynlib::missing(library(), name);
}

// The digest functions have no way to report a failure, so a library that
// cannot be bound ends the process with its name, as a failed load would have.
const Functions& ossl() {
  static const Functions f = [] {
    Functions g{};
    bind(g.md_ctx_new, "EVP_MD_CTX_new");
    bind(g.md_ctx_free, "EVP_MD_CTX_free");
    bind(g.sha256, "EVP_sha256");
    bind(g.digest_init, "EVP_DigestInit_ex");
    bind(g.digest_update, "EVP_DigestUpdate");
    bind(g.digest_final, "EVP_DigestFinal_ex");
    bind(g.cleanse, "OPENSSL_cleanse");
    bind(g.memcmp_constant, "CRYPTO_memcmp");
    return g;
  }();
  return f;
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { ossl().md_ctx_free(c); }
};

// One digest context a thread, reused: the key derivation runs 600,000 digests.
EVP_MD_CTX* thread_md_ctx() {
  thread_local std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(ossl().md_ctx_new());
  return ctx.get();
}

Digest sha256_of(const Bytes* first, std::size_t count) {
  const Functions& f = ossl();
  EVP_MD_CTX* c = thread_md_ctx();
  Digest out{};
  unsigned int len = 0;
  // SHA-256 over memory cannot fail short of an allocation failure inside
  // OpenSSL, which it reports by aborting our use; the results are checked anyway.
  if (c == nullptr || f.digest_init(c, f.sha256(), nullptr) != 1) std::abort();
  for (std::size_t i = 0; i < count; ++i)
    if (!first[i].empty()) f.digest_update(c, first[i].data(), first[i].size());
  if (f.digest_final(c, out.data(), &len) != 1 || len != out.size()) std::abort();
  return out;
}

void put_le64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// Two random 64-bit keys a thread, drawn once from the system's random source.
struct ThreadKeys {
  std::uint64_t k0 = 0, k1 = 0;
  ThreadKeys() {
    std::uint8_t raw[16] = {};
    auto* rand_bytes = library().symbol<decltype(&RAND_bytes)>("RAND_bytes");
    if (!rand_bytes || rand_bytes(raw, sizeof raw) != 1) {
      // Fall back to the kernel directly; a short read keeps what it got.
      std::size_t got = 0;
      while (got < sizeof raw) {
        ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
        if (n <= 0) break;
        got += std::size_t(n);
      }
    }
    std::memcpy(&k0, raw, 8);
    std::memcpy(&k1, raw + 8, 8);
  }
};

std::atomic<std::uint64_t> seed_counter{0};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

Digest sha256_slices(std::span<const Bytes> slices) { return sha256_of(slices.data(), slices.size()); }

Digest sha256_slices(std::initializer_list<Bytes> slices) {
  return sha256_of(slices.begin(), slices.size());
}

Digest hmac_sha256(Bytes key, std::initializer_list<Bytes> slices) {
  // RFC 2104 with SHA-256's 64-byte block: a longer key is hashed first.
  std::uint8_t block[64] = {};
  if (key.size() > sizeof block) {
    Digest k = sha256_slices({key});
    std::memcpy(block, k.data(), k.size());
  } else if (!key.empty()) {
    std::memcpy(block, key.data(), key.size());
  }
  std::uint8_t ipad[64], opad[64];
  for (int i = 0; i < 64; ++i) {
    ipad[i] = block[i] ^ 0x36;
    opad[i] = block[i] ^ 0x5C;
  }
  const Functions& f = ossl();
  EVP_MD_CTX* c = thread_md_ctx();
  Digest inner{};
  unsigned int len = 0;
  if (f.digest_init(c, f.sha256(), nullptr) != 1) std::abort();
  f.digest_update(c, ipad, sizeof ipad);
  for (const Bytes& s : slices)
    if (!s.empty()) f.digest_update(c, s.data(), s.size());
  if (f.digest_final(c, inner.data(), &len) != 1) std::abort();
  f.cleanse(block, sizeof block);
  Digest out = sha256_slices({Bytes(opad, sizeof opad), Bytes(inner)});
  f.cleanse(ipad, sizeof ipad);
  f.cleanse(opad, sizeof opad);
  return out;
}

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, Bytes data) {
  std::uint64_t v0 = k0 ^ 0x736f6d6570736575ULL;
  std::uint64_t v1 = k1 ^ 0x646f72616e646f6dULL;
  std::uint64_t v2 = k0 ^ 0x6c7967656e657261ULL;
  std::uint64_t v3 = k1 ^ 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  const std::size_t n = data.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m = 0;
    for (int b = 0; b < 8; ++b) m |= std::uint64_t(data[i + b]) << (8 * b);
    v3 ^= m;
    round();
    v0 ^= m;
  }
  std::uint64_t last = std::uint64_t(n & 0xff) << 56;
  for (std::size_t b = 0; i + b < n; ++b) last |= std::uint64_t(data[i + b]) << (8 * b);
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xff;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t random_seed() {
  thread_local ThreadKeys keys;
  std::uint64_t k0 = keys.k0;
  keys.k0 += 1;

  std::uint8_t msg[28] = {};
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // 128-bit little-endian nanoseconds; the high half is zero for any clock a 64-bit count holds.
  if (ns > 0) put_le64(msg, std::uint64_t(ns));
  put_le64(msg + 16, seed_counter.fetch_add(1, std::memory_order_relaxed));
  std::uint32_t pid = std::uint32_t(::getpid());
  for (int b = 0; b < 4; ++b) msg[24 + b] = std::uint8_t(pid >> (8 * b));
  return siphash13(k0, keys.k1, Bytes(msg, sizeof msg));
}

std::array<std::uint8_t, 16> random_bytes16(std::uint64_t seed) {
  std::array<std::uint8_t, 16> out{};
  std::uint64_t s = seed | 1;
  for (int pass = 0; pass < 2; ++pass) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    put_le64(out.data() + 8 * pass, s);
  }
  return out;
}

SealKeys derive_seal_keys(Bytes password, Bytes salt, std::uint32_t iterations) {
  Digest k = sha256_slices({salt, password});
  for (std::uint32_t i = 1; i < iterations; ++i) k = sha256_slices({Bytes(k), salt, password});
  SealKeys keys;
  keys.enc = sha256_slices({Bytes(k), bytes_of("enc")});
  keys.mac = sha256_slices({Bytes(k), bytes_of("mac")});
  ossl().cleanse(k.data(), k.size());
  return keys;
}

void apply_sha256_keystream(const Digest& key, Bytes nonce, std::span<std::uint8_t> data) {
  std::uint8_t counter[8];
  for (std::size_t at = 0, block = 0; at < data.size(); at += 32, ++block) {
    put_le64(counter, block);
    Digest ks = sha256_slices({Bytes(key), nonce, Bytes(counter, 8)});
    std::size_t n = std::min<std::size_t>(32, data.size() - at);
    for (std::size_t i = 0; i < n; ++i) data[at + i] ^= ks[i];
  }
}

bool tags_equal(Bytes a, Bytes b) {
  if (a.size() != b.size()) return false;
  return a.empty() || ossl().memcmp_constant(a.data(), b.data(), a.size()) == 0;
}

std::string base64_encode(Bytes data) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out((data.size() + 2) / 3 * 4, '=');
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3, o += 4) {
    std::uint32_t v = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8 | data[i + 2];
    o[0] = alphabet[v >> 18];
    o[1] = alphabet[(v >> 12) & 63];
    o[2] = alphabet[(v >> 6) & 63];
    o[3] = alphabet[v & 63];
  }
  std::size_t rest = data.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t(data[i]) << 16 | (rest == 2 ? std::uint32_t(data[i + 1]) << 8 : 0);
    o[0] = alphabet[v >> 18];
    o[1] = alphabet[(v >> 12) & 63];
    if (rest == 2) o[2] = alphabet[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = base64_value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | std::uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(std::uint8_t(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  return out;
}

std::string hex_encode(Bytes data) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (std::uint8_t b : data) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(std::uint8_t(hi << 4 | lo));
  }
  return out;
}

}  // namespace tramsel::base::crypto

#include "tonewright/app/qelpack/interim_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace tonewright::interim {

std::array<std::uint8_t, 32> sha256_slices(std::initializer_list<std::span<const std::uint8_t>> slices) {
  std::array<std::uint8_t, 32> out{};
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  EVP_DigestInit_ex(c, EVP_sha256(), nullptr);
  for (auto s : slices) EVP_DigestUpdate(c, s.data(), s.size());
  unsigned n = 0;
  EVP_DigestFinal_ex(c, out.data(), &n);
  EVP_MD_CTX_free(c);
  return out;
}

namespace {
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const std::uint8_t* m, std::size_t len) {
  std::uint64_t v0 = k0 ^ 0x736f6d6570736575ULL, v1 = k1 ^ 0x646f72616e646f6dULL;
  std::uint64_t v2 = k0 ^ 0x6c7967656e657261ULL, v3 = k1 ^ 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  std::size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    std::uint64_t w = 0;
    for (int b = 0; b < 8; ++b) w |= std::uint64_t(m[i + b]) << (8 * b);
    v3 ^= w; round(); v0 ^= w;
  }
  std::uint64_t last = std::uint64_t(len & 0xff) << 56;
  for (std::size_t b = 0; i + b < len; ++b) last |= std::uint64_t(m[i + b]) << (8 * b);
  v3 ^= last; round(); v0 ^= last;
  v2 ^= 0xff;
  round(); round(); round();
  return v0 ^ v1 ^ v2 ^ v3;
}
std::atomic<std::uint64_t> counter{0};
}  // namespace

std::uint64_t random_seed() {
  std::uint64_t key[2] = {0, 0};
  RAND_bytes(reinterpret_cast<unsigned char*>(key), sizeof key);
  std::uint8_t msg[28] = {};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  const unsigned __int128 t = ns > 0 ? static_cast<unsigned __int128>(ns) : 0;
  for (int b = 0; b < 16; ++b) msg[b] = static_cast<std::uint8_t>(t >> (8 * b));
  const std::uint64_t c = counter.fetch_add(1);
  for (int b = 0; b < 8; ++b) msg[16 + b] = static_cast<std::uint8_t>(c >> (8 * b));
  const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
  for (int b = 0; b < 4; ++b) msg[24 + b] = static_cast<std::uint8_t>(pid >> (8 * b));
  return siphash13(key[0], key[1], msg, sizeof msg);
}

std::array<std::uint8_t, 16> random_bytes16(std::uint64_t seed) {
  std::array<std::uint8_t, 16> out{};
  std::uint64_t x = seed | 1;
  for (int pass = 0; pass < 2; ++pass) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    for (int b = 0; b < 8; ++b) out[pass * 8 + b] = static_cast<std::uint8_t>(x >> (8 * b));
  }
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> in) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += a[v >> 18]; out += a[(v >> 12) & 63]; out += a[(v >> 6) & 63]; out += a[v & 63];
  }
  if (in.size() - i == 1) {
    const std::uint32_t v = in[i] << 16;
    out += a[v >> 18]; out += a[(v >> 12) & 63]; out += "==";
  } else if (in.size() - i == 2) {
    const std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
    out += a[v >> 18]; out += a[(v >> 12) & 63]; out += a[(v >> 6) & 63]; out += '=';
  }
  return out;
}

bool equal_constant_time(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tonewright::interim

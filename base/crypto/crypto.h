// Byte-level routines both plug-ins' sealed files share: SHA-256 over several
// slices, HMAC-SHA-256, the sealing key derivation and keystream, the per-file
// seed and its salt/nonce generator, Base64 and hex text, and a constant-time
// tag comparison.
//
//   auto keys = crypto::derive_seal_keys(password, salt, 600000);
//   crypto::apply_sha256_keystream(keys.enc, nonce, body);
//   if (!crypto::tags_equal(crypto::hmac_sha256(keys.mac, {head, body}), trailer)) ...
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tramsel::base::crypto {

using Bytes = std::span<const std::uint8_t>;
using Digest = std::array<std::uint8_t, 32>;

// Views text as its bytes (UTF-8 text enters the hashes as it is stored).
inline Bytes bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// SHA-256 of the slices joined in order, without copying them together.
Digest sha256_slices(std::span<const Bytes> slices);
Digest sha256_slices(std::initializer_list<Bytes> slices);

// HMAC-SHA-256 (RFC 2104) over the slices joined in order.
Digest hmac_sha256(Bytes key, std::initializer_list<Bytes> slices);

// A fresh 64-bit seed for one sealed file: SipHash-1-3, keyed per thread from
// the system's random source, of the wall clock, a process-wide counter and
// the process id. Differs from call to call; never fails.
std::uint64_t random_seed();

// Sixteen bytes from a seed by two xorshift64 steps; equal seeds give equal bytes.
std::array<std::uint8_t, 16> random_bytes16(std::uint64_t seed);

// SipHash-1-3 with a 128-bit key given as two 64-bit halves.
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, Bytes data);

struct SealKeys {
  Digest enc;  // keystream key
  Digest mac;  // tag key
};

// k = SHA-256(salt | password), then iterations - 1 times k = SHA-256(k | salt | password);
// enc = SHA-256(k | "enc"), mac = SHA-256(k | "mac"). The password enters as
// its exact bytes.
SealKeys derive_seal_keys(Bytes password, Bytes salt, std::uint32_t iterations);

// XORs data with the blocks SHA-256(key | nonce | n as 8 bytes little-endian);
// the same call enciphers and deciphers.
void apply_sha256_keystream(const Digest& key, Bytes nonce, std::span<std::uint8_t> data);

// Compares two tags in time that depends only on their lengths.
bool tags_equal(Bytes a, Bytes b);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64_encode(Bytes data);
// Strict decoding: trailing "=" dropped, any other character outside the
// alphabet fails, one leftover character fails.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// Two lower-case hex digits a byte; decoding takes either case and fails on an
// odd length or a pair that is not hex.
std::string hex_encode(Bytes data);
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);

}  // namespace tramsel::base::crypto

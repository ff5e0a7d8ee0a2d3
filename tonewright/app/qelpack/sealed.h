// The sealed container: an 8-byte magic, one clear-text JSON header line, a
// raw-deflate body enciphered with a SHA-256 counter keystream, and a 32-byte
// tag over header and ciphertext. Keys come from the password and a salt by
// iterated SHA-256. File kinds (the soundbank) add their own header fields,
// checks and messages on top of these pieces.
//
//   auto keys = sealed::derive_bank_keys(password, salt, sealed::kCurrentIterations);
//   sealed::apply_keystream(keys.enc, nonce, body);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"

namespace tonewright::sealed {

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 32>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::uint32_t kCurrentIterations = 600000;
inline constexpr std::uint32_t kOlderIterations = 20000;
inline constexpr std::size_t kMaxHeaderLine = 5740372;
inline constexpr std::size_t kTagSize = 32;
// Magic, line feed and tag: the smallest file is this plus an empty header line.
inline constexpr std::size_t kFrameOverhead = 8 + 1 + kTagSize;

struct BankKeys {
  Key enc{};
  Key mac{};
};

// The current form tags with HMAC-SHA-256; the older form (read only) with
// SHA-256 over the mac key, header and ciphertext.
enum class Form { Current, Older };

ByteView bytes_of(std::string_view s);

BankKeys derive_bank_keys(std::string_view password, ByteView salt, std::uint32_t iterations);
// Enciphers or deciphers in place.
void apply_keystream(const Key& enc, ByteView nonce, std::span<std::uint8_t> data);
Key compute_tag(Form form, const Key& mac, std::string_view header_text, ByteView ciphertext);

// A fresh seed for one file's salt and nonce.
std::uint64_t new_bank_seed();
struct SaltNonce {
  std::array<std::uint8_t, 16> salt{};
  std::array<std::uint8_t, 16> nonce{};
};
SaltNonce salt_and_nonce(std::uint64_t seed);

std::string hex_encode(ByteView bytes);
std::optional<Bytes> hex_decode(std::string_view text);

// Raw deflate at level 9; the compressor's fault description on failure.
std::optional<std::string> deflate_best(ByteView in, Bytes& out);
// Inflates raw deflate, producing at most limit + 1 bytes so that an oversized
// body is seen without being inflated whole.
struct Inflated {
  enum class End { Done, TooLarge, Fault } end = End::Done;
  std::string data;
  std::string fault;  // the decompressor's description
};
Inflated inflate_bounded(ByteView in, std::size_t limit);

// A file that passed the framing checks. The views point into the file.
struct SealedFrame {
  tramsel::base::json::Value header;
  std::string_view header_text;
  ByteView ciphertext;
  ByteView tag;
};

enum class FrameFault { None, NotThisKind, RefusedMagic, NoHeader, HeaderTooLarge, HeaderNotText, Truncated, HeaderNotReadable };

// The framing checks in their fixed order; `refused` is a magic that the file
// kind turns away by name (tested on any file of 8 bytes or more).
FrameFault split_frame(ByteView file, std::string_view magic, std::optional<std::string_view> refused, SealedFrame& out);

// Seals `body` under `header` (the kind's own fields), which gains
// "packVersion", "salt", "nonce", "cipher" and "compress". The compressor's
// fault, a header line longer than readers accept, or the whole file.
struct Sealed {
  Bytes file;
  std::string fault;
  bool header_too_large = false;
};
Sealed seal(std::string_view magic, tramsel::base::json::Value header, std::uint32_t pack_version, std::string_view password,
            std::uint64_t seed, ByteView body);

// The first candidate whose keys reproduce the stored tag, or none. Tags are
// compared in constant time; nothing is deciphered here.
std::optional<BankKeys> match_password(const SealedFrame& frame, std::span<const std::string_view> candidates, Form form,
                                       std::uint32_t iterations, ByteView salt);
// The deciphered ciphertext.
Bytes decipher(const SealedFrame& frame, const Key& enc, ByteView nonce);

}  // namespace tonewright::sealed

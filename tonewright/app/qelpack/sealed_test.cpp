#include "tonewright/app/qelpack/sealed.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json/json.h"
#include "base/crypto/crypto.h"

namespace tonewright::sealed {
namespace {

namespace json = tramsel::base::json;

Key key_of(const char* hex) {
  Key k{};
  auto b = hex_decode(hex);
  std::copy(b->begin(), b->end(), k.begin());
  return k;
}

TEST(SealedContainer, KeysComeFromIteratedSha256OverSaltAndExactPassword) {
  std::array<std::uint8_t, 16> salt{};
  for (int i = 0; i < 16; ++i) salt[i] = static_cast<std::uint8_t>(i);
  const BankKeys k = derive_bank_keys(" pw ", salt, 3);
  EXPECT_EQ(hex_encode(k.enc), "14d4ae6850d0816126b33bdc2223bf75f85a605026964c83e8013cef8ca5b1f9");
  EXPECT_EQ(hex_encode(k.mac), "ccd591aede0adb9c6a372b1a58e14158aa1214ffa67973e9ed9b0edee9222179");
  const BankKeys trimmed = derive_bank_keys("pw", salt, 3);
  EXPECT_NE(trimmed.enc, k.enc);
  EXPECT_NE(trimmed.mac, k.mac);
}

TEST(SealedContainer, TagsOfBothForms) {
  Key mac{};
  for (int i = 0; i < 32; ++i) mac[i] = static_cast<std::uint8_t>(i);
  const std::uint8_t ct[] = {1, 2, 3};
  EXPECT_EQ(hex_encode(compute_tag(Form::Current, mac, R"({"a":1})", ct)),
            "c2020595a43b33f509adc93e416fec3f02f97c01733ae8db942ecf5f5b3b097e");
  EXPECT_EQ(hex_encode(compute_tag(Form::Older, mac, R"({"a":1})", ct)),
            "c3e09337e89a761cf87f7ec3ff4abe932f657c10e7b3a66b8e98f4fc94efd209");
}

TEST(SealedContainer, KeystreamCoversAShortLastBlockExactly) {
  const Key enc = key_of("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const std::uint8_t nonce[] = {9, 8, 7};
  for (std::size_t n : {0u, 1u, 31u, 32u, 33u, 77u}) {
    Bytes plain(n);
    for (std::size_t i = 0; i < n; ++i) plain[i] = static_cast<std::uint8_t>(i * 7);
    Bytes data = plain;
    apply_keystream(enc, nonce, data);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t counter[8] = {static_cast<std::uint8_t>(i / 32)};
      auto block = tramsel::base::crypto::sha256_slices({enc, nonce, counter});
      ASSERT_EQ(data[i], plain[i] ^ block[i % 32]) << n << " " << i;
    }
    apply_keystream(enc, nonce, data);
    EXPECT_EQ(data, plain);
  }
}

TEST(SealedContainer, SaltAndNonceFromTheSeed) {
  EXPECT_EQ(hex_encode(salt_and_nonce(0).salt), "41208240000000004114010c06410010");
  EXPECT_EQ(salt_and_nonce(0).salt, salt_and_nonce(1).salt);
  const SaltNonce s = salt_and_nonce(0x0123456789abcdefULL);
  EXPECT_EQ(hex_encode(s.salt), "b4019e56d600283fb7d0eb3c9a946f60");
  EXPECT_EQ(hex_encode(s.nonce), "83cf279cafadac3fdc00a432af0a6372");
  EXPECT_NE(new_bank_seed(), new_bank_seed());
}

TEST(SealedContainer, HexText) {
  EXPECT_EQ(*hex_decode("A0"), *hex_decode("a0"));
  EXPECT_EQ(hex_decode("")->size(), 0u);
  for (const char* bad : {"a", "0g", "abc", "zz"}) EXPECT_FALSE(hex_decode(bad)) << bad;
  const std::uint8_t b[] = {0x00, 0xab, 0xff};
  EXPECT_EQ(hex_encode(b), "00abff");
}

TEST(SealedContainer, DeflateRoundTripAndTheInflateLimit) {
  std::string text(100000, 'x');
  for (std::size_t i = 0; i < text.size(); i += 97) text[i] = static_cast<char>('a' + i % 26);
  Bytes packed;
  ASSERT_FALSE(deflate_best(bytes_of(text), packed));
  EXPECT_LT(packed.size(), text.size() / 10);
  Inflated whole = inflate_bounded(packed, text.size());
  ASSERT_EQ(whole.end, Inflated::End::Done);
  EXPECT_EQ(whole.data, text);
  EXPECT_EQ(inflate_bounded(packed, text.size() - 1).end, Inflated::End::TooLarge);
  Bytes cut(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
  Inflated broken = inflate_bounded(cut, text.size());
  EXPECT_EQ(broken.end, Inflated::End::Fault);
  EXPECT_FALSE(broken.fault.empty());
  const std::uint8_t junk[] = {0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(inflate_bounded(junk, 100).end, Inflated::End::Fault);
}

Bytes frame_of(std::string_view magic, std::string_view header, std::size_t tail) {
  std::string s(magic);
  s += header;
  s += '\n';
  s.append(tail, 'Z');
  return Bytes(s.begin(), s.end());
}

TEST(SealedContainer, FramingChecksInOrder) {
  const std::string_view refused = "\x89QEL\r\n\x1a\n";
  struct Case {
    Bytes file;
    FrameFault want;
  };
  std::string t(refused);
  t.append(12, '\0');
  const Bytes tulvex(t.begin(), t.end());
  Bytes no_lf(frame_of("QELPACK1", "{}", 40));
  no_lf[10] = ' ';
  Bytes not_text = frame_of("QELPACK1", "\"\xff\"", 32);
  std::vector<Case> cases = {
      {Bytes(7, 'Q'), FrameFault::NotThisKind},
      {tulvex, FrameFault::RefusedMagic},
      {frame_of("QELPACK1", "", 32), FrameFault::NotThisKind},  // 41 bytes
      {frame_of("QELPACK2", "{}", 32), FrameFault::NotThisKind},
      {no_lf, FrameFault::NoHeader},
      {not_text, FrameFault::HeaderNotText},
      {frame_of("QELPACK1", "{}", 31), FrameFault::Truncated},
      {frame_of("QELPACK1", "{} {}", 32), FrameFault::HeaderNotReadable},
      {frame_of("QELPACK1", "{}", 32), FrameFault::None},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SealedFrame f;
    EXPECT_EQ(split_frame(cases[i].file, "QELPACK1", refused, f), cases[i].want) << i;
  }
  SealedFrame f;
  Bytes file = frame_of("QELPACK1", R"({"a":1})", 32 + 5);
  ASSERT_EQ(split_frame(file, "QELPACK1", refused, f), FrameFault::None);
  EXPECT_EQ(f.header_text, R"({"a":1})");
  EXPECT_EQ(f.ciphertext.size(), 5u);
  EXPECT_EQ(f.tag.size(), 32u);
  EXPECT_TRUE(f.header.find("a"));
}

TEST(SealedContainer, HeaderLineSizeLimit) {
  std::string at_limit = "\"" + std::string(kMaxHeaderLine - 2, 'h') + "\"";
  SealedFrame f;
  EXPECT_EQ(split_frame(frame_of("QELPACK1", at_limit, 32), "QELPACK1", std::nullopt, f), FrameFault::None);
  EXPECT_EQ(split_frame(frame_of("QELPACK1", at_limit + " ", 32), "QELPACK1", std::nullopt, f), FrameFault::HeaderTooLarge);
}

TEST(SealedContainer, SealOpensWithItsPasswordOnlyAndAnyChangedByteBreaksTheTag) {
  json::Value h = json::Value::object();
  h.set("format", json::Value("x"));
  const std::string body = "the body text, long enough to be more than one keystream block";
  Sealed s = seal("TESTPAK1", h, 3, "secret", 42, bytes_of(body));
  ASSERT_TRUE(s.fault.empty());
  Sealed again = seal("TESTPAK1", h, 3, "secret", 42, bytes_of(body));
  EXPECT_EQ(s.file, again.file);
  Sealed fresh = seal("TESTPAK1", h, 3, "secret", 43, bytes_of(body));
  EXPECT_NE(s.file, fresh.file);

  auto open = [&](const Bytes& file, std::string_view pw) -> std::optional<std::string> {
    SealedFrame f;
    if (split_frame(file, "TESTPAK1", std::nullopt, f) != FrameFault::None) return std::nullopt;
    auto salt = hex_decode(f.header.find("salt")->as_string());
    auto nonce = hex_decode(f.header.find("nonce")->as_string());
    std::string_view c[] = {"wrong", pw};
    auto keys = match_password(f, c, Form::Current, kCurrentIterations, *salt);
    if (!keys) return std::nullopt;
    Inflated in = inflate_bounded(decipher(f, keys->enc, *nonce), 1 << 20);
    return in.data;
  };
  EXPECT_EQ(open(s.file, "secret"), body);
  EXPECT_FALSE(open(s.file, "secret "));
  // One changed byte in the header (still valid JSON) and one in the ciphertext.
  Bytes header_changed = s.file;
  const std::string line(s.file.begin() + 8, std::find(s.file.begin() + 8, s.file.end(), '\n'));
  const std::size_t at = 8 + line.find("\"x\"") + 1;
  header_changed[at] = 'y';
  EXPECT_FALSE(open(header_changed, "secret"));
  Bytes body_changed = s.file;
  body_changed[s.file.size() - 33] ^= 1;
  EXPECT_FALSE(open(body_changed, "secret"));
}

}  // namespace
}  // namespace tonewright::sealed

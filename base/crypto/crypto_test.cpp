#include "base/crypto/crypto.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <set>

namespace crypto = tramsel::base::crypto;
using crypto::bytes_of;

namespace {

std::string hex(crypto::Bytes b) { return crypto::hex_encode(b); }

std::vector<std::uint8_t> iota(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t(i);
  return v;
}

// OpenSSL's own SipHash, configured for one compression and three finalisation rounds.
std::uint64_t openssl_siphash13(const std::uint8_t key[16], crypto::Bytes data) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  unsigned c = 1, d = 3;
  size_t size = 8;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c),
                         OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d),
                         OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size), OSSL_PARAM_construct_end()};
  EXPECT_EQ(EVP_MAC_init(ctx, key, 16, params), 1);
  EVP_MAC_update(ctx, data.data(), data.size());
  std::uint8_t out[8];
  size_t len = 0;
  EVP_MAC_final(ctx, out, &len, sizeof out);
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t(out[i]) << (8 * i);
  return v;
}

}  // namespace

TEST(Sha256, KnownDigestsAndSlicesJoinInOrder) {
  EXPECT_EQ(hex(crypto::sha256_slices({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(crypto::sha256_slices({bytes_of("abc")})),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(crypto::sha256_slices({bytes_of("a"), bytes_of(""), bytes_of("bc")}),
            crypto::sha256_slices({bytes_of("abc")}));
  std::vector<crypto::Bytes> list{bytes_of("ab"), bytes_of("c")};
  EXPECT_EQ(crypto::sha256_slices(std::span<const crypto::Bytes>(list)), crypto::sha256_slices({bytes_of("abc")}));
}

TEST(HmacSha256, MatchesTheStandardVectors) {
  std::vector<std::uint8_t> key1(20, 0x0b);
  EXPECT_EQ(hex(crypto::hmac_sha256(key1, {bytes_of("Hi "), bytes_of("There")})),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(hex(crypto::hmac_sha256(bytes_of("Jefe"), {bytes_of("what do ya want for nothing?")})),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than the block is hashed first.
  std::vector<std::uint8_t> key6(131, 0xaa);
  EXPECT_EQ(hex(crypto::hmac_sha256(key6, {bytes_of("Test Using Larger Than Block-Size Key - Hash Key First")})),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(SipHash13, AgreesWithOpenSslForEveryTailLength) {
  std::vector<std::uint8_t> key = iota(16);
  std::uint64_t k0 = 0, k1 = 0;
  for (int i = 0; i < 8; ++i) {
    k0 |= std::uint64_t(key[i]) << (8 * i);
    k1 |= std::uint64_t(key[8 + i]) << (8 * i);
  }
  std::vector<std::uint8_t> msg = iota(40);
  for (std::size_t n = 0; n <= msg.size(); ++n)
    EXPECT_EQ(crypto::siphash13(k0, k1, crypto::Bytes(msg.data(), n)),
              openssl_siphash13(key.data(), crypto::Bytes(msg.data(), n)))
        << n << " bytes";
}

TEST(RandomSeed, DiffersFromCallToCall) {
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(crypto::random_seed());
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(RandomBytes16, TwoXorshiftStepsLittleEndian) {
  EXPECT_EQ(hex(crypto::random_bytes16(0x0123456789abcdefULL)), "b4019e56d600283fb7d0eb3c9a946f60");
  // The lowest bit is forced on, so 0 and 1 give the same bytes and never all zeros.
  EXPECT_EQ(hex(crypto::random_bytes16(0)), "41208240000000004114010c06410010");
  EXPECT_EQ(crypto::random_bytes16(0), crypto::random_bytes16(1));
}

TEST(SealKeys, DerivedFromSaltAndExactPasswordBytes) {
  std::vector<std::uint8_t> salt = iota(16);
  crypto::SealKeys three = crypto::derive_seal_keys(bytes_of("pass word"), salt, 3);
  EXPECT_EQ(hex(three.enc), "c8fb0b53d7f04b5632e0d9858dc402e5c75d75d22ff584179f6b9229fb468d1a");
  EXPECT_EQ(hex(three.mac), "52925e2dea512c26c96bb07315baca7ee4657124943b730331e81ced06c967f9");
  crypto::SealKeys full = crypto::derive_seal_keys(bytes_of("pass word"), salt, 600000);
  EXPECT_EQ(hex(full.enc), "202047ffb76d33477c5a4f3f4b5f182933789606a0a038e64df97bed59ec50f1");
  EXPECT_EQ(hex(full.mac), "08346aacd98cb80b14bb3bf4f6c25feee6ff7bc6f8116bebc088fd5eff5eb5d4");
  EXPECT_NE(crypto::derive_seal_keys(bytes_of("pass word "), salt, 3).enc, three.enc);
}

TEST(Keystream, BlocksFromKeyNonceAndCounterAndRoundTrips) {
  crypto::Digest key = crypto::sha256_slices({bytes_of("key")});
  std::vector<std::uint8_t> nonce = iota(16);
  for (std::size_t n : {0u, 1u, 31u, 32u, 33u, 100u}) {
    std::vector<std::uint8_t> data(n, 0);
    crypto::apply_sha256_keystream(key, nonce, data);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t counter[8] = {std::uint8_t(i / 32)};
      crypto::Digest block = crypto::sha256_slices({crypto::Bytes(key), crypto::Bytes(nonce), crypto::Bytes(counter, 8)});
      ASSERT_EQ(data[i], block[i % 32]) << n << " bytes, byte " << i;
    }
    crypto::apply_sha256_keystream(key, nonce, data);
    EXPECT_EQ(data, std::vector<std::uint8_t>(n, 0));
  }
}

TEST(TagsEqual, AllBytesAndLengthCount) {
  std::vector<std::uint8_t> a = iota(32), b = iota(32);
  EXPECT_TRUE(crypto::tags_equal(a, b));
  b[31] ^= 1;
  EXPECT_FALSE(crypto::tags_equal(a, b));
  b = iota(32);
  b[0] ^= 0x80;
  EXPECT_FALSE(crypto::tags_equal(a, b));
  EXPECT_FALSE(crypto::tags_equal(a, crypto::Bytes(a.data(), 31)));
  EXPECT_TRUE(crypto::tags_equal({}, {}));
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const std::pair<const char*, const char*> rows[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                      {"foobar", "Zm9vYmFy"}};
  for (auto [plain, coded] : rows) {
    EXPECT_EQ(crypto::base64_encode(bytes_of(plain)), coded);
    auto back = crypto::base64_decode(coded);
    ASSERT_TRUE(back) << coded;
    EXPECT_EQ(std::string(back->begin(), back->end()), plain);
  }
  std::vector<std::uint8_t> all = iota(256);
  std::string text = crypto::base64_encode(all);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(crypto::base64_decode(text), all);
}

TEST(Base64, DecodingRefusesWhatIsNotTheAlphabet) {
  for (const char* bad : {"Zm9v YmFy", "Zm9v\nYmFy", "Zm=9v", "Zm9v-A__", "Z", "Zm9vY"}) EXPECT_FALSE(crypto::base64_decode(bad)) << bad;
  // Padding is optional and any number of "=" at the end is dropped; low leftover bits are ignored.
  EXPECT_EQ(crypto::base64_decode("Zm8"), crypto::base64_decode("Zm8="));
  EXPECT_EQ(crypto::base64_decode("Zm9="), crypto::base64_decode("Zm8==="));
  EXPECT_EQ(crypto::base64_decode("===")->size(), 0u);
}

TEST(Hex, LowerCaseOutEitherCaseIn) {
  std::vector<std::uint8_t> v{0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(crypto::hex_encode(v), "000fa0ff");
  EXPECT_EQ(crypto::hex_decode("000FA0fF"), v);
  EXPECT_EQ(crypto::hex_decode("")->size(), 0u);
  for (const char* bad : {"0", "abc", "0g", " 0", "0x"}) EXPECT_FALSE(crypto::hex_decode(bad)) << bad;
}

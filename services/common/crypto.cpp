/*
 * Wraps libcrypto for text encodings, AES-ECB, random values and password hashes, passing raw
 * bytes around in std::string. Malformed input, a key of the wrong length or a failed cipher call
 * comes back as nullopt or false, while failing random bytes or key derivation throw. A stored
 * password carries its own salt and iteration count, so verifying repeats the derivation from the
 * stored text alone.
 */
#include "common/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace svc {

namespace {

std::string toHex(const unsigned char* p, std::size_t n) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += hex[p[i] >> 4];
    out += hex[p[i] & 15];
  }
  return out;
}

// Accepts what toHex writes: an even number of lower-case digits. Upper-case digits are refused,
// and empty text gives an empty string.
std::optional<std::string> fromHex(const std::string& text) {
  if (text.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    auto v = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    int a = v(text[i]), b = v(text[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    out += static_cast<char>(a * 16 + b);
  }
  return out;
}

const EVP_CIPHER* ecbFor(std::size_t keyLength) {
  switch (keyLength) {
    case 16:
      return EVP_aes_128_ecb();
    case 24:
      return EVP_aes_192_ecb();
    case 32:
      return EVP_aes_256_ecb();
    default:
      return nullptr;
  }
}

// Runs both directions; ctx frees the cipher context on every return. When decrypting, the final
// step checks the padding, so a wrong key usually ends in nullopt, though by chance it can yield
// garbage.
std::optional<std::string> aesEcb(const std::string& in, const std::string& key, bool encrypt) {
  const EVP_CIPHER* cipher = ecbFor(key.size());
  if (!cipher) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                        nullptr, encrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  // Padding adds 1 to 16 bytes, so 16 bytes of input become 32. The extra 32 leave room for that,
  // and the resize below cuts to what was written.
  std::string out(in.size() + 32, '\0');
  int n1 = 0, n2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(n1) + static_cast<std::size_t>(n2));
  return out;
}

}  // namespace

std::string base64Encode(const std::string& bytes) {
  // Each started group of 3 bytes takes 4 characters: 4 bytes give 8. The extra one holds the
  // terminating NUL that EVP_EncodeBlock writes, and the resize drops it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64Decode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // EVP_DecodeBlock itself skips white space around the text, so the strict alphabet is enforced
  // here first.
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '/' || c == '=';
    if (!ok) return std::nullopt;
  }
  std::string out(text.size() / 4 * 3 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding bytes as output; drop them.
  std::size_t pad = 0;
  // "QQ==" decodes to 3 counted bytes; two padding characters leave the single byte "A".
  if (!text.empty() && text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

std::optional<std::string> aesEcbEncryptBase64(const std::string& plain, const std::string& key) {
  auto c = aesEcb(plain, key, true);
  if (!c) return std::nullopt;
  return base64Encode(*c);
}

std::optional<std::string> aesEcbDecryptBase64(const std::string& base64, const std::string& key) {
  auto raw = base64Decode(base64);
  // ECB ciphertext is whole 16-byte blocks, and padding makes even an empty plaintext one block
  // long.
  if (!raw || raw->empty() || raw->size() % 16 != 0) return std::nullopt;
  return aesEcb(*raw, key, false);
}

std::string randomBytes(std::size_t n) {
  std::string out(n, '\0');
  // Failure throws, so no caller can mistake the zero-filled buffer for random bytes.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    throw std::runtime_error("no random bytes");
  }
  return out;
}

std::string randomHex(std::size_t bytes) {
  std::string r = randomBytes(bytes);
  return toHex(reinterpret_cast<const unsigned char*>(r.data()), r.size());
}

std::string randomDigits(std::size_t n) {
  std::string out;
  while (out.size() < n) {
    unsigned char b = static_cast<unsigned char>(randomBytes(1)[0]);
    // The bytes 0 to 249 hold each digit 25 times; 250 to 255 are drawn again.
    if (b < 250) out += static_cast<char>('0' + b % 10);  // no modulo bias
  }
  return out;
}

std::string sha256Hex(const std::string& data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  return toHex(md, sizeof md);
}

namespace {
std::string pbkdf2(const std::string& password, const std::string& salt, int iterations) {
  unsigned char out[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), sizeof out, out) != 1) {
    throw std::runtime_error("pbkdf2 failed");
  }
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}
}  // namespace

// A fresh salt each time makes two hashes of the same password differ, so they must be compared
// through verifyPassword.
std::string hashPassword(const std::string& password, int iterations) {
  std::string salt = randomBytes(16);
  std::string h = pbkdf2(password, salt, iterations);
  return "pbkdf2-sha256$" + std::to_string(iterations) + "$" +
         toHex(reinterpret_cast<const unsigned char*>(salt.data()), salt.size()) + "$" +
         toHex(reinterpret_cast<const unsigned char*>(h.data()), h.size());
}

bool verifyPassword(const std::string& password, const std::string& stored) {
  auto p1 = stored.find('$');
  auto p2 = stored.find('$', p1 + 1);
  auto p3 = stored.find('$', p2 + 1);
  // Testing after all three searches is enough: npos + 1 wraps to 0, so a search after a failed
  // one merely starts over, and the failed position is still caught here.
  if (p1 == std::string::npos || p2 == std::string::npos || p3 == std::string::npos) return false;
  if (stored.substr(0, p1) != "pbkdf2-sha256") return false;
  int iterations = 0;
  try {
    iterations = std::stoi(stored.substr(p1 + 1, p2 - p1 - 1));
  } catch (...) {
    return false;
  }
  // Bounds the work that one stored text can demand.
  if (iterations < 1 || iterations > 10000000) return false;
  auto salt = fromHex(stored.substr(p2 + 1, p3 - p2 - 1));
  auto expected = fromHex(stored.substr(p3 + 1));
  // The comparison below reads 32 bytes from both sides, so the stored hash must have exactly that
  // length. CRYPTO_memcmp takes the same time wherever they differ.
  if (!salt || !expected || expected->size() != 32) return false;
  std::string h = pbkdf2(password, *salt, iterations);
  return CRYPTO_memcmp(h.data(), expected->data(), 32) == 0;
}

}  // namespace svc

// Small cryptographic helpers on OpenSSL's libcrypto.
#pragma once

#include <optional>
#include <string>

namespace svc {

std::string base64Encode(const std::string& bytes);
std::optional<std::string> base64Decode(const std::string& text);

// AES-ECB with PKCS#7 padding; the key is the raw bytes of key (16, 24 or 32 of them choose
// AES-128/192/256). The text form is standard Base64, as the web client's password fields are.
std::optional<std::string> aesEcbEncryptBase64(const std::string& plain, const std::string& key);
std::optional<std::string> aesEcbDecryptBase64(const std::string& base64, const std::string& key);

std::string randomBytes(std::size_t n);
std::string randomHex(std::size_t bytes);  // 2 * bytes lower-case hex digits
std::string randomDigits(std::size_t n);
std::string sha256Hex(const std::string& data);

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"
std::string hashPassword(const std::string& password, int iterations = 120000);
bool verifyPassword(const std::string& password, const std::string& stored);

}  // namespace svc

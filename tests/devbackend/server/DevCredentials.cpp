/*
 * Makes and checks the secrets the backend stores. A password record carries its own scheme,
 * iteration count and salt beside the hash, so VerifyPassword splits it, derives again with those
 * values and compares; a record made with another count still verifies. A malformed record gives
 * false, while a failing OpenSSL call throws IoError. Nothing is kept between calls.
 */
#include "tests/devbackend/server/DevCredentials.h"

#include "support/Errors.h"
#include "support/Sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace kitmoor {

namespace {

constexpr std::string_view Scheme = "pbkdf2-sha256";

std::vector<std::uint8_t> RandomBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw IoError("OpenSSL could not make random bytes");
    return bytes;
}

std::array<std::uint8_t, 32> Derive(std::string_view password, const std::vector<std::uint8_t>& salt, int iterations)
{
    std::array<std::uint8_t, 32> out{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), static_cast<int>(out.size()), out.data()) != 1)
        throw IoError("OpenSSL could not hash the password");
    return out;
}

std::optional<std::vector<std::uint8_t>> DecodeHex(std::string_view text)
{
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Both characters must be consumed: for "0g" the parse succeeds with 0 but stops after one
        // character, so only the end check refuses it.
        const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
        if (error != std::errc() || end != text.data() + 2 * i + 2) return std::nullopt;
    }
    return bytes;
}

// The parts between "$" signs.
std::vector<std::string_view> Split(std::string_view text)
{
    // Empty parts are kept, so "a$$b" gives three parts and empty text gives one. The parts are
    // views into the text, which must outlive them.
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('$', start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

} // namespace

std::string DevCredentials::HashPassword(std::string_view password)
{
    const std::vector<std::uint8_t> salt = RandomBytes(16);
    const std::array<std::uint8_t, 32> hash = Derive(password, salt, Iterations);
    return std::string(Scheme) + "$" + std::to_string(Iterations) + "$" + Hex::Encode(salt) + "$" + Hex::Encode(hash);
}

bool DevCredentials::VerifyPassword(std::string_view password, std::string_view record)
{
    const std::vector<std::string_view> parts = Split(record);
    if (parts.size() != 4 || parts[0] != Scheme) return false;
    // The whole part must be a positive int: "600000x" stops early, a count too large for int is
    // an error, and 0 is refused before it reaches Derive.
    int iterations = 0;
    const auto [end, error] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    if (error != std::errc() || end != parts[1].data() + parts[1].size() || iterations < 1) return false;
    const std::optional<std::vector<std::uint8_t>> salt = DecodeHex(parts[2]);
    const std::optional<std::vector<std::uint8_t>> expected = DecodeHex(parts[3]);
    // The comparison below reads as many bytes as Derive returns, so a decoded hash of another
    // length has to be refused first.
    if (!salt || !expected || expected->size() != 32) return false;
    const std::array<std::uint8_t, 32> actual = Derive(password, *salt, iterations);
    return CRYPTO_memcmp(actual.data(), expected->data(), actual.size()) == 0;
}

std::string DevCredentials::NewToken()
{
    return Hex::Encode(RandomBytes(32));
}

std::string DevCredentials::TokenHash(std::string_view token)
{
    return Sha256::Hash(token);
}

} // namespace kitmoor

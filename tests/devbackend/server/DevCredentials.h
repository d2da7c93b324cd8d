#pragma once

#include <string>
#include <string_view>

namespace kitmoor {

// What the development backend keeps of a secret: passwords as a salted slow hash, tokens as
// their SHA-256, so the state folder never holds one in the clear.
struct DevCredentials {
    static constexpr int Iterations = 600000;

    // "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a fresh random salt.
    static std::string HashPassword(std::string_view password);
    // Compares in constant time; a record of another form never matches.
    static bool VerifyPassword(std::string_view password, std::string_view record);
    // 32 random bytes as hexadecimal text.
    static std::string NewToken();
    static std::string TokenHash(std::string_view token);
};

} // namespace kitmoor

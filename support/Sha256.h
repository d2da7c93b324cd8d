#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace kitmoor {

// Lower-case hexadecimal text of bytes, two digits per byte.
struct Hex {
    static std::string Encode(std::span<const std::uint8_t> bytes);
    static std::string Encode(std::string_view bytes);
};

// SHA-256, one-shot or fed in chunks; digests come out as 64 lower-case hexadecimal digits.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::span<const std::uint8_t> bytes);
    void Update(std::string_view bytes);
    // Ends the hash; the object starts over afterwards.
    Digest FinalBytes();
    std::string Final();

    static std::string Hash(std::span<const std::uint8_t> bytes);
    static std::string Hash(std::string_view bytes);

private:
    void Reset();

    ::evp_md_ctx_st* context_;
};

} // namespace kitmoor

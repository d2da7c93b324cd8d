/*
 * Turns bytes into Base64 text and back. The public methods only pick an alphabet and a padding
 * rule, while EncodeWith and DecodeWith do the work for both variants. The text overloads of the
 * encoders view their characters as bytes without copying, and rejected input leaves through
 * Invalid as an InvalidDataError.
 */
#include "support/Base64.h"

#include <array>

#include "support/Errors.h"

namespace kitmoor {

namespace {

constexpr std::string_view StandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view UrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string EncodeWith(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool pad)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, which gives
        // 19, 22, 5 and 46, or "TWFu".
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out.push_back(alphabet[(n >> 18) & 0x3F]);
        out.push_back(alphabet[(n >> 12) & 0x3F]);
        out.push_back(alphabet[(n >> 6) & 0x3F]);
        out.push_back(alphabet[n & 0x3F]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One byte left over gives two characters and two give three, the missing low bits being
        // zero: "M" becomes "TQ==" padded and "TQ" unpadded.
        std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
        out.push_back(alphabet[(n >> 18) & 0x3F]);
        out.push_back(alphabet[(n >> 12) & 0x3F]);
        if (rest == 2) out.push_back(alphabet[(n >> 6) & 0x3F]);
        if (pad) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

std::span<const std::uint8_t> AsBytes(std::string_view s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

[[noreturn]] void Invalid()
{
    throw InvalidDataError("The input is not a valid Base64 text.");
}

std::vector<std::uint8_t> DecodeWith(std::string_view text, std::string_view alphabet, bool padRequired)
{
    std::array<int, 256> values{};
    values.fill(-1);
    for (std::size_t k = 0; k < alphabet.size(); ++k) values[static_cast<unsigned char>(alphabet[k])] = static_cast<int>(k);

    // At most two "=" count as padding; a third stays in the body and fails the alphabet look-up
    // there.
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    if (padding > 0 && text.size() % 4 != 0) Invalid();
    if (padRequired && text.size() % 4 != 0) Invalid();
    const std::string_view body = text.substr(0, text.size() - padding);
    // A lone last character carries 6 bits, too few for a byte.
    if (body.size() % 4 == 1) Invalid();

    std::vector<std::uint8_t> out;
    out.reserve(body.size() / 4 * 3 + 2);
    // n holds the bits not yet written out, at most 6 after each character. "TQ" brings 12 bits:
    // the top 8 become 0x4D and the 4 left over are dropped.
    std::uint32_t n = 0;
    int bits = 0;
    for (const char c : body) {
        const int v = values[static_cast<unsigned char>(c)];
        if (v < 0) Invalid();
        n = (n << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((n >> bits) & 0xFF));
            n &= (1u << bits) - 1;
        }
    }
    return out;
}

} // namespace

std::string Base64::Encode(std::span<const std::uint8_t> bytes)
{
    return EncodeWith(bytes, StandardAlphabet, true);
}

std::string Base64::Encode(std::string_view bytes)
{
    return Encode(AsBytes(bytes));
}

std::string Base64::EncodeUrl(std::span<const std::uint8_t> bytes)
{
    return EncodeWith(bytes, UrlAlphabet, false);
}

std::string Base64::EncodeUrl(std::string_view bytes)
{
    return EncodeUrl(AsBytes(bytes));
}

std::vector<std::uint8_t> Base64::Decode(std::string_view text)
{
    return DecodeWith(text, StandardAlphabet, true);
}

std::vector<std::uint8_t> Base64::DecodeUrl(std::string_view text)
{
    return DecodeWith(text, UrlAlphabet, false);
}

} // namespace kitmoor

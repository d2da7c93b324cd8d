/*
 * Makes, prints and reads 128-bit identifiers. Text shows the bytes in index order, high half
 * first, so TryParse undoes ToString in both forms. Parse turns TryParse's empty result into an
 * exception.
 */
#include "support/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "support/Errors.h"

namespace kitmoor {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

Guid Guid::NewGuid()
{
    Guid guid;
    std::size_t filled = 0;
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from what is already filled.
    while (filled < guid.bytes_.size()) {
        const ssize_t got = getrandom(guid.bytes_.data() + filled, guid.bytes_.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw IoError(std::string("The system's random source failed: ") + std::strerror(errno) + ".");
        }
        filled += static_cast<std::size_t>(got);
    }
    // Sets the version (4) in byte 6 and the variant (top bits 10) in byte 8: 0xFF becomes 0x4F
    // and 0xBF. The other 122 bits stay random.
    guid.bytes_[6] = static_cast<std::uint8_t>((guid.bytes_[6] & 0x0F) | 0x40);
    guid.bytes_[8] = static_cast<std::uint8_t>((guid.bytes_[8] & 0x3F) | 0x80);
    return guid;
}

std::string Guid::ToString(std::string_view format) const
{
    const bool hyphens = format == "D" || format == "d";
    if (!hyphens && format != "N" && format != "n") {
        throw InvalidArgumentError("Unknown GUID format \"" + std::string(format) + "\".");
    }
    static constexpr char Digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) out.push_back('-');
        out.push_back(Digits[bytes_[i] >> 4]);
        out.push_back(Digits[bytes_[i] & 0x0F]);
    }
    return out;
}

std::optional<Guid> Guid::TryParse(std::string_view text)
{
    // The length alone picks the form; both leave exactly 32 digits, so `digit / 2` stays within
    // the 16 bytes.
    const bool hyphens = text.size() == 36;
    if (!hyphens && text.size() != 32) return std::nullopt;
    Guid guid;
    std::size_t digit = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int v = HexValue(text[i]);
        if (v < 0) return std::nullopt;
        // Even digits fill the high half, odd ones the low: "7f" gives 0x70, then 0x7F. The OR
        // needs bytes that start at zero.
        guid.bytes_[digit / 2] = static_cast<std::uint8_t>(guid.bytes_[digit / 2] | (digit % 2 == 0 ? v << 4 : v));
        ++digit;
    }
    return guid;
}

Guid Guid::Parse(std::string_view text)
{
    if (auto guid = TryParse(text)) return *guid;
    throw InvalidDataError("The text is not a valid GUID.");
}

} // namespace kitmoor

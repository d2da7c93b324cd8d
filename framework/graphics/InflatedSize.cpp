#include "framework/graphics/InflatedSize.h"

#include <array>
#include <bit>
#include <cstring>

namespace kitmoor {

namespace {

// Bits in the first look-up of a code; longer codes take the canonical walk.
constexpr int FastBits = 10;
constexpr int MaxCodeLength = 15;

// Deflate's bits, least significant first, read ahead up to 64 at a time.
struct BitReader {
    const std::uint8_t* At;
    const std::uint8_t* End;
    std::uint64_t Buffer = 0;
    int Count = 0;

    [[gnu::always_inline]] void Refill()
    {
        if (End - At >= 8) {
            std::uint64_t word;
            std::memcpy(&word, At, sizeof word);
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
            Buffer |= word << Count;
            At += (63 - Count) >> 3;
            Count |= 56;
            return;
        }
        while (Count <= 56 && At < End) {
            Buffer |= static_cast<std::uint64_t>(*At++) << Count;
            Count += 8;
        }
    }

    [[gnu::always_inline]] bool Has(int bits)
    {
        if (Count < bits) Refill();
        return Count >= bits;
    }

    [[gnu::always_inline]] std::uint32_t Take(int bits)
    {
        const auto value = static_cast<std::uint32_t>(Buffer & ((std::uint64_t{1} << bits) - 1));
        Buffer >>= bits;
        Count -= bits;
        return value;
    }
};

enum class CodeSet : int { CodeLengths, Symbols };

struct Code {
    // For every FastBits-bit pattern that starts with a code that short: its symbol << 4 | its
    // length; 0 otherwise.
    std::array<std::uint16_t, 1 << FastBits> Fast{};
    std::array<std::uint16_t, MaxCodeLength + 1> Counts{};
    std::array<std::uint16_t, 320> Symbols{};

    // False for the lengths zlib's inflate refuses: more codes than the bits allow, or fewer, which
    // only a set of symbols with no code longer than one bit may have; the patterns it leaves out
    // fail when they are met.
    bool Build(const std::uint8_t* lengths, int n, CodeSet set)
    {
        Counts.fill(0);
        for (int s = 0; s < n; ++s) ++Counts[lengths[s]];
        Counts[0] = 0;
        int left = 1;
        int longest = 0;
        for (int length = 1; length <= MaxCodeLength; ++length) {
            left = 2 * left - Counts[length];
            if (left < 0) return false;
            if (Counts[length] != 0) longest = length;
        }
        if (left > 0 && (set == CodeSet::CodeLengths || longest > 1)) return false;
        std::array<std::uint16_t, MaxCodeLength + 2> offsets{};
        for (int length = 1; length <= MaxCodeLength; ++length) offsets[length + 1] = offsets[length] + Counts[length];
        for (int s = 0; s < n; ++s)
            if (lengths[s] != 0) Symbols[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
        Fast.fill(0);
        int code = 0;
        int index = 0;
        for (int length = 1; length <= FastBits; ++length) {
            for (int k = 0; k < Counts[length]; ++k, ++code, ++index) {
                int reversed = 0;
                for (int b = 0; b < length; ++b) reversed |= ((code >> b) & 1) << (length - 1 - b);
                const auto entry = static_cast<std::uint16_t>(Symbols[index] << 4 | length);
                for (int at = reversed; at < (1 << FastBits); at += 1 << length) Fast[at] = entry;
            }
            code <<= 1;
        }
        return true;
    }

    // The next symbol, or -1 when the bits are no code or the data ends inside one.
    [[gnu::always_inline]] int Decode(BitReader& bits) const
    {
        bits.Has(MaxCodeLength);
        std::uint32_t entry = Fast[bits.Buffer & ((1u << FastBits) - 1)];
        if (entry == 0) entry = Long(bits.Buffer, bits.Count);
        const int length = static_cast<int>(entry & 15);
        if (entry == 0 || length > bits.Count) return -1;
        bits.Take(length);
        return static_cast<int>(entry >> 4);
    }

    // A code longer than the first look-up takes, as symbol << 4 | length; 0 when there is none.
    [[gnu::noinline]] std::uint32_t Long(std::uint64_t buffer, int count) const
    {
        int code = 0;
        int first = 0;
        int index = 0;
        for (int length = 1; length <= MaxCodeLength && length <= count; ++length) {
            code |= static_cast<int>((buffer >> (length - 1)) & 1);
            const int codes = Counts[length];
            if (code - codes < first) return static_cast<std::uint32_t>(Symbols[index + (code - first)]) << 4 | length;
            index += codes;
            first = (first + codes) << 1;
            code <<= 1;
        }
        return 0;
    }
};

constexpr std::array<std::uint16_t, 29> LengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> DistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> DistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> LengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Codes {
    Code Literals;
    Code Distances;
};

const Codes& FixedCodes()
{
    static const Codes codes = [] {
        Codes fixed;
        std::array<std::uint8_t, 288> lengths{};
        for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        fixed.Literals.Build(lengths.data(), 288, CodeSet::Symbols);
        // The two codes past the thirty distances make the set whole; they fail when met.
        lengths.fill(5);
        fixed.Distances.Build(lengths.data(), 32, CodeSet::Symbols);
        return fixed;
    }();
    return codes;
}

enum class Step : int { Ended, Broken };

// The code lengths of a dynamic block, into `codes`; Ended when the data runs out first.
std::optional<Step> ReadDynamicCodes(BitReader& bits, Codes& codes)
{
    if (!bits.Has(14)) return Step::Ended;
    const int literals = static_cast<int>(bits.Take(5)) + 257;
    const int distances = static_cast<int>(bits.Take(5)) + 1;
    const int lengthCodes = static_cast<int>(bits.Take(4)) + 4;
    if (literals > 286 || distances > 30) return Step::Broken;
    std::array<std::uint8_t, 19> codeLengths{};
    for (int i = 0; i < lengthCodes; ++i) {
        if (!bits.Has(3)) return Step::Ended;
        codeLengths[LengthOrder[i]] = static_cast<std::uint8_t>(bits.Take(3));
    }
    Code lengthCode;
    if (!lengthCode.Build(codeLengths.data(), 19, CodeSet::CodeLengths)) return Step::Broken;
    std::array<std::uint8_t, 286 + 30> lengths{};
    for (int at = 0; at < literals + distances;) {
        const int symbol = lengthCode.Decode(bits);
        if (symbol < 0) return bits.Has(MaxCodeLength) ? Step::Broken : Step::Ended;
        if (symbol < 16) {
            lengths[at++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        const int extra = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
        if (!bits.Has(extra)) return Step::Ended;
        const int repeat = static_cast<int>(bits.Take(extra)) + (symbol == 18 ? 11 : 3);
        if (symbol == 16 && at == 0) return Step::Broken;
        if (at + repeat > literals + distances) return Step::Broken;
        const std::uint8_t value = symbol == 16 ? lengths[at - 1] : 0;
        for (int k = 0; k < repeat; ++k) lengths[at++] = value;
    }
    if (lengths[256] == 0) return Step::Broken;
    if (!codes.Literals.Build(lengths.data(), literals, CodeSet::Symbols) ||
        !codes.Distances.Build(lengths.data() + literals, distances, CodeSet::Symbols))
        return Step::Broken;
    return std::nullopt;
}

// Deflate's densest: 258 bytes for a length code and a distance code of one bit each.
constexpr std::uint64_t MostBytesPerBit = 129;

// Whether the bytes counted and what the bits left could give at deflate's densest fall short.
[[gnu::always_inline]] inline bool OutOfReach(const BitReader& bits, std::uint64_t total, std::uint64_t enough)
{
    const auto left = static_cast<std::uint64_t>(bits.End - bits.At) * 8 + static_cast<std::uint64_t>(bits.Count);
    return total + left * MostBytesPerBit < enough;
}

// The bytes inflated, counted until `enough` is reached or out of reach; none when unreadable.
std::optional<std::uint64_t> Count(std::span<const std::uint8_t> zlib, std::uint64_t enough)
{
    if (zlib.size() < 2) return 0;
    const unsigned method = zlib[0];
    const unsigned flags = zlib[1];
    if ((method & 0x0F) != 8 || (method >> 4) > 7 || (method << 8 | flags) % 31 != 0 || (flags & 0x20) != 0)
        return std::nullopt;
    BitReader bits{zlib.data() + 2, zlib.data() + zlib.size()};
    std::uint64_t total = 0;
    Codes dynamic;
    for (bool last = false; !last;) {
        if (OutOfReach(bits, total, enough)) return total;
        if (!bits.Has(3)) return total;
        last = bits.Take(1) != 0;
        const std::uint32_t type = bits.Take(2);
        if (type == 0) {
            bits.Take(bits.Count % 8);
            if (!bits.Has(32)) return total;
            const std::uint32_t length = bits.Take(16);
            if ((length ^ bits.Take(16)) != 0xFFFF) return std::nullopt;
            const auto held = static_cast<std::uint32_t>(bits.Count / 8);
            const std::size_t present = held + static_cast<std::size_t>(bits.End - bits.At);
            if (present < length) return total + present;
            if (length <= held) {
                for (std::uint32_t k = 0; k < length; ++k) bits.Take(8);
            } else {
                bits.At += length - held;
                bits.Buffer = 0;
                bits.Count = 0;
            }
            total += length;
        } else if (type == 3) {
            return std::nullopt;
        } else {
            const Codes* codes = &FixedCodes();
            if (type == 2) {
                if (const std::optional<Step> stop = ReadDynamicCodes(bits, dynamic))
                    return *stop == Step::Ended ? std::optional<std::uint64_t>(total) : std::nullopt;
                codes = &dynamic;
            }
            // A copy the compiler can keep in registers: the hot loop's reads never go through memory.
            BitReader local = bits;
            for (;;) {
                if (OutOfReach(local, total, enough)) return total;
                int symbol = codes->Literals.Decode(local);
                if (symbol < 0) return local.Has(MaxCodeLength) ? std::nullopt : std::optional<std::uint64_t>(total);
                if (symbol < 256) {
                    ++total;
                    continue;
                }
                if (symbol == 256) {
                    bits = local;
                    break;
                }
                symbol -= 257;
                if (symbol >= 29) return std::nullopt;
                if (!local.Has(LengthExtra[symbol])) return total;
                const std::uint32_t length = LengthBase[symbol] + local.Take(LengthExtra[symbol]);
                const int distance = codes->Distances.Decode(local);
                if (distance < 0) return local.Has(MaxCodeLength) ? std::nullopt : std::optional<std::uint64_t>(total);
                if (distance >= 30) return std::nullopt;
                if (!local.Has(DistanceExtra[distance])) return total;
                // A copy from before the first byte out is no code an inflater can follow.
                if (DistanceBase[distance] + local.Take(DistanceExtra[distance]) > total) return std::nullopt;
                total += length;
                if (total >= enough) return total;
            }
        }
        if (total >= enough) return total;
    }
    return total;
}

} // namespace

std::optional<bool> InflatedSize::Reaches(std::span<const std::uint8_t> zlib, std::uint64_t bytes)
{
    const std::optional<std::uint64_t> counted = Count(zlib, bytes);
    if (!counted) return std::nullopt;
    return *counted >= bytes;
}

} // namespace kitmoor

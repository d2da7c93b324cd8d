#include "framework/graphics/InflatedSize.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

namespace kitmoor {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Deflated(const Bytes& data, int level, int strategy)
{
    z_stream zip{};
    if (deflateInit2(&zip, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) throw std::runtime_error("deflateInit2");
    Bytes out(deflateBound(&zip, static_cast<uLong>(data.size())));
    zip.next_in = const_cast<Bytef*>(data.data());
    zip.avail_in = static_cast<uInt>(data.size());
    zip.next_out = out.data();
    zip.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zip, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(zip.total_out);
    deflateEnd(&zip);
    return out;
}

// What zlib's inflate makes of the bytes: how it ends, why, and what it gives up to there.
struct Verdict {
    int Result;
    std::string Message;
    Bytes Given;
};

Verdict ZlibVerdict(const Bytes& stream)
{
    z_stream zip{};
    if (inflateInit(&zip) != Z_OK) throw std::runtime_error("inflateInit");
    zip.next_in = const_cast<Bytef*>(stream.data());
    zip.avail_in = static_cast<uInt>(stream.size());
    Bytes given;
    std::uint8_t out[1 << 16];
    int result;
    do {
        zip.next_out = out;
        zip.avail_out = sizeof out;
        result = inflate(&zip, Z_NO_FLUSH);
        given.insert(given.end(), out, zip.next_out);
    } while (result == Z_OK);
    Verdict verdict{result, zip.msg != nullptr ? zip.msg : "", given};
    inflateEnd(&zip);
    return verdict;
}

// Worked out from deflate's rule, one distance apiece and then pairs of codes doubling, rather
// than copied as a table.
int DistanceCodeFirst(int code) { return code < 4 ? code + 1 : ((2 + code % 2) << (code / 2 - 1)) + 1; }
int DistanceCodeExtra(int code) { return code < 4 ? 0 : code / 2 - 1; }

// A byte given as it is, or a copy of three bytes from `Back` bytes back.
struct Piece {
    int Literal = -1;
    int Back = 0;
};

// A dynamic block's code lengths, each set by symbol.
struct BlockCodes {
    std::array<std::uint8_t, 19> CodeLengths{};
    Bytes Literals;
    Bytes Distances;
};

// Each symbol's canonical code; a set with more codes than its bits allow gets codes past them,
// which are never written.
std::vector<std::uint32_t> CanonicalCodes(const Bytes& lengths)
{
    std::array<std::uint32_t, 16> counts{};
    for (const std::uint8_t length : lengths)
        if (length != 0) ++counts[length];
    std::array<std::uint32_t, 16> next{};
    std::uint32_t code = 0;
    for (int length = 1; length < 16; ++length) {
        code = (code + counts[length - 1]) << 1;
        next[length] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size());
    for (std::size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
    return codes;
}

// Writes a zlib stream block by block, keeping what an inflater gives back from it.
class DeflateWriter {
public:
    DeflateWriter()
    {
        Put(0x78, 8);
        Put(0x01, 8);
    }

    void Fixed(const std::vector<Piece>& pieces, bool last)
    {
        Put(last ? 1 : 0, 1);
        Put(1, 2);
        Bytes literals(288);
        for (std::size_t s = 0; s < 288; ++s) literals[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        Pieces(pieces, literals, Bytes(30, 5));
    }

    void DynamicHeader(const BlockCodes& codes, bool last)
    {
        Put(last ? 1 : 0, 1);
        Put(2, 2);
        Put(static_cast<std::uint32_t>(codes.Literals.size() - 257), 5);
        Put(static_cast<std::uint32_t>(codes.Distances.size() - 1), 5);
        Put(19 - 4, 4);
        for (const int symbol : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15})
            Put(codes.CodeLengths[static_cast<std::size_t>(symbol)], 3);
    }

    // Every code length is written as itself, never as a repeat.
    void Dynamic(const BlockCodes& codes, const std::vector<Piece>& pieces, bool last)
    {
        DynamicHeader(codes, last);
        const Bytes lengthLengths(codes.CodeLengths.begin(), codes.CodeLengths.end());
        const std::vector<std::uint32_t> lengthCodes = CanonicalCodes(lengthLengths);
        for (const Bytes* set : {&codes.Literals, &codes.Distances})
            for (const std::uint8_t length : *set) PutCode(lengthCodes[length], lengthLengths[length]);
        Pieces(pieces, codes.Literals, codes.Distances);
    }

    // The bytes so far, as data that ends before its stream does.
    Bytes Cut()
    {
        if (count_ > 0) Put(0, 8 - count_);
        return out_;
    }

    // The stream, ended by the check of what it gives.
    Bytes Finish()
    {
        Cut();
        const uLong check = adler32(adler32(0, nullptr, 0), Given.data(), static_cast<uInt>(Given.size()));
        for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(check >> shift));
        return out_;
    }

    Bytes Given;

private:
    void Put(std::uint32_t value, int bits)
    {
        buffer_ |= static_cast<std::uint64_t>(value) << count_;
        count_ += bits;
        for (; count_ >= 8; count_ -= 8, buffer_ >>= 8) out_.push_back(static_cast<std::uint8_t>(buffer_));
    }

    // Huffman codes go out from their first bit.
    void PutCode(std::uint32_t code, int length)
    {
        std::uint32_t reversed = 0;
        for (int b = 0; b < length; ++b) reversed |= ((code >> b) & 1) << (length - 1 - b);
        Put(reversed, length);
    }

    void Pieces(const std::vector<Piece>& pieces, const Bytes& literals, const Bytes& distances)
    {
        const std::vector<std::uint32_t> literalCodes = CanonicalCodes(literals);
        const std::vector<std::uint32_t> distanceCodes = CanonicalCodes(distances);
        for (const Piece& piece : pieces) {
            if (piece.Literal >= 0) {
                const auto symbol = static_cast<std::size_t>(piece.Literal);
                PutCode(literalCodes[symbol], literals[symbol]);
                Given.push_back(static_cast<std::uint8_t>(piece.Literal));
                continue;
            }
            PutCode(literalCodes[257], literals[257]); // a length of three
            int code = 29;
            while (DistanceCodeFirst(code) > piece.Back) --code;
            PutCode(distanceCodes[static_cast<std::size_t>(code)], distances[static_cast<std::size_t>(code)]);
            Put(static_cast<std::uint32_t>(piece.Back - DistanceCodeFirst(code)), DistanceCodeExtra(code));
            const auto back = static_cast<std::size_t>(piece.Back);
            for (int k = 0; k < 3; ++k) Given.push_back(back <= Given.size() ? Given[Given.size() - back] : 0);
        }
        PutCode(literalCodes[256], literals[256]);
    }

    Bytes out_;
    std::uint64_t buffer_ = 0;
    int count_ = 0;
};

// A crafted stream is what zlib makes of it, and the count agrees: taken, it reaches what it gives
// and no further; refused for `refusal`, it is left to the inflater.
void ExpectCountedAsZlibInflates(const Bytes& stream, const Bytes& given, const char* refusal)
{
    const Verdict zlib = ZlibVerdict(stream);
    if (refusal == nullptr) {
        ASSERT_EQ(zlib.Result, Z_STREAM_END) << zlib.Message;
        ASSERT_EQ(zlib.Given, given);
        EXPECT_EQ(InflatedSize::Reaches(stream, given.size()), true);
        EXPECT_EQ(InflatedSize::Reaches(stream, given.size() + 1), false);
    } else {
        ASSERT_EQ(zlib.Result, Z_DATA_ERROR);
        ASSERT_EQ(zlib.Message, refusal);
        EXPECT_EQ(InflatedSize::Reaches(stream, given.size()), std::nullopt);
    }
}

// Zeros, noise, text-like runs and their mixtures: every kind of block and code zlib writes.
Bytes Sample(int kind, std::size_t size)
{
    Bytes data(size);
    std::uint32_t random = 7 + static_cast<std::uint32_t>(kind);
    for (std::size_t i = 0; i < size; ++i) {
        random = random * 1664525u + 1013904223u;
        switch (kind) {
        case 0: data[i] = 0; break;
        case 1: data[i] = static_cast<std::uint8_t>(random >> 24); break;
        case 2: data[i] = static_cast<std::uint8_t>("the quick brown fox "[(i + (random >> 30)) % 20]); break;
        default: data[i] = (i / 4096) % 2 == 0 ? static_cast<std::uint8_t>(random >> 29) : static_cast<std::uint8_t>(random >> 24); break;
        }
    }
    return data;
}

TEST(InflatedSize, ReachesExactlyWhatZlibInflatesForEveryLevelAndStrategy)
{
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const int kind : {0, 1, 2, 3})
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{70'000}, std::size_t{300'001}})
            for (const int level : {0, 1, 6, 9})
                for (const int strategy : strategies) {
                    SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(size) + " " + std::to_string(level) + " " +
                                 std::to_string(strategy));
                    const Bytes stream = Deflated(Sample(kind, size), level, strategy);
                    EXPECT_EQ(InflatedSize::Reaches(stream, size), true);
                    EXPECT_EQ(InflatedSize::Reaches(stream, size + 1), false);
                }
}

TEST(InflatedSize, AStreamCutShortReachesWhatItsBytesHold)
{
    for (const int kind : {0, 2, 3})
        for (const int level : {0, 6}) {
            const Bytes stream = Deflated(Sample(kind, 200'000), level, Z_DEFAULT_STRATEGY);
            for (const std::size_t keep : {std::size_t{0}, std::size_t{2}, std::size_t{3}, std::size_t{7}, stream.size() / 3,
                                           stream.size() / 2 + 1, stream.size() - 5}) {
                SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(level) + " " + std::to_string(keep));
                const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(keep));
                // Never short of what an inflater gets from the same bytes; short of one more copy.
                const std::uint64_t inflated = ZlibVerdict(cut).Given.size();
                EXPECT_EQ(InflatedSize::Reaches(cut, inflated), true);
                EXPECT_EQ(InflatedSize::Reaches(cut, inflated + 259), false);
            }
        }
}

TEST(InflatedSize, WhatIsNoZlibStreamIsLeftToTheInflater)
{
    Bytes stream = Deflated(Sample(2, 1000), 6, Z_DEFAULT_STRATEGY);
    Bytes header = stream;
    header[1] ^= 1; // the header's check fails
    EXPECT_EQ(InflatedSize::Reaches(header, 1), std::nullopt);
    Bytes dictionary = {0x78, 0xBB, 0, 0, 0, 1, 3, 0};
    EXPECT_EQ(InflatedSize::Reaches(dictionary, 1), std::nullopt);
    Bytes stored = Deflated(Sample(2, 1000), 0, Z_DEFAULT_STRATEGY);
    stored[5] ^= 1; // a stored block whose length and its complement disagree
    EXPECT_EQ(InflatedSize::Reaches(stored, 1), std::nullopt);
    Bytes reserved = {0x78, 0x9C, 0x07}; // a block of the reserved type
    EXPECT_EQ(InflatedSize::Reaches(reserved, 1), std::nullopt);
    Bytes tooFarBack = {0x28, 0x53, 0x03, 0xCB, 0, 0, 0, 1}; // its first code copies from before the start
    EXPECT_EQ(InflatedSize::Reaches(tooFarBack, 1), std::nullopt);
    // "a" then a copy of three: from one byte back it gives "aaaa", from two it reaches before the start.
    const Bytes oneBack = {0x78, 0x01, 0x4B, 0x04, 0x02, 0x00};
    EXPECT_EQ(InflatedSize::Reaches(oneBack, 4), true);
    const Bytes twoBack = {0x78, 0x01, 0x4B, 0x04, 0x42, 0x00};
    EXPECT_EQ(InflatedSize::Reaches(twoBack, 4), std::nullopt);
}

TEST(InflatedSize, ACodeSetZlibRefusesIsLeftToTheInflater)
{
    struct Row {
        const char* Name;
        void (*Change)(BlockCodes& codes, std::vector<Piece>& pieces);
        const char* Refusal; // zlib's reason, none where it takes the block
        bool EndsAfterCodeLengthCode = false;
    };
    const Row rows[] = {
        {"every set whole", [](BlockCodes&, std::vector<Piece>&) {}, nullptr},
        {"code lengths leave a pattern out", [](BlockCodes& codes, std::vector<Piece>&) { codes.CodeLengths[14] = 0; },
         "invalid code lengths set"},
        // A set of symbols may hold just one one-bit code, a code-length code may not: zlib refuses
        // it before reading a length, so even data that ends there is refused.
        {"code lengths of one one-bit code",
         [](BlockCodes& codes, std::vector<Piece>&) {
             codes.CodeLengths.fill(0);
             codes.CodeLengths[0] = 1;
         },
         "invalid code lengths set", true},
        {"code lengths give a code too many", [](BlockCodes& codes, std::vector<Piece>&) { codes.CodeLengths[16] = 7; },
         "invalid code lengths set"},
        {"literal/lengths leave a pattern out", [](BlockCodes& codes, std::vector<Piece>&) { codes.Literals[0] = 0; },
         "invalid literal/lengths set"},
        {"literal/lengths give a code too many", [](BlockCodes& codes, std::vector<Piece>&) { codes.Literals[1] = 15; },
         "invalid literal/lengths set"},
        {"literal/lengths of one one-bit code",
         [](BlockCodes& codes, std::vector<Piece>& pieces) {
             codes.Literals.assign(257, 0);
             codes.Literals[256] = 1;
             pieces.clear();
         },
         nullptr},
        {"distances leave a pattern out", [](BlockCodes& codes, std::vector<Piece>&) { codes.Distances = {2, 1}; },
         "invalid distances set"},
        {"distances give a code too many", [](BlockCodes& codes, std::vector<Piece>&) { codes.Distances = {1, 1, 15}; },
         "invalid distances set"},
        {"distances of one one-bit code", [](BlockCodes& codes, std::vector<Piece>&) { codes.Distances = {0, 1}; },
         nullptr},
        {"no distance codes",
         [](BlockCodes& codes, std::vector<Piece>& pieces) {
             codes.Distances = {0};
             pieces.pop_back();
         },
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // "ab", a copy from two back, then a fixed block's "!", written in the row's own codes: a
        // reader that took the broken set would give them all. A set's code too many is longer than
        // the first look-up, or lands on the code-length code's one-bit code, which no length takes.
        BlockCodes codes;
        for (const int symbol : {1, 2, 3, 15}) codes.CodeLengths[static_cast<std::size_t>(symbol)] = 4;
        codes.CodeLengths[14] = 1;
        codes.CodeLengths[0] = 2;
        codes.Literals.assign(258, 0);
        codes.Literals['a'] = codes.Literals['b'] = codes.Literals[256] = 2;
        codes.Literals[0] = codes.Literals[257] = 3;
        codes.Distances = {1, 1};
        std::vector<Piece> pieces = {{'a'}, {'b'}, {-1, 2}};
        row.Change(codes, pieces);
        DeflateWriter writer;
        Bytes stream;
        if (row.EndsAfterCodeLengthCode) {
            writer.DynamicHeader(codes, true);
            stream = writer.Cut();
        } else {
            writer.Dynamic(codes, pieces, false);
            writer.Fixed({{'!'}}, true);
            stream = writer.Finish();
        }
        ExpectCountedAsZlibInflates(stream, writer.Given, row.Refusal);
    }
}

TEST(InflatedSize, ACopyOfEveryDistanceCodeReachesTheFirstByteOutAndNoFurther)
{
    for (int code = 0; code < 30; ++code) {
        const int first = DistanceCodeFirst(code);
        for (const int back : {first, first + 1}) {
            SCOPED_TRACE(std::to_string(code) + " " + std::to_string(back));
            std::vector<Piece> pieces;
            for (int k = 0; k < first; ++k) pieces.push_back({k * 37 % 256});
            pieces.push_back({-1, back});
            DeflateWriter writer;
            writer.Fixed(pieces, true);
            ExpectCountedAsZlibInflates(writer.Finish(), writer.Given,
                                        back == first ? nullptr : "invalid distance too far back");
        }
    }
}

} // namespace
} // namespace kitmoor

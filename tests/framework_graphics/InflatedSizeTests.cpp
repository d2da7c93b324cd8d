#include "framework/graphics/InflatedSize.h"

#include <gtest/gtest.h>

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

// What zlib itself gives from the bytes, up to where they end or stop making sense.
std::uint64_t ZlibInflates(const Bytes& stream)
{
    z_stream zip{};
    if (inflateInit(&zip) != Z_OK) throw std::runtime_error("inflateInit");
    zip.next_in = const_cast<Bytef*>(stream.data());
    zip.avail_in = static_cast<uInt>(stream.size());
    std::uint8_t out[1 << 16];
    int result;
    do {
        zip.next_out = out;
        zip.avail_out = sizeof out;
        result = inflate(&zip, Z_NO_FLUSH);
    } while (result == Z_OK && zip.avail_out == 0);
    const std::uint64_t total = zip.total_out;
    inflateEnd(&zip);
    return total;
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
                const std::uint64_t inflated = ZlibInflates(cut);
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

} // namespace
} // namespace kitmoor

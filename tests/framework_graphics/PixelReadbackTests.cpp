/*
 * Sends render targets through a read-back ring and compares the bytes that come out with a direct
 * GetData of the same target. A frame goes in with Start and comes out with Take, oldest first,
 * while Pending, Full and Ready describe what is waiting. The tests fill the ring, wrap it and
 * hand it wrong sizes, and expect a refused call to leave the queue as it was.
 */
#include "tests/fixtures/GraphicsTest.h"

#include "framework/graphics/PixelReadback.h"
#include "framework/graphics/RenderTarget2D.h"
#include "support/Errors.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kitmoor::testing {
namespace {

constexpr int Width = 24;
constexpr int Height = 16;

// A pattern that differs on every row and between targets, so a flipped or stale read-back shows.
std::vector<std::uint8_t> Pattern(int seed)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Width) * Height * 4);
    const std::size_t row = static_cast<std::size_t>(Width) * 4;
    // A row is 24 × 4 = 96 bytes. One row down adds 13 and one seed up adds 71, both modulo 256,
    // so seeds 0 to 4 start at 0, 71, 142, 213 and 28 and no two targets hold the same bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i / row * 13 + i % row + static_cast<std::size_t>(seed) * 71);
    return bytes;
}

using PixelReadbackTest = GraphicsTest;

TEST_F(PixelReadbackTest, ReadBacksComeOutInTheOrderStartedAsGetDataGivesThem)
{
    PixelReadback readback(Device(), Width, Height, 3);
    EXPECT_EQ(readback.FrameBytes(), static_cast<std::size_t>(Width) * Height * 4);
    std::vector<std::unique_ptr<RenderTarget2D>> targets;
    for (int i = 0; i < 5; ++i) {
        targets.push_back(std::make_unique<RenderTarget2D>(Device(), Width, Height));
        targets.back()->SetData(Pattern(i));
    }
    std::vector<std::uint8_t> bytes(readback.FrameBytes());
    std::vector<std::uint8_t> expected(readback.FrameBytes());
    // Three in flight, then one taken and two more started, so the ring wraps.
    for (int i = 0; i < 3; ++i) readback.Start(*targets[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(readback.Full());
    // The refused Start must leave no entry behind, or the order checked below would hold an extra
    // target.
    EXPECT_THROW(readback.Start(*targets[3]), InvalidOperationError);
    std::vector<int> order;
    int next = 3;
    // Pending runs 3, 2, 3, 2, 3, 2, 1, 0: the first two takes free a slot for targets 3 and 4,
    // and the rest drain the ring.
    while (readback.Pending() > 0) {
        readback.Take(bytes);
        bool matched = false;
        for (int i = 0; i < 5; ++i) {
            targets[static_cast<std::size_t>(i)]->GetData(expected);
            if (bytes == expected) {
                order.push_back(i);
                matched = true;
            }
        }
        EXPECT_TRUE(matched);
        if (next < 5) readback.Start(*targets[static_cast<std::size_t>(next++)]);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(readback.Ready());
    EXPECT_THROW(readback.Take(bytes), InvalidOperationError);
}

TEST_F(PixelReadbackTest, AMultisampledTargetIsResolvedFirstAndSizesMustMatch)
{
    PixelReadback readback(Device(), Width, Height, 1);
    RenderTarget2D target(Device(), Width, Height, false, SurfaceFormat::Color, DepthFormat::Depth24, 4);
    Device().SetRenderTarget(&target);
    // One colour covers every sample, so resolving cannot change it and exact comparison is
    // possible.
    Device().Clear(Color(40, 90, 160, 255));
    Device().SetRenderTarget(nullptr);
    readback.Start(target);
    EXPECT_TRUE(readback.Ready(true));
    std::vector<std::uint8_t> bytes(readback.FrameBytes());
    readback.Take(bytes);
    std::vector<std::uint8_t> expected(readback.FrameBytes());
    target.GetData(expected);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes[0], 40);
    EXPECT_EQ(bytes[2], 160);

    RenderTarget2D other(Device(), Width + 1, Height);
    EXPECT_THROW(readback.Start(other), InvalidArgumentError);
    std::vector<std::uint8_t> shorter(readback.FrameBytes() - 4);
    // The earlier Take freed the only slot, so this Start is accepted. The buffer is one pixel
    // short, and the refused Take must keep the read-back waiting.
    readback.Start(target);
    EXPECT_THROW(readback.Take(shorter), InvalidArgumentError);
    EXPECT_EQ(readback.Pending(), 1);
    EXPECT_THROW(PixelReadback(Device(), 0, Height, 1), InvalidArgumentError);
    EXPECT_THROW(PixelReadback(Device(), Width, Height, 0), InvalidArgumentError);
}

} // namespace
} // namespace kitmoor::testing

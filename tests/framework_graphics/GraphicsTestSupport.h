/*
 * Gives graphics tests a tolerant colour comparison and a fixture that owns a game and its device
 * manager. SetUp builds both and applies the back buffer settings, after which a test draws
 * through Device() and DrawTriangles and picks pixels out of a read-back frame with At. When SetUp
 * meets an IoError the test is skipped instead of failing.
 */
#pragma once

#include "framework/game/Game.h"
#include "framework/graphics/BasicEffect.h"
#include "framework/game/GraphicsDeviceManager.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/RenderTarget2D.h"
#include "framework/math/Color.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <vector>

namespace kitmoor::testing {

inline void PrintTo(const Color& c, std::ostream* os)
{
    *os << "(" << int(c.R) << ", " << int(c.G) << ", " << int(c.B) << ", " << int(c.A) << ")";
}

// Each channel within tolerance of the expected one.
inline ::testing::AssertionResult Near(Color actual, Color expected, int tolerance)
{
    // The bound is inclusive: with tolerance 2, 100 against 102 passes and 100 against 103 fails.
    const auto off = [tolerance](int a, int b) { return std::abs(a - b) > tolerance; };
    if (off(actual.R, expected.R) || off(actual.G, expected.G) || off(actual.B, expected.B) ||
        off(actual.A, expected.A)) {
        return ::testing::AssertionFailure()
               << "(" << int(actual.R) << ", " << int(actual.G) << ", " << int(actual.B) << ", " << int(actual.A)
               << ") is not within " << tolerance << " of (" << int(expected.R) << ", " << int(expected.G) << ", "
               << int(expected.B) << ", " << int(expected.A) << ")";
    }
    return ::testing::AssertionSuccess();
}

// A hidden game window with its device, for tests that draw and read back real frames.
class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            game_ = std::make_unique<Game>();
            manager_ = std::make_unique<GraphicsDeviceManager>(*game_);
            // Size and sync are set before ApplyChanges, which is the call that puts them into
            // effect.
            manager_->PreferredBackBufferWidth = BackBufferSize().X;
            manager_->PreferredBackBufferHeight = BackBufferSize().Y;
            manager_->SynchronizeWithVerticalRetrace = false;
            manager_->ApplyChanges();
        } catch (const IoError& error) {
            // The manager was built on *game_, so it goes first, here and in TearDown. TearDown
            // still runs after a skip, and resetting an empty pointer does nothing.
            manager_.reset();
            game_.reset();
            GTEST_SKIP() << "No display or OpenGL 3.3 context to draw with: " << error.what();
        }
    }

    void TearDown() override
    {
        manager_.reset();
        game_.reset();
    }

    // The window's client size when the device is made.
    virtual Point BackBufferSize() const { return {160, 120}; }
    // Valid from a successful SetUp until TearDown, since it dereferences manager_.
    GraphicsDevice& Device() { return *manager_->GraphicsDevice(); }

    // Every pass of the effect draws the triangle list.
    template <class T>
    void DrawTriangles(BasicEffect& effect, const std::vector<T>& vertices)
    {
        for (auto& pass : effect.CurrentTechnique().Passes) {
            pass.Apply();
            // Integer division drops an incomplete triangle: 7 vertices draw 2.
            Device().DrawUserPrimitives(PrimitiveType::TriangleList, vertices.data(), 0,
                                        static_cast<int>(vertices.size() / 3));
        }
    }

    static Color At(const std::vector<Color>& pixels, int width, int x, int y)
    {
        // Rows follow one another without padding: at width 160, pixel (5, 2) is element 325. The
        // index is not range-checked.
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }

    std::unique_ptr<Game> game_;
    std::unique_ptr<GraphicsDeviceManager> manager_;
};

} // namespace kitmoor::testing

#pragma once

#include "core/PhysicsObstacle.h"
#include "core/PhysicsWorld.h"
#include "framework/math/BoundingBox.h"
#include "tests/fixtures/JsonBuilders.h"
#include "tests/fixtures/Obstacles.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor::testing {

// A world of unit cells drawn as text, row 0 first: '#' is a wall box covering exactly that cell.
// With cell size 1 and a clearance below 0.5, a wall blocks its own cell and no other.
inline PhysicsWorld Maze(const std::vector<std::string>& rows)
{
    const float width = static_cast<float>(rows.front().size());
    const float depth = static_cast<float>(rows.size());
    std::vector<PhysicsObstacle> walls;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c] != '#') continue;
            const float x = -width / 2.0f + static_cast<float>(c);
            const float z = -depth / 2.0f + static_cast<float>(r);
            walls.push_back(Box(x, z, x + 1.0f, z + 1.0f));
        }
    }
    return PhysicsWorld(width, depth, 0.0f, std::move(walls), {}, {});
}

} // namespace kitmoor::testing

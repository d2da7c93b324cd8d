#pragma once

#include "core/PhysicsObstacle.h"
#include "core/PhysicsWorld.h"
#include "framework/math/BoundingBox.h"
#include "support/Files.h"
#include "support/JsonNode.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/Obstacles.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor::testing {

inline void WriteJson(const std::filesystem::path& path, const JsonNode& node)
{
    Files::WriteAllText(path, JsonWriter::Indented(&node));
}

// A box obstacle object as the map documents write it.
inline JsonPtr BoxJson(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
{
    JsonPtr box = JsonNode::Object();
    box->Set("shape", "box");
    box->Set("minX", minX);
    box->Set("minY", minY);
    box->Set("minZ", minZ);
    box->Set("maxX", maxX);
    box->Set("maxY", maxY);
    box->Set("maxZ", maxZ);
    return box;
}

// A map physics document: a square arena with the given obstacles and no ramps or trampolines.
inline JsonPtr MapJson(const std::string& id, const std::string& revision, float size, std::vector<JsonPtr> obstacles)
{
    JsonPtr map = JsonNode::Object();
    map->Set("id", id);
    map->Set("physicsRevision", revision);
    map->Set("width", size);
    map->Set("depth", size);
    map->Set("groundHeight", 0.0f);
    JsonPtr list = JsonNode::Array();
    for (JsonPtr& obstacle : obstacles) list->Push(std::move(obstacle));
    map->Set("obstacles", std::move(list));
    map->Set("ramps", JsonNode::Array());
    map->Set("trampolines", JsonNode::Array());
    return map;
}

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

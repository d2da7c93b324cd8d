#pragma once

#include "framework/math/Vector3.h"
#include "tests/fixtures/CatalogMeshWriter.h"

#include <string>
#include <vector>

namespace kitmoor::testing {

inline CatalogMeshWriter::Vertex Vertex(Vector3 position)
{
    CatalogMeshWriter::Vertex vertex;
    vertex.Position = position;
    return vertex;
}

// An axis-aligned box as twelve triangles (36 vertices) from its lowest to its highest corner.
inline CatalogMeshWriter::Part BoxMesh(Vector3 low, Vector3 high, std::string texture = {})
{
    const Vector3 corners[8] = {{low.X, low.Y, low.Z},  {high.X, low.Y, low.Z},  {high.X, high.Y, low.Z},
                                {low.X, high.Y, low.Z}, {low.X, low.Y, high.Z},  {high.X, low.Y, high.Z},
                                {high.X, high.Y, high.Z}, {low.X, high.Y, high.Z}};
    constexpr int Faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    CatalogMeshWriter::Part part;
    part.Texture = std::move(texture);
    for (const auto& face : Faces)
        for (int corner : {0, 1, 2, 0, 2, 3}) part.Vertices.push_back(Vertex(corners[face[corner]]));
    return part;
}

// A part of the given points, three to a triangle as they come.
inline CatalogMeshWriter::Part PointsMesh(const std::vector<Vector3>& points)
{
    CatalogMeshWriter::Part part;
    for (const Vector3& point : points) part.Vertices.push_back(Vertex(point));
    return part;
}

} // namespace kitmoor::testing

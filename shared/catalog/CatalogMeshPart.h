#pragma once

#include "framework/math/Vector3.h"
#include "shared/catalog/CatalogVertex.h"

#include <memory>
#include <string>
#include <vector>

namespace kitmoor {

// A triangle list: every three vertices form one triangle. Shared, so parts copy cheaply and
// compare by identity.
using CatalogVertexArray = std::shared_ptr<const std::vector<CatalogVertex>>;

// One part of a catalog mesh: its texture, material values and unindexed triangles.
struct CatalogMeshPart {
    // A file name resolved by the caller; empty for an untextured part.
    std::string Texture;
    Vector3 Diffuse;
    float Alpha = 1.0f;
    float Roughness = 0.0f;
    float Metalness = 0.0f;
    // Drawn with lighting.
    bool Lit = false;
    CatalogVertexArray Vertices;

    CatalogMeshPart() = default;
    CatalogMeshPart(std::string texture, Vector3 diffuse, float alpha, float roughness, float metalness, bool lit,
                    CatalogVertexArray vertices);
    CatalogMeshPart(std::string texture, Vector3 diffuse, float alpha, float roughness, float metalness, bool lit,
                    std::vector<CatalogVertex> vertices);

    std::string ToString() const;
    // The vertices compare by identity, not by content.
    bool operator==(const CatalogMeshPart& other) const;
};

} // namespace kitmoor

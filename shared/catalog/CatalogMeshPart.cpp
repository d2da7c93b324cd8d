/*
 * Builds, prints and compares mesh parts whose vertices sit in a shared, constant array.
 */
#include "shared/catalog/CatalogMeshPart.h"

#include "shared/catalog/RecordValues.h"

#include <utility>

namespace kitmoor {

CatalogMeshPart::CatalogMeshPart(std::string texture, Vector3 diffuse, float alpha, float roughness, float metalness,
                                 bool lit, CatalogVertexArray vertices)
    : Texture(std::move(texture)), Diffuse(diffuse), Alpha(alpha), Roughness(roughness), Metalness(metalness),
      Lit(lit), Vertices(std::move(vertices))
{
}

// Moves the vertices into a new shared array and hands over to the other constructor. Each call
// makes its own array, so reading the same file twice gives parts that are not equal.
CatalogMeshPart::CatalogMeshPart(std::string texture, Vector3 diffuse, float alpha, float roughness, float metalness,
                                 bool lit, std::vector<CatalogVertex> vertices)
    : CatalogMeshPart(std::move(texture), diffuse, alpha, roughness, metalness, lit,
                      std::make_shared<const std::vector<CatalogVertex>>(std::move(vertices)))
{
}

std::string CatalogMeshPart::ToString() const
{
    // The array shows as a fixed marker, or as nothing when the pointer is null, which keeps the
    // text short however many triangles the part has.
    return "CatalogMeshPart { Texture = " + Texture + ", Diffuse = " + RecordValues::Text(Diffuse) +
           ", Alpha = " + RecordValues::Text(Alpha) + ", Roughness = " + RecordValues::Text(Roughness) +
           ", Metalness = " + RecordValues::Text(Metalness) + ", Lit = " + RecordValues::Text(Lit) +
           ", Vertices = " + (Vertices ? "CatalogVertex[]" : "") + " }";
}

bool CatalogMeshPart::operator==(const CatalogMeshPart& other) const
{
    // The last test compares two pointers, so its cost does not grow with the vertex count.
    return Texture == other.Texture && Diffuse == other.Diffuse && RecordValues::Same(Alpha, other.Alpha) &&
           RecordValues::Same(Roughness, other.Roughness) && RecordValues::Same(Metalness, other.Metalness) &&
           Lit == other.Lit && Vertices == other.Vertices;
}

} // namespace kitmoor

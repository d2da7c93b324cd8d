/*
 * Writes a map chunk as one line of text for reading, with flags as True or False and the hash in
 * the letter case it was given.
 */
#include "shared/render/MapChunk.h"

namespace kitmoor {

std::string MapChunk::ToString() const
{
    return "MapChunk { File = " + File + ", Texture = " + std::to_string(Texture) + ", Side = " +
           std::to_string(Side) + ", Lit = " + (Lit ? "True" : "False") + ", Bounds = {Min:" + Bounds.Min.ToString() +
           " Max:" + Bounds.Max.ToString() + "}, Triangles = " + std::to_string(Triangles) +
           ", VertexCount = " + std::to_string(VertexCount) + ", Hash = " + Hash + " }";
}

} // namespace kitmoor

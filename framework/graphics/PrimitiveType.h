/*
 * Enumerations naming primitive topology, buffer usage and an index width of sixteen bits.
 */
#pragma once

namespace kitmoor {

enum class PrimitiveType { TriangleList, TriangleStrip, LineList, LineStrip, PointList };

enum class BufferUsage { None, WriteOnly };

enum class IndexElementSize { SixteenBits };

} // namespace kitmoor

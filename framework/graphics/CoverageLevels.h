#pragma once

#include "framework/graphics/ImageCodec.h"

#include <vector>

namespace kitmoor {

// The reduced levels of a face of coverage (a font atlas, one byte a pixel), from a quarter of its size
// down to one texel, that keep strokes thinner than a texel. Level n has max(1, side >> n) texels a side.
// Each texel averages the face over its own share, x * side / levelSide up to (x + 1) * side / levelSide,
// widened on every side by a margin of (2^n + 7) / 8 face pixels (an eighth of a texel, at least one);
// face pixels beyond the edge count as clear, the whole window counting. Then each texel is raised by
// min(1 / strongest, gain) where the strongest is the highest average among it and its eight
// neighbours inside the level (no lift when that is 0), the gain being 1.5 at level 2 and 3 below:
// a thin stroke comes back to full while thick strokes and their edges stay as averaged. A texel holds
// 255 × the clamped result, truncated.
struct CoverageLevels {
    static constexpr int FirstLevel = 2;

    static std::vector<ImageCodec::GreyImage> Reduce(const ImageCodec::GreyImage& face);

    // The levels one under the other, left-aligned, as one image to store.
    static ImageCodec::GreyImage Stack(const std::vector<ImageCodec::GreyImage>& levels);
    // The stored levels of a face of the given size; a stack of another size is an InvalidDataError.
    static std::vector<ImageCodec::GreyImage> Unstack(const ImageCodec::GreyImage& stack, int faceWidth,
                                                      int faceHeight);
};

} // namespace kitmoor

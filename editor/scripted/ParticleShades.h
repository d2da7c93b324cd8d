#pragma once

#include "framework/math/Color.h"
#include "framework/math/Rectangle.h"

#include <span>
#include <string>
#include <string_view>

namespace kitmoor {

// What the particle volume check reads of its image: how many tones a particle shows in its cell.
struct ParticleShades {
    // Particle pixels are warm (red above 80, blue below 60), the background is not.
    static bool Particle(Color pixel) { return pixel.R > 80 && pixel.B < 60; }

    // The distinct red values among the particle pixels of the cell of an image of the given width,
    // rows top first; 0 when the cell has none.
    static int Count(std::span<const Color> pixels, int width, Rectangle cell)
    {
        bool seen[256] = {};
        int count = 0;
        for (int y = cell.Y; y < cell.Y + cell.Height; ++y) {
            for (int x = cell.X; x < cell.X + cell.Width; ++x) {
                const Color pixel = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                           static_cast<std::size_t>(x)];
                if (!Particle(pixel) || seen[pixel.R]) continue;
                seen[pixel.R] = true;
                ++count;
            }
        }
        return count;
    }

    // "PARTICLE_GPU: shape=Cube, flat=1, shaded=2"
    static std::string Failure(std::string_view shape, int flat, int shaded)
    {
        return "PARTICLE_GPU: shape=" + std::string(shape) + ", flat=" + std::to_string(flat) +
               ", shaded=" + std::to_string(shaded);
    }
};

} // namespace kitmoor

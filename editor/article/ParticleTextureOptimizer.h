#pragma once

#include "editor/vehicle/ImportedBody.h"
#include "framework/math/Point.h"
#include "support/ImageHeaders.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kitmoor {

class GraphicsDevice;

// Shrinks the embedded textures of an imported body on the GPU until each fits a particle model:
// at most the chosen side and 2 MiB of PNG. Game thread only (it draws with the window's device).
struct ParticleTextureOptimizer {
    static constexpr std::size_t MinSourceBytes = 24;
    static constexpr std::size_t MaxSourceBytes = 33'554'432;
    static constexpr std::uint32_t MaxSourceSide = 8192;
    static constexpr std::size_t MaxEncodedBytes = 2'097'152;
    static constexpr std::string_view SourceBytesMessage = "Textura fuente inválida o mayor de 32 MiB.";
    static constexpr std::string_view SourceSideMessage = "La optimización admite PNG/JPG de hasta 8192 × 8192.";
    static constexpr std::string_view MismatchMessage = "Las dimensiones de la textura no coinciden con su cabecera.";
    static constexpr std::string_view TooHeavyMessage = "No se pudo reducir la textura a 2 MiB.";

    // The size in the header of a ".png" or ".jpg" texture, nothing decoded; InvalidDataError
    // for a source outside the byte or side limits or a header that cannot be read.
    static ImageSize Dimensions(std::span<const std::uint8_t> bytes, std::string_view name);
    // A copy of the body whose textures fit the limit (512 or 1024, else InvalidArgumentError):
    // fitting ones keep their bytes and name, the others become PNGs named by their content and
    // every part follows the new name.
    static ImportedBody Prepare(GraphicsDevice& device, const ImportedBody& body, int limit);
    // The picture as a PNG of at most limit a side and 2 MiB. Every device state it touches is
    // put back, also when it fails.
    static std::vector<std::uint8_t> Resize(GraphicsDevice& device, std::span<const std::uint8_t> bytes, int width,
                                            int height, int limit);

    // The size the limit asks for: scaled down to fit, rounded half to even, never below 1.
    static Point TargetSize(int width, int height, int limit);
    // The sizes drawn to get from size down to target, each pass at most halving a side.
    static std::vector<Point> PassSizes(Point size, Point target);
    // Premultiplied read-back pixels to straight alpha; fully transparent ones are left alone.
    static void StraightenAlpha(std::span<std::uint8_t> rgba);
};

} // namespace kitmoor

#pragma once

#include "framework/graphics/RenderTarget2D.h"
#include "framework/math/Color.h"
#include "framework/math/Matrix.h"

#include <functional>
#include <memory>

namespace kitmoor {

class GraphicsDevice;
class PrimitiveRenderer;

// The one picture of every engine: engines have no mesh, so lists and the studio show a V engine
// made of boxes and cylinders instead.
struct EngineThumbnail {
    static constexpr int Width = 600;
    static constexpr int Height = 408;
    static constexpr int MostSamples = 4;
    static constexpr Color ClearColor{23, 23, 41};
    static constexpr float ViewWidth = 3.3f;

    static Matrix View();
    // The view keeps its width; the aspect changes only its height.
    static Matrix Projection(float aspect);
    // Into whatever target is current; neither clears nor changes it.
    static void Draw(PrimitiveRenderer& primitives, float aspect);

    using Drawing = std::function<void(float aspect)>;
    // Renders the picture into a new target, putting the device's targets and viewport back, also
    // when drawing fails (the target is then released and the error goes on). The drawing is the
    // picture unless the caller hands another.
    static std::unique_ptr<RenderTarget2D> Create(GraphicsDevice& device, PrimitiveRenderer& primitives,
                                                  const Drawing& drawing = {});
};

} // namespace kitmoor

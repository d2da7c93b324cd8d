#pragma once

#include "framework/graphics/GraphicsResource.h"

#include <string>

namespace kitmoor {

// A linked GLSL 3.30 program. Vertex inputs are bound by name to the device's fixed attribute slots
// ("Position", "Color", "TexCoord", "Normal"); a vertex shader that declares "uniform float PosFixup"
// gets the device's row-order sign in it before each draw.
class ShaderProgram : public GraphicsResource {
public:
    // Throws InvalidOperationError with the compiler's log when a stage does not compile or link.
    ShaderProgram(kitmoor::GraphicsDevice& device, const std::string& vertexSource, const std::string& fragmentSource);
    ~ShaderProgram() override;

    unsigned GlHandle() const { return handle_; }
    // -1 when the program has no such active uniform.
    int UniformLocation(const char* name) const;

    // Device side.
    int FixupLocation() const { return fixupLocation_; }
    float AppliedFixup = 0.0f;

protected:
    void ReleaseGraphics() override;

private:
    unsigned handle_ = 0;
    int fixupLocation_ = -1;
};

} // namespace kitmoor

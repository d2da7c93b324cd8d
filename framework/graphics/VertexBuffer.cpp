/*
 * Allots a fixed-size OpenGL buffer for vertices and copies data into ranges of it. The size is
 * settled at construction as vertex count times stride, and SetData checks against that same
 * product before uploading.
 */
#include "framework/graphics/VertexBuffer.h"

#include "framework/graphics/GraphicsDevice.h"
#include "support/Errors.h"

#include <epoxy/gl.h>

namespace kitmoor {

VertexBuffer::VertexBuffer(kitmoor::GraphicsDevice& device, const kitmoor::VertexDeclaration& declaration,
                           int vertexCount, kitmoor::BufferUsage usage)
    : GraphicsResource(device), declaration_(declaration), vertexCount_(vertexCount), usage_(usage)
{
    // When a constructor throws, its own destructor does not run, so the Dispose call there cannot
    // help; the object is taken off the device by hand first.
    if (vertexCount <= 0 || declaration.VertexStride() <= 0) {
        device_->Unregister(this);
        device_ = nullptr;
        throw InvalidArgumentError("A vertex buffer needs at least one vertex of a known layout.");
    }
    device.MakeCurrent();
    glGenBuffers(1, &handle_);
    glBindBuffer(GL_ARRAY_BUFFER, handle_);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(vertexCount) * static_cast<GLsizeiptr>(declaration.VertexStride()), nullptr,
                 GL_STATIC_DRAW);
}

// Dispose must be called here, while ReleaseGraphics below is still the active override; from a
// base destructor a virtual call would not reach it.
VertexBuffer::~VertexBuffer() { Dispose(); }

void VertexBuffer::SetData(const void* data, std::size_t byteCount, int startVertex)
{
    ThrowIfDisposed();
    const auto stride = static_cast<std::size_t>(declaration_.VertexStride());
    const std::size_t capacity = static_cast<std::size_t>(vertexCount_) * stride;
    // Ending exactly at capacity is allowed: with 4 vertices of 16 bytes, 16 bytes at startVertex
    // 3 end at 64.
    if (startVertex < 0 || static_cast<std::size_t>(startVertex) * stride + byteCount > capacity)
        throw InvalidArgumentError("The data runs past the end of the vertex buffer.");
    device_->MakeCurrent();
    glBindBuffer(GL_ARRAY_BUFFER, handle_);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(static_cast<std::size_t>(startVertex) * stride),
                    static_cast<GLsizeiptr>(byteCount), data);
}

void VertexBuffer::ReleaseGraphics()
{
    if (handle_ != 0) glDeleteBuffers(1, &handle_);
    handle_ = 0;
}

} // namespace kitmoor

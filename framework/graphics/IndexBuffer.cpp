/*
 * Allocates a GPU buffer of a fixed number of 16-bit indices and fills ranges of it. The
 * constructor sets the capacity that SetData checks each upload against, and the vector overload
 * forwards to the pointer one.
 */
#include "framework/graphics/IndexBuffer.h"

#include "framework/graphics/GraphicsDevice.h"
#include "support/Errors.h"

#include <epoxy/gl.h>

namespace kitmoor {

IndexBuffer::IndexBuffer(kitmoor::GraphicsDevice& device, kitmoor::IndexElementSize elementSize, int indexCount,
                         kitmoor::BufferUsage)
    : GraphicsResource(device), elementSize_(elementSize), indexCount_(indexCount)
{
    // The base is already built here, so its destructor still runs after the throw, and finds
    // device_ null.
    if (indexCount <= 0) {
        device_->Unregister(this);
        device_ = nullptr;
        throw InvalidArgumentError("An index buffer needs at least one index.");
    }
    device.MakeCurrent();
    glGenBuffers(1, &handle_);
    // Element-array bindings belong to the vertex array; any binding point holds the data.
    glBindBuffer(GL_COPY_WRITE_BUFFER, handle_);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(indexCount) * 2, nullptr, GL_STATIC_DRAW);
}

IndexBuffer::~IndexBuffer() { Dispose(); }

void IndexBuffer::SetData(const std::vector<std::uint16_t>& data, int startIndex)
{
    SetData(data.data(), static_cast<int>(data.size()), startIndex);
}

void IndexBuffer::SetData(const std::uint16_t* data, int count, int startIndex)
{
    ThrowIfDisposed();
    // With room for 6 indices, 2 from index 4 fit and 3 throw; an empty upload at 6 passes.
    if (startIndex < 0 || count < 0 || startIndex + count > indexCount_)
        throw InvalidArgumentError("The data runs past the end of the index buffer.");
    device_->MakeCurrent();
    glBindBuffer(GL_COPY_WRITE_BUFFER, handle_);
    // Offset and size are in bytes: index 4 starts at byte 8.
    glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(startIndex) * 2, static_cast<GLsizeiptr>(count) * 2,
                    data);
}

void IndexBuffer::ReleaseGraphics()
{
    if (handle_ != 0) glDeleteBuffers(1, &handle_);
    handle_ = 0;
}

} // namespace kitmoor

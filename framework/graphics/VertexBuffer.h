/*
 * Holds vertices in graphics memory together with the layout that describes them. The typed
 * SetData templates only work out a byte count and pass it to the untyped overload, which does the
 * checking and upload.
 */
#pragma once

#include "framework/graphics/GraphicsResource.h"
#include "framework/graphics/PrimitiveType.h"
#include "framework/graphics/VertexDeclaration.h"

#include <cstddef>
#include <vector>

namespace kitmoor {

class VertexBuffer : public GraphicsResource {
public:
    VertexBuffer(kitmoor::GraphicsDevice& device, const kitmoor::VertexDeclaration& declaration, int vertexCount,
                 kitmoor::BufferUsage usage = kitmoor::BufferUsage::None);
    ~VertexBuffer() override;

    const kitmoor::VertexDeclaration& VertexDeclaration() const { return declaration_; }
    int VertexCount() const { return vertexCount_; }
    kitmoor::BufferUsage BufferUsage() const { return usage_; }
    unsigned GlHandle() const { return handle_; }

    // Vertices from startVertex on; throws InvalidArgumentError past the end.
    template <class T>
    void SetData(const std::vector<T>& data, int startVertex = 0)
    {
        // The cast to const void* picks the byte overload; a typed pointer would match the
        // template below, which takes its second argument as a number of vertices.
        SetData(static_cast<const void*>(data.data()), data.size() * sizeof(T), startVertex);
    }
    template <class T>
    void SetData(const T* data, int vertexCount, int startVertex = 0)
    {
        SetData(static_cast<const void*>(data), static_cast<std::size_t>(vertexCount) * sizeof(T), startVertex);
    }
    // startVertex is counted in strides of the declaration, whatever element type the caller's
    // data has.
    void SetData(const void* data, std::size_t byteCount, int startVertex);

protected:
    void ReleaseGraphics() override;

private:
    // Held by value, so the caller's declaration need not outlive the buffer.
    kitmoor::VertexDeclaration declaration_;
    int vertexCount_;
    kitmoor::BufferUsage usage_;
    unsigned handle_ = 0;
};

} // namespace kitmoor

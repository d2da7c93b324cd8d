#pragma once

#include <epoxy/gl.h>

namespace kitmoor {

// The row alignment of pixels read back to memory, set for one read and put back as it was found:
// other code may have left any alignment, and may rely on the one it left.
class PackAlignment {
public:
    explicit PackAlignment(GLint alignment) : alignment_(alignment)
    {
        glGetIntegerv(GL_PACK_ALIGNMENT, &found_);
        if (found_ != alignment_) glPixelStorei(GL_PACK_ALIGNMENT, alignment_);
    }
    ~PackAlignment()
    {
        if (found_ != alignment_) glPixelStorei(GL_PACK_ALIGNMENT, found_);
    }
    PackAlignment(const PackAlignment&) = delete;
    PackAlignment& operator=(const PackAlignment&) = delete;

private:
    GLint alignment_;
    GLint found_ = 0;
};

} // namespace kitmoor

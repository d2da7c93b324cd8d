#pragma once

#include <epoxy/gl.h>

namespace kitmoor {

// Caps the row alignment of pixels read back to memory, for one read, at the one that read needs,
// and puts back the one it found: other code may have left any alignment, and may rely on it. Rows
// unpadded at an alignment are unpadded at any smaller one, so a smaller one is kept, setting nothing.
class PackAlignment {
public:
    explicit PackAlignment(GLint most) : most_(most)
    {
        glGetIntegerv(GL_PACK_ALIGNMENT, &found_);
        if (found_ > most_) glPixelStorei(GL_PACK_ALIGNMENT, most_);
    }
    ~PackAlignment()
    {
        if (found_ > most_) glPixelStorei(GL_PACK_ALIGNMENT, found_);
    }
    PackAlignment(const PackAlignment&) = delete;
    PackAlignment& operator=(const PackAlignment&) = delete;

private:
    GLint most_;
    // A query that fails leaves it as it starts: nothing is set, nothing put back.
    GLint found_ = most_;
};

} // namespace kitmoor

/*
 * Compiles a vertex and a fragment shader and links them into one program whose attribute slots
 * are fixed by name. Failure at either stage frees the GL objects, takes the resource off the
 * device and throws with the driver's log. A constructed object therefore holds a linked program
 * until ReleaseGraphics deletes it.
 */
#include "framework/graphics/ShaderProgram.h"

#include "framework/graphics/GraphicsDevice.h"
#include "support/Errors.h"

#include <epoxy/gl.h>

#include <vector>

namespace kitmoor {

namespace {

std::string InfoLog(GLuint object, bool program)
{
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // Holds at least one zero character, so a missing log comes back as an empty string.
    std::vector<char> log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    if (program)
        glGetProgramInfoLog(object, static_cast<GLsizei>(log.size()), nullptr, log.data());
    else
        glGetShaderInfoLog(object, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return log.data();
}

GLuint Compile(GLenum stage, const std::string& source)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        // The log belongs to the shader object and has to be read before the delete.
        const std::string log = InfoLog(shader, false);
        glDeleteShader(shader);
        throw InvalidOperationError("A shader did not compile: " + log);
    }
    return shader;
}

} // namespace

ShaderProgram::ShaderProgram(kitmoor::GraphicsDevice& device, const std::string& vertexSource,
                             const std::string& fragmentSource)
    : GraphicsResource(device)
{
    device.MakeCurrent();
    GLuint vertex = 0;
    GLuint fragment = 0;
    try {
        vertex = Compile(GL_VERTEX_SHADER, vertexSource);
        fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource);
    } catch (...) {
        // Zero here means the vertex stage itself failed, and Compile has already deleted that
        // shader.
        if (vertex != 0) glDeleteShader(vertex);
        // The destructor does not run for a constructor that throws, so the registration is undone
        // by hand.
        device_->Unregister(this);
        device_ = nullptr;
        throw;
    }
    handle_ = glCreateProgram();
    glAttachShader(handle_, vertex);
    glAttachShader(handle_, fragment);
    // Attribute and output locations take effect at link time, so these calls must come before
    // glLinkProgram.
    glBindAttribLocation(handle_, 0, "Position");
    glBindAttribLocation(handle_, 1, "Color");
    glBindAttribLocation(handle_, 2, "TexCoord");
    glBindAttribLocation(handle_, 3, "Normal");
    glBindFragDataLocation(handle_, 0, "FragColor");
    glLinkProgram(handle_);
    // GL keeps an attached shader alive until its program is deleted, so these calls just give up
    // our hold on them.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(handle_, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        const std::string log = InfoLog(handle_, true);
        glDeleteProgram(handle_);
        handle_ = 0;
        device_->Unregister(this);
        device_ = nullptr;
        throw InvalidOperationError("A shader program did not link: " + log);
    }
    // Yields -1 when the vertex shader has no active PosFixup uniform.
    fixupLocation_ = glGetUniformLocation(handle_, "PosFixup");
}

ShaderProgram::~ShaderProgram() { Dispose(); }

int ShaderProgram::UniformLocation(const char* name) const { return glGetUniformLocation(handle_, name); }

void ShaderProgram::ReleaseGraphics()
{
    if (handle_ != 0) glDeleteProgram(handle_);
    handle_ = 0;
}

} // namespace kitmoor

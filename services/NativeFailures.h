#pragma once

#include "support/Errors.h"

#include <optional>
#include <string>

namespace kitmoor {

// A refused auth call: its status, the backend's code when it gave one, and the user's sentence.
class NativeAuthException : public IoError {
public:
    NativeAuthException(int status, std::optional<std::string> code);

    int Status() const { return status_; }
    const std::optional<std::string>& Code() const { return code_; }
    // The refresh token will never work again, as opposed to a passing failure.
    bool InvalidRefresh() const;

    static std::string MessageFor(int status, const std::optional<std::string>& code);

private:
    int status_;
    std::optional<std::string> code_;
};

// A refused backend call that no route maps to a failure of its own: its status, the route's path
// and, where the route's error body is read, the backend's code.
class NativeRefusalException : public IoError {
public:
    NativeRefusalException(int status, std::string path, std::optional<std::string> code = std::nullopt);

    int Status() const { return status_; }
    const std::string& Path() const { return path_; }
    const std::optional<std::string>& Code() const { return code_; }

    static std::string MessageFor(int status);

private:
    int status_;
    std::string path_;
    std::optional<std::string> code_;
};

class NativeProfileConflictException : public IoError {
public:
    NativeProfileConflictException() : IoError("El equipamiento cambió en otra sesión.") {}
};

class NativePromotionConflictException : public IoError {
public:
    NativePromotionConflictException()
        : IoError("Las promociones cambiaron en otro editor. Recargá el borrador antes de guardar o publicar.")
    {
    }
};

} // namespace kitmoor

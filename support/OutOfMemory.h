#pragma once

#include "support/Errors.h"

namespace kitmoor {

// Memory ran out while a file was read: the file was not judged, and nothing was changed; or while
// one was saved, before it was replaced. A failing operation rather than bad data, so every screen
// that shows a failing read or save shows it as it is.
class OutOfMemoryError : public IoError {
public:
    static constexpr const char* Message = "No alcanzó la memoria para leer el archivo; no se evaluó si es válido.";
    static constexpr const char* SaveMessage =
        "No alcanzó la memoria para guardar el archivo; el archivo anterior se conserva.";

    OutOfMemoryError() : IoError(Message) {}
    explicit OutOfMemoryError(const char* message) : IoError(message) {}
};

} // namespace kitmoor

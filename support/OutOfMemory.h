#pragma once

#include "support/Errors.h"

namespace kitmoor {

// Memory ran out while a file was read: the file was not judged, and nothing was changed. A failing
// operation rather than bad data, so every screen that shows a failing read shows it as it is.
class OutOfMemoryError : public IoError {
public:
    static constexpr const char* Message = "No alcanzó la memoria para leer el archivo; no se evaluó si es válido.";

    OutOfMemoryError() : IoError(Message) {}
};

} // namespace kitmoor

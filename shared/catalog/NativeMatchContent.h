#pragma once

#include <string>

namespace kitmoor {

class GarageCatalog;

// The fingerprint of what online play depends on: the physics version, the shipped garage, the
// map and mode files and every item of the catalog with its own document.
struct NativeMatchContent {
    static constexpr const char* PhysicsLine = "native-physics-2\n";

    // 64 lower-case hex digits. A missing or unreadable runtime file is an IoError. The files are
    // read again only when their size or modification time changed.
    static std::string Identity(const GarageCatalog& catalog);
};

} // namespace kitmoor

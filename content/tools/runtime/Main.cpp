// Writes the shipped runtime content (garage, default catalog, sounds and effects) from the
// parameter sources: runtime_content_generator <sources folder> <runtime folder>.
#include "content/tools/runtime/RuntimeContent.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <sources folder> <runtime folder>\n", argv[0]);
        return 2;
    }
    try {
        kitmoor::content::Generate(argv[1], argv[2]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "runtime content: %s\n", failure.what());
        return 1;
    }
    return 0;
}

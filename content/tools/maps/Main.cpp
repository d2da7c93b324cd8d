/*
 * Takes a sources folder and a runtime folder, runs the generator once and answers with its exit
 * code: 0 done, 1 failed, 2 wrong arguments.
 */
#include "content/tools/maps/MapContent.h"

#include <exception>
#include <iostream>

// map-content-generator <sources folder> <runtime folder>
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " <sources folder> <runtime folder>\n";
        return 2;
    }
    try {
        kitmoor::MapContent::Generate(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}

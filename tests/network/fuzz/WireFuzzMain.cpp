// The libFuzzer entry and the seed writer of the wire codec's fuzz tree (tests/network/fuzz); in
// the ordinary build this file is empty and the GoogleTest suite drives the same entry.
#if defined(KITMOOR_LIBFUZZER) || defined(KITMOOR_FUZZ_SEEDS)

#include "tests/network/WireFuzz.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#if defined(KITMOOR_LIBFUZZER)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string outcome = kitmoor::testing::WireFuzzOne(data, size);
    if (!outcome.empty()) {
        std::fprintf(stderr, "wire fuzz: %s\n", outcome.c_str());
        std::abort();
    }
    return 0;
}

#else

// wire_protocol_fuzz_seeds <folder>: writes the seed corpus, one file per seed.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wire_protocol_fuzz_seeds <folder>\n");
        return 2;
    }
    int index = 0;
    for (const auto& seed : kitmoor::testing::WireFuzzSeeds()) {
        std::ofstream file(std::string(argv[1]) + "/seed-" + std::to_string(index++), std::ios::binary);
        file.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        if (!file) return 1;
    }
    return 0;
}

#endif
#endif

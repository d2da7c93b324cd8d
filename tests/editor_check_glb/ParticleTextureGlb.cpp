// Writes a particle model for the particle texture scenario's "--particle-texture-glb" rows: the
// fixture octahedron with normal, occlusion and metal/roughness maps and an opaque colour texture
// of the given size. Usage: editor_checks_particle_texture_glb <file.glb> <width> <height>
#include "editor/checks/ParticleModelTests.h"
#include "framework/graphics/ImageCodec.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace kitmoor;
    if (argc != 4) {
        std::cerr << "Uso: editor_checks_particle_texture_glb <archivo.glb> <ancho> <alto>" << std::endl;
        return 2;
    }
    const std::filesystem::path target(argv[1]);
    const int width = std::stoi(argv[2]);
    const int height = std::stoi(argv[3]);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 230;
        rgba[i + 1] = 120;
        rgba[i + 2] = 30;
        rgba[i + 3] = 255;
    }
    const std::vector<std::uint8_t> png = ImageCodec::EncodePng(rgba.data(), width, height);
    const std::filesystem::path folder = target.parent_path() / (target.filename().string() + ".parts");
    const std::filesystem::path written = ParticleModelTests::Fixture(folder, 1, false, png, "image/png", true);
    std::filesystem::rename(written, target);
    std::filesystem::remove_all(folder);
    return 0;
}

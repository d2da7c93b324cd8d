// Writes the textured body that the import suite's second row imports: one triangle with texture
// coordinates and a base-colour PNG. Usage: editor_checks_textured_glb <file.glb>
#include "support/Base64.h"
#include "tests/fixtures/GlbWriter.h"

#include <iostream>

int main(int argc, char** argv)
{
    using namespace kitmoor;
    using namespace kitmoor::testing;
    if (argc != 2) {
        std::cerr << "Uso: editor_checks_textured_glb <archivo.glb>" << std::endl;
        return 2;
    }
    const std::vector<std::uint8_t> png = Base64::Decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mP8/x8AAwMCAO+aPj8AAAAASUVORK5CYII=");
    GlbModel::TexturedTriangle(png).Save(argv[1]);
    return 0;
}

// Writes the textured body that the import suite's second row imports: one triangle with texture
// coordinates and a base-colour PNG. Usage: editor_checks_textured_glb <file.glb>
#include "support/Base64.h"
#include "support/JsonReader.h"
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
    GlbModel model = GlbModel::Triangle();
    const std::vector<std::uint8_t> png = Base64::Decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mP8/x8AAwMCAO+aPj8AAAAASUVORK5CYII=");
    const int texture = model.Texture(model.Image(png, "image/png"));
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    model.Primitive().Get("attributes")->Set("TEXCOORD_0", static_cast<std::int32_t>(model.Floats(uvs, "VEC2")));
    JsonPtr material = JsonReader::Parse(R"({"pbrMetallicRoughness": {"baseColorTexture": {}}})");
    material->Get("pbrMetallicRoughness")->Get("baseColorTexture")->Set("index", static_cast<std::int32_t>(texture));
    model.Primitive().Set("material", static_cast<std::int32_t>(model.Material(std::move(material))));
    model.Save(argv[1]);
    return 0;
}

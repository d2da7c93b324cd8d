/*
 * Checks a particle model record from plain data to files on disk. The first tests take it through
 * JSON text and its own limits, the next ones hold it against the layer that carries it, the
 * geometry and the texture bytes, and the fixture tests load everything from a temporary folder
 * through a name-to-path function. Refusals are compared by their exact message, and an empty
 * string stands for success, so one table can mix accepted and refused input. The last test walks
 * a list of layers and shows when a bad one is noticed.
 */
#include "shared/catalog/ParticleModel.h"

#include "shared/catalog/NativeArticle.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Json.h"
#include "tests/fixtures/AssetNames.h"
#include "tests/fixtures/CatalogMeshWriter.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/ImageSamples.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kitmoor {
namespace {

using testing::AssetOf;
using testing::CatalogMeshWriter;
using testing::ImageSamples;

// One mesh and two textures, each with its own letter and extension, so a swapped name shows up in
// a comparison. ValidateAtEveryLimit shows that names of this form are accepted as references,
// while "model.mesh" or a name with a folder in front is not.
const std::string MeshName = AssetOf('a', ".mesh");
const std::string PngName = AssetOf('b', ".png");
const std::string JpgName = AssetOf('c', ".jpg");

// Valid in itself, and matched by the geometry built further down: parts of 5 and 7 triangles give
// the 12 triangles and 2 parts, and together they use both textures. Changing a number here breaks
// those sums.
ParticleModel Sample() { return ParticleModel(MeshName, {PngName, JpgName}, 12, 2); }

// The message of the InvalidDataError that `action` throws, or "" when it passes.
std::string Failure(const std::function<void()>& action) { return testing::MessageOf<InvalidDataError>(action); }

// The node tree returned by the reader is a temporary that lives until the end of the full
// expression, so the raw pointer from get() stays valid for the whole of ParticleModel::Parse.
std::string ParseFailure(const std::string& text)
{
    return Failure([&] { ParticleModel::Parse(JsonReader::Parse(text).get()); });
}

// Puts the accepted schema in front, followed by a comma, so `members` must hold at least one
// member and must not begin with a comma itself.
std::string ModelText(const std::string& members)
{
    return R"({"schema":"vokra-spyre-particle-model@1",)" + members + "}";
}

// The written text is compared as a whole, which fixes the order of the members (schema, mesh,
// textures, triangles, parts) as well as their values.
TEST(ParticleModel, JsonThenParseGivesAnEqualRecord)
{
    const ParticleModel model = Sample();
    const JsonPtr json = ParticleModel::Json(model);
    EXPECT_EQ(JsonWriter::Compact(json.get()), R"({"schema":"vokra-spyre-particle-model@1","mesh":")" + MeshName +
                                                   R"(","textures":[")" + PngName + R"(",")" + JpgName +
                                                   R"("],"triangles":12,"parts":2})");
    // The way back goes through text and not through the node tree in memory, so numbers and names
    // are read again from characters before the records are compared.
    EXPECT_EQ(ParticleModel::Parse(JsonReader::Parse(JsonWriter::Compact(json.get())).get()), model);
    // A null node is not an error: it gives an empty result, unlike a node of the wrong shape,
    // which throws.
    EXPECT_FALSE(ParticleModel::Parse(nullptr));
    EXPECT_EQ(model.ToString(), "ParticleModel { Mesh = " + MeshName + ", Textures = [ " + PngName + ", " + JpgName +
                                    " ], Triangles = 12, Parts = 2 }");
}

// Three stages can be told apart by message. A wrong or absent schema, an extra member or a root
// that is no object is an unknown format; a known format with a member of the wrong type is an
// invalid model; a well-formed record then still has to pass the checks on its resources and
// limits.
TEST(ParticleModel, ParseRefusesUnknownShapesAndBadMembers)
{
    const std::string mesh = R"("mesh":")" + MeshName + R"(",)";
    const std::string unknown = "Formato de modelo de partículas desconocido.";
    const std::string invalid = "Modelo de partículas inválido.";
    struct Case {
        std::string Text;
        std::string Expected;
    };
    // The value 4294967297 is 2^32 + 1, which would turn into an acceptable 1 if it were cut to 32
    // bits, so the row proves that the range is checked. An absent or null mesh counts as a
    // missing resource and not as a malformed record, whereas absent textures or parts make the
    // record invalid.
    const Case cases[] = {
        {ModelText(mesh + R"("textures":[],"triangles":12,"parts":1,"scale":1)"), unknown},
        {R"({"schema":"vokra-spyre-particle-model@2",)" + mesh + R"("textures":[],"triangles":12,"parts":1})", unknown},
        {R"({)" + mesh + R"("textures":[],"triangles":12,"parts":1})", unknown},
        {R"({"schema":5,)" + mesh + R"("textures":[],"triangles":12,"parts":1})", unknown},
        {R"([1])", unknown},
        {ModelText(mesh + R"("textures":[],"triangles":"12","parts":1)"), invalid},
        {ModelText(mesh + R"("textures":[],"triangles":12.5,"parts":1)"), invalid},
        {ModelText(mesh + R"("textures":[],"triangles":12,"parts":4294967297)"), invalid},
        {ModelText(mesh + R"("textures":[],"triangles":12)"), invalid},
        {ModelText(mesh + R"("triangles":12,"parts":1)"), invalid},
        {ModelText(mesh + R"("textures":"a","triangles":12,"parts":1)"), invalid},
        {ModelText(mesh + R"("textures":[null],"triangles":12,"parts":1)"), invalid},
        {ModelText(mesh + R"("textures":[3],"triangles":12,"parts":1)"), invalid},
        {ModelText(R"("mesh":4,"textures":[],"triangles":12,"parts":1)"), invalid},
        {ModelText(R"("textures":[],"triangles":12,"parts":1)"), "Falta un recurso del modelo."},
        {ModelText(R"("mesh":null,"textures":[],"triangles":12,"parts":1)"), "Falta un recurso del modelo."},
        {ModelText(mesh + R"("textures":[],"triangles":2001,"parts":1)"), "El modelo admite hasta 2000 triángulos y 4 partes/materiales."},
        {ModelText(mesh + R"("textures":[],"triangles":2000,"parts":4)"), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseFailure(c.Text), c.Expected) << c.Text;
}

// The message stays general for the user while the cause travels inside the exception, so code
// that rewraps the error must keep the nesting.
TEST(ParticleModel, ParseKeepsTheUnderlyingError)
{
    try {
        // The mesh name "x" is no valid reference either, yet the error is about the malformed
        // record: the string in "triangles" is met before the names are judged.
        ParticleModel::Parse(JsonReader::Parse(ModelText(R"("mesh":"x","textures":[],"triangles":"12","parts":1)")).get());
        // Reached only if Parse returns normally; without it the test would pass with nothing
        // thrown.
        FAIL();
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Modelo de partículas inválido.");
        // rethrow_if_nested does nothing when there is no nested exception, so this fails if the
        // cause is lost, and also if its type changes.
        EXPECT_THROW(std::rethrow_if_nested(error), InvalidOperationError);
    }
}

// Each number is tried on the last accepted value and the first refused one, so an off-by-one in a
// comparison is caught on either side.
TEST(ParticleModel, ValidateAtEveryLimit)
{
    const std::string limits = "El modelo admite hasta 2000 triángulos y 4 partes/materiales.";
    const std::string missing = "Falta un recurso del modelo.";
    struct Case {
        const char* Name;
        ParticleModel Model;
        std::string Expected;
    };
    // Accepted ranges are 1 to 2000 triangles, 1 to 4 parts and 0 to 4 different textures. A
    // repeated texture is refused even though two are within the count. An empty name counts as
    // missing, also when it follows a good one. The extension matters too: a .glb mesh gets the
    // limits message, while a texture that is neither PNG nor JPG has a message of its own.
    const Case cases[] = {
        {"sample", Sample(), ""},
        {"1 triangle 1 part", ParticleModel(MeshName, {}, 1, 1), ""},
        {"2000 triangles 4 parts", ParticleModel(MeshName, {}, 2000, 4), ""},
        {"0 triangles", ParticleModel(MeshName, {}, 0, 1), limits},
        {"2001 triangles", ParticleModel(MeshName, {}, 2001, 1), limits},
        {"0 parts", ParticleModel(MeshName, {}, 1, 0), limits},
        {"5 parts", ParticleModel(MeshName, {}, 1, 5), limits},
        {"4 textures", ParticleModel(MeshName, {AssetOf('1', ".png"), AssetOf('2', ".png"), AssetOf('3', ".jpg"), AssetOf('4', ".jpg")}, 1, 1), ""},
        {"5 textures",
         ParticleModel(MeshName, {AssetOf('1', ".png"), AssetOf('2', ".png"), AssetOf('3', ".jpg"), AssetOf('4', ".jpg"), AssetOf('5', ".png")}, 1, 1),
         limits},
        {"texture twice", ParticleModel(MeshName, {PngName, PngName}, 1, 1), limits},
        {"no mesh", ParticleModel(std::nullopt, {}, 1, 1), missing},
        {"empty mesh", ParticleModel("", {}, 1, 1), missing},
        {"empty texture", ParticleModel(MeshName, {PngName, ""}, 1, 1), missing},
        {"mesh not an asset", ParticleModel("model.mesh", {}, 1, 1), "Referencia de archivo inválida."},
        {"mesh in a folder", ParticleModel("x/" + MeshName, {}, 1, 1), "Referencia de archivo inválida."},
        {"mesh as glb", ParticleModel(AssetOf('a', ".glb"), {}, 1, 1), limits},
        {"texture not an asset", ParticleModel(MeshName, {"picture.png"}, 1, 1), "Referencia de archivo inválida."},
        {"webp texture", ParticleModel(MeshName, {AssetOf('d', ".webp")}, 1, 1), "Texturas PNG/JPG únicamente."},
        {"wav texture", ParticleModel(MeshName, {AssetOf('d', ".wav")}, 1, 1), "Texturas PNG/JPG únicamente."},
    };
    for (const Case& c : cases) EXPECT_EQ(Failure([&] { ParticleModel::Validate(c.Model); }), c.Expected) << c.Name;
}

// Shape 6 is the one that goes with a model, and it is accepted for nitro and explosion only. The
// tie is one-way: shape 6 may stand without a model, but a model may not stand without shape 6.
TEST(ParticleModel, ValidateLayerTiesShapeModelAndKind)
{
    const std::string model = JsonWriter::Compact(ParticleModel::Json(Sample()).get());
    struct Case {
        std::string Layer;
        const char* Kind;
        std::string Expected;
    };
    // The shape must be a whole number, so 2.5 is refused before any kind matters, and the string
    // "6" fails in the number reader, which names the member. A layer with no shape but with a
    // model is treated like one whose shape was changed. A layer that uses neither is accepted for
    // kinds such as wheel and sound. The model itself is parsed as well, so a bare schema is an
    // invalid model.
    const Case cases[] = {
        {R"({"shape":6,"model":)" + model + "}", "nitro", ""},
        {R"({"shape":6,"model":)" + model + "}", "explosion", ""},
        {R"({"shape":6})", "explosion", ""},
        {R"({"shape":6,"model":null})", "nitro", ""},
        {R"({"shape":6})", "wheel", "Los modelos de partículas se admiten en nitros y explosiones."},
        {R"({"shape":6,"model":)" + model + "}", "projectile", "Los modelos de partículas se admiten en nitros y explosiones."},
        {R"({"shape":2.5})", "nitro", "Forma de partícula inválida."},
        {R"({"shape":3,"model":)" + model + "}", "nitro", "Quitá el modelo al cambiar la forma de esta capa."},
        {R"({"model":)" + model + "}", "nitro", "Quitá el modelo al cambiar la forma de esta capa."},
        {R"({"shape":3})", "wheel", ""},
        {R"({})", "sound", ""},
        {R"({"shape":6,"model":{"schema":"vokra-spyre-particle-model@1"}})", "nitro", "Modelo de partículas inválido."},
        {R"({"shape":"6"})", "nitro", "Número inválido: shape"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Failure([&] { ParticleModel::ValidateLayer(JsonReader::Parse(c.Layer).get(), c.Kind); }), c.Expected)
            << c.Layer << " " << c.Kind;
    // No layer means nothing to check, even for a kind that refuses models.
    EXPECT_NO_THROW(ParticleModel::ValidateLayer(nullptr, "wheel"));
}

// Builds three separate vertices per triangle, so 7 triangles give 21 vertices. Each lies on a
// circle around the origin in the plane z = 0, which makes its distance from the centre equal to
// `radius`; that is how the tests push a part just inside or just outside the unit radius.
CatalogMeshWriter::Part UnitPart(int triangles, std::string texture, float radius = 1.0f)
{
    CatalogMeshWriter::Part part;
    part.Texture = std::move(texture);
    for (int i = 0; i < triangles * 3; ++i) {
        const float angle = static_cast<float>(i) * 0.7f;
        CatalogMeshWriter::Vertex vertex;
        vertex.Position = {radius * std::cos(angle), radius * std::sin(angle), 0.0f};
        part.Vertices.push_back(vertex);
    }
    return part;
}

// Gives the validator the type it expects without writing and reading a file. Only position and
// normal are carried over; the last two members of each vertex keep their default values.
CatalogMeshPart InMemory(const CatalogMeshWriter::Part& part)
{
    std::vector<CatalogVertex> vertices;
    for (const CatalogMeshWriter::Vertex& vertex : part.Vertices) vertices.push_back({vertex.Position, vertex.Normal, {}, {}});
    return CatalogMeshPart(part.Texture, part.Diffuse, part.Alpha, part.Roughness, part.Metalness, true, std::move(vertices));
}

// The record and the geometry must agree on total triangles, on the number of parts and on the set
// of textures; after that the vertices and material values are checked for range.
TEST(ParticleModel, ValidatePartsComparesGeometryWithTheRecord)
{
    const std::string mismatch = "La geometría no coincide con el modelo de partículas.";
    const std::string centred = "El modelo de partículas debe estar centrado y normalizado a radio 1.";
    const auto check = [](const ParticleModel& model, const std::vector<CatalogMeshWriter::Part>& parts) {
        std::vector<CatalogMeshPart> loaded;
        for (const auto& part : parts) loaded.push_back(InMemory(part));
        return Failure([&] { ParticleModel::ValidateParts(model, loaded); });
    };
    const ParticleModel model = Sample();
    // 5 + 7 = 12 triangles in 2 parts, and both listed textures are used.
    EXPECT_EQ(check(model, {UnitPart(5, PngName), UnitPart(7, JpgName)}), "");
    // Untextured parts and a texture used twice still give the same set.
    EXPECT_EQ(check(ParticleModel(MeshName, {PngName}, 6, 3), {UnitPart(1, ""), UnitPart(2, PngName), UnitPart(3, PngName)}), "");
    // All 12 triangles are there, but in one part instead of 2, and the JPG is never used.
    EXPECT_EQ(check(model, {UnitPart(12, PngName)}), mismatch);
    // The parts and textures fit, but 5 + 8 = 13 triangles do not match the recorded 12.
    EXPECT_EQ(check(model, {UnitPart(5, PngName), UnitPart(8, JpgName)}), mismatch);
    // From here the counts are right and only the textures differ: first a listed one is left
    // unused, then one is used that the record does not list.
    EXPECT_EQ(check(model, {UnitPart(5, PngName), UnitPart(7, PngName)}), mismatch);
    EXPECT_EQ(check(model, {UnitPart(5, PngName), UnitPart(7, AssetOf('e', ".png"))}), mismatch);
    // There is a small tolerance above radius 1: 1.01 is too far out, while 1.0005 still passes.
    EXPECT_EQ(check(model, {UnitPart(5, PngName), UnitPart(7, JpgName, 1.01f)}), centred);
    EXPECT_EQ(check(model, {UnitPart(5, PngName), UnitPart(7, JpgName, 1.0005f)}), "");
    // A colour component above 1 and an opacity below 0 are reported with the same message as a
    // bad radius, so that message alone does not tell which rule was broken.
    CatalogMeshWriter::Part bright = UnitPart(7, JpgName);
    bright.Diffuse.Y = 1.5f;
    EXPECT_EQ(check(model, {UnitPart(5, PngName), bright}), centred);
    CatalogMeshWriter::Part clear = UnitPart(7, JpgName);
    clear.Alpha = -0.1f;
    EXPECT_EQ(check(model, {UnitPart(5, PngName), clear}), centred);
    // The record is checked before the geometry: with no parts loaded against 1 recorded, the
    // mismatch message would otherwise come first.
    EXPECT_EQ(check(ParticleModel(MeshName, {}, 0, 1), {}), "El modelo admite hasta 2000 triángulos y 4 partes/materiales.");
}

// Both the content and the file name count: the bytes must be a PNG or a JPEG of the kind the
// extension announces, with each side from 1 to 1024.
TEST(ParticleModel, ValidateTextureReadsTheSizeFromTheHeader)
{
    const std::string sizes = "Texturas de partículas: PNG/JPG hasta 1024 × 1024.";
    const std::string bytes = "Cada textura debe ocupar hasta 2 MiB.";
    // A small PNG padded with zeros to 2097152 bytes, which is 2 × 1024 × 1024. It has to pass, so
    // bytes after the image do not matter; one more byte is refused for size.
    std::vector<std::uint8_t> largest = ImageSamples::Png(8, 8);
    largest.resize(2097152, 0);
    std::vector<std::uint8_t> tooLarge = largest;
    tooLarge.push_back(0);
    // In the JPEG standard 0xC3 marks a lossless frame. Baseline and progressive (0xC2) frames are
    // accepted, this one is not.
    std::vector<std::uint8_t> c3 = ImageSamples::Jpeg(8, 8, 0xC3);
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        std::string FileName;
        std::string Expected;
    };
    // The width 0x80000001 would be negative if read as a signed 32-bit number and would then slip
    // under a plain "at most 1024" test. The 23-byte input gets the message about bytes although
    // it is far below the upper limit, so too little data is reported the same way as too much.
    const Case cases[] = {
        {"png 1024 x 1024", ImageSamples::Png(1024, 1024), PngName, ""},
        {"png 1 x 1", ImageSamples::Png(1, 1), PngName, ""},
        {"png 1025 x 10", ImageSamples::Png(1025, 10), PngName, sizes},
        {"png 10 x 1025", ImageSamples::Png(10, 1025), PngName, sizes},
        {"png 0 x 10", ImageSamples::Png(0, 10), PngName, sizes},
        {"png with the top bit", ImageSamples::Png(0x80000001, 10), PngName, sizes},
        {"png named jpg", ImageSamples::Png(16, 16), JpgName, sizes},
        {"jpeg named png", ImageSamples::Jpeg(16, 16), PngName, sizes},
        {"png named webp", ImageSamples::Png(16, 16), AssetOf('d', ".webp"), sizes},
        {"baseline jpeg", ImageSamples::Jpeg(1024, 768), JpgName, ""},
        {"progressive jpeg", ImageSamples::Jpeg(300, 200, 0xC2), JpgName, ""},
        {"progressive jpeg too wide", ImageSamples::Jpeg(1025, 200, 0xC2), JpgName, sizes},
        {"lossless jpeg", c3, JpgName, sizes},
        {"jpeg cut before its frame", std::vector<std::uint8_t>(c3.begin(), c3.begin() + 60), JpgName, sizes},
        {"23 bytes", std::vector<std::uint8_t>(23, 0xFF), PngName, bytes},
        {"2 MiB", largest, PngName, ""},
        {"2 MiB and a byte", tooLarge, PngName, bytes},
    };
    for (const Case& c : cases) EXPECT_EQ(Failure([&] { ParticleModel::ValidateTexture(c.Bytes, c.FileName); }), c.Expected) << c.Name;
}

class ParticleModelLoad : public ::testing::Test {
protected:
    // The test framework builds a new fixture object for each test, so each starts without the
    // files of another.
    testing::TempFolder folder;

    // The function holds a pointer to this fixture and must not be used after the test ends.
    std::function<std::filesystem::path(const std::string&)> Resolver() const
    {
        return [this](const std::string& name) { return folder / name; };
    }

    // Writes files that agree with Sample(), so a test can spoil exactly one of them and know
    // which one causes the failure.
    void WriteSample()
    {
        CatalogMeshWriter::Write(folder / MeshName, {UnitPart(5, PngName), UnitPart(7, JpgName)});
        Files::WriteAllBytes(folder / PngName, ImageSamples::Png(64, 64));
        Files::WriteAllBytes(folder / JpgName, ImageSamples::Jpeg(32, 16));
    }

    std::string LoadFailure(const ParticleModel& model) const
    {
        return Failure([&] { ParticleModel::Load(model, Resolver()); });
    }
};

TEST_F(ParticleModelLoad, LoadsMeshAndTextures)
{
    WriteSample();
    const LoadedParticleModel loaded = ParticleModel::Load(Sample(), Resolver());
    EXPECT_EQ(loaded.Spec, Sample());
    // Stops the test here if the count is wrong, since the next line reads the second part.
    ASSERT_EQ(loaded.Parts->size(), 2u);
    // 7 triangles with 3 vertices each.
    EXPECT_EQ(loaded.Parts->at(1).Vertices->size(), 21u);
    // Textures are handed over as paths keyed by asset name.
    EXPECT_EQ(*loaded.TexturePaths, (LoadedParticleModel::TextureMap{{PngName, folder / PngName}, {JpgName, folder / JpgName}}));

    // Equal to itself and its copies; another load of the same files is another model.
    const LoadedParticleModel copy = loaded;
    EXPECT_EQ(copy, loaded);
    EXPECT_NE(ParticleModel::Load(Sample(), Resolver()), loaded);
}

// The files start out valid and are spoiled one after another. What was spoiled earlier stays so,
// which makes the later steps show the order of the checks too.
TEST_F(ParticleModelLoad, RefusesOversizedOrMismatchedFiles)
{
    WriteSample();
    EXPECT_EQ(LoadFailure(ParticleModel(MeshName, {PngName, JpgName}, 13, 2)), "La geometría no coincide con el modelo de partículas.");

    // One byte over 2 MiB and all zeros: the message is about size, so the length is judged before
    // the content. Load has its own wording here, different from that of ValidateTexture.
    Files::WriteAllBytes(folder / JpgName, std::vector<std::uint8_t>(2097153, 0));
    EXPECT_EQ(LoadFailure(Sample()), "Textura de partículas demasiado grande.");
    // Few bytes, but 2048 pixels wide, so this one gets past the length and is stopped by the
    // header.
    Files::WriteAllBytes(folder / JpgName, ImageSamples::Jpeg(2048, 16));
    EXPECT_EQ(LoadFailure(Sample()), "Texturas de partículas: PNG/JPG hasta 1024 × 1024.");

    // 524289 is one byte over 512 KiB. The JPG is still too wide at this point, yet the mesh is
    // reported, so the geometry is judged before the texture headers.
    Files::WriteAllBytes(folder / MeshName, std::vector<std::uint8_t>(524289, 0));
    EXPECT_EQ(LoadFailure(Sample()), "Geometría de partículas demasiado grande.");
    // At the limit the file is read, and a damaged one fails as the mesh reader says.
    Files::WriteAllBytes(folder / MeshName, std::vector<std::uint8_t>(524288, 0));
    EXPECT_EQ(LoadFailure(Sample()), "Unsupported mesh format");
}

// A file that is not there must stay distinguishable from a damaged one: the type is IoError, not
// the InvalidDataError of the other refusals.
TEST_F(ParticleModelLoad, MissingFilesAreInputOutputFailures)
{
    EXPECT_THROW(ParticleModel::Load(Sample(), Resolver()), IoError);
    // The mesh and the PNG are now readable and only the JPG is absent, so the failure comes from
    // a texture and not from the mesh.
    CatalogMeshWriter::Write(folder / MeshName, {UnitPart(5, PngName), UnitPart(7, JpgName)});
    Files::WriteAllBytes(folder / PngName, ImageSamples::Png(64, 64));
    EXPECT_THROW(ParticleModel::Load(Sample(), Resolver()), IoError);
}

// Joins ready-made JSON texts with commas, none before the first, so "null" and "{}" become
// [null,{}].
JsonPtr Layers(const std::vector<std::string>& layers)
{
    std::string text = "[";
    for (std::size_t i = 0; i < layers.size(); ++i) text += (i ? "," : "") + layers[i];
    return JsonReader::Parse(text + "]");
}

// Shape 6 goes with the model, as ValidateLayer requires.
std::string ModelMember(const ParticleModel& model) { return R"({"shape":6,"model":)" + JsonWriter::Compact(ParticleModel::Json(model).get()) + "}"; }

TEST(ParticleModel, InWalksLayersLazily)
{
    const ParticleModel second(AssetOf('f', ".mesh"), {}, 1, 1);
    // Of five layers only two yield a model. A null layer, a layer without the member and a layer
    // whose model is null are passed over without an error.
    const JsonPtr layers = Layers({ModelMember(Sample()), "null", R"({"shape":1})", ModelMember(second), R"({"model":null})"});
    std::vector<ParticleModel> models;
    for (const ParticleModel& model : ParticleModel::In(layers.get())) models.push_back(model);
    EXPECT_EQ(models, (std::vector<ParticleModel>{Sample(), second}));

    // A null list gives an empty range. The two iterators come from different ranges, so finished
    // iterators must compare equal whatever they walked.
    EXPECT_EQ(ParticleModel::In(nullptr).begin(), ParticleModel::In(nullptr).end());

    // A bad model fails only when the walk reaches it.
    const JsonPtr broken = Layers({ModelMember(Sample()), R"({"model":{"schema":"other"}})"});
    // The range is kept in a variable so that it outlives the iterator taken from it.
    auto walk = ParticleModel::In(broken.get());
    auto at = walk.begin();
    EXPECT_EQ(*at, Sample());
    // The second layer is parsed by the increment itself, so a caller can fail in the middle of a
    // loop, after having handled earlier models.
    EXPECT_EQ(Failure([&] { ++at; }), "Formato de modelo de partículas desconocido.");
}

} // namespace
} // namespace kitmoor

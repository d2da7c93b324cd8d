/*
 * Feeds GlbImporter::Parse files that are each broken in one place and checks the exact sentence
 * it refuses them with. Triangle edits the document or BIN data of a valid one-triangle model
 * before it is written, while Chunks takes that model's finished pieces and writes the container
 * by hand, for faults in the header and chunk layout. Refusals lists the cases as functions that
 * one test builds and parses in turn. Two further tests cover the cause carried inside the general
 * refusal and an accessor whose range overflows 32 bits.
 */
#include "editor/article/GlbImporter.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/GlbWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::GlbModel;
using testing::GlbWriter;
using Bytes = std::vector<std::uint8_t>;

// Takes a list of any length, so that a case can pass 15 matrix entries or a scale of two.
JsonPtr Numbers(std::initializer_list<double> values)
{
    JsonPtr array = JsonNode::Array();
    for (double value : values) array->Push(value);
    return array;
}

JsonPtr Json(const char* text) { return JsonReader::Parse(text); }

// The valid triangle file after one edit of its model.
Bytes Triangle(const std::function<void(GlbModel&)>& edit)
{
    GlbModel model = GlbModel::Triangle();
    // Edited before writing, so the container is laid out around the changed model and stays
    // valid; only the edit itself is left to refuse.
    edit(model);
    return model.Bytes();
}

// The triangle's document and BIN written as given chunks.
Bytes Chunks(const std::function<void(GlbWriter&, const JsonNode&, const Bytes&)>& write)
{
    GlbModel model = GlbModel::Triangle();
    // The returned file is dropped. Root and BinData are read only after this call, so the
    // callback gets them as they stand once the model has been written out.
    model.Bytes();
    GlbWriter writer;
    write(writer, model.Root(), model.BinData());
    return writer.Bytes();
}

// Offset is in bytes and is not checked: offset + 4 must stay within bin. The triangle's positions
// fill the first 36 bytes, three floats per corner, so offset 16 is the second corner's Y (12 +
// 4). memcpy is used because a byte buffer may not be written through a float pointer.
void SetFloat(Bytes& bin, std::size_t offset, float value) { std::memcpy(bin.data() + offset, &value, 4); }

// Gives the primitive UVs and a material of one base-colour texture over a 4-byte image; returns
// the texture reference.
JsonNode& Textured(GlbModel& model)
{
    // Only the first four bytes of the PNG signature, not a picture. The cases built on it expect
    // sentences about other things, such as the UVs, the URI or the size.
    const std::uint8_t image[] = {0x89, 'P', 'N', 'G'};
    const int texture = model.Texture(model.Image(image, "image/png"));
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    // One UV pair per corner, matching the three positions, so the counts agree and the texture
    // checks are reached.
    model.Primitive().Get("attributes")->Set("TEXCOORD_0", static_cast<std::int32_t>(model.Floats(uvs, "VEC2")));
    const int material = model.Material(Json(R"({"pbrMetallicRoughness": {"baseColorTexture": {}}})"));
    model.Primitive().Set("material", static_cast<std::int32_t>(material));
    // Points into the model's own document, so a caller can go on to spoil it with a texCoord or
    // an extension, but only while the model lives.
    JsonNode& reference = *model.Item("materials", material).Get("pbrMetallicRoughness")->Get("baseColorTexture");
    reference.Set("index", static_cast<std::int32_t>(texture));
    return reference;
}

// Objects nested that deep: {"a": {"a": ... {}}}.
std::string Nested(int depth)
{
    std::string text;
    // The loop opens depth - 1 objects around the innermost {}, and as many braces close them:
    // depth 3 gives {"a": {"a": {}}}. Depth must be at least 1, since 0 would ask for a string of
    // a huge unsigned length.
    for (int i = 1; i < depth; ++i) text += "{\"a\": ";
    return text + "{}" + std::string(static_cast<std::size_t>(depth - 1), '}');
}

// File is a function rather than finished bytes, so each file exists only while its own case runs,
// which matters for the one with an image over 32 MiB.
struct Refusal {
    const char* Case;
    std::function<Bytes()> File;
    std::string Message;
};

// The sentence for malformed structure, as opposed to the specific ones for well-formed files that
// ask for something unsupported.
const std::string General = "GLB inválido: revisá geometría, índices y materiales.";

// Each row must pass every check that comes before its own, or an earlier sentence would appear
// instead. That is why the edits are so narrow: a count of 4 needs 48 bytes of a 36-byte view, a
// view moved to offset 40 would end at 76, past the BIN data, and a stride of 8 is less than the
// 12 bytes of a VEC3.
std::vector<Refusal> Refusals()
{
    // Several values sit just past an edge. 27 bytes is one short of the minimum, 4 trailing bytes
    // cannot hold the 8-byte chunk header, and a 6-byte chunk is not a multiple of 4. Asking for
    // node 2048 fills the list up to 2049 entries. Further down, the count 4294967299 is 2^32 + 3,
    // which cut to 32 bits would be 3, the correct count, and so must be refused before any
    // narrowing.
    return {
        // The container and the scene, in check order.
        {"27 bytes", [] { return Bytes(27, 0); }, "El GLB debe ocupar entre 28 bytes y 128 MB."},
        {"length word", [] { return Chunks([](GlbWriter& w, const JsonNode& d, const Bytes& b) { w.Json(d).Bin(b).LengthWord(4000); }); },
         "Se necesita un archivo GLB 2.0 válido."},
        {"version 1", [] { return Chunks([](GlbWriter& w, const JsonNode& d, const Bytes& b) { w.Json(d).Bin(b).VersionWord(1); }); },
         "Se necesita un archivo GLB 2.0 válido."},
        {"chunk header cut", [] { return Chunks([](GlbWriter& w, const JsonNode& d, const Bytes& b) { w.Json(d).Bin(b).Raw(Bytes(4, 0)); }); },
         "Cabecera GLB truncada."},
        {"chunk length odd", [] { return Chunks([](GlbWriter& w, const JsonNode& d, const Bytes& b) { w.Json(d).Bin(b).Chunk(0x41414141, Bytes(6, 0)); }); },
         "Bloque GLB inválido."},
        {"chunk past the end", [] { return Chunks([](GlbWriter& w, const JsonNode& d, const Bytes& b) { w.Json(d).Chunk(GlbWriter::BinType, b, 4096); }); },
         "Bloque GLB inválido."},
        {"BIN before JSON", [] { return Chunks([](GlbWriter& w, const JsonNode& d, const Bytes& b) { w.Bin(b).Json(d); }); },
         "El primer bloque debe ser JSON."},
        {"two JSON chunks", [] { return Chunks([](GlbWriter& w, const JsonNode& d, const Bytes& b) { w.Json(d).Bin(b).Json(d); }); },
         "JSON GLB duplicado."},
        {"two BIN chunks", [] { return Chunks([](GlbWriter& w, const JsonNode& d, const Bytes& b) { w.Json(d).Bin(b).Bin(b); }); },
         "Buffer GLB duplicado."},
        {"asset version 1.0", [] { return Triangle([](GlbModel& m) { m.Root().Get("asset")->Set("version", "1.0"); }); },
         "Falta la escena o el buffer de geometría."},
        {"no BIN chunk", [] { return Chunks([](GlbWriter& w, const JsonNode& d, const Bytes&) { w.Json(d); }); },
         "Falta la escena o el buffer de geometría."},
        {"Draco required", [] { return Triangle([](GlbModel& m) { m.Root().Set("extensionsRequired", Json(R"(["KHR_materials_unlit", "KHR_draco_mesh_compression"])")); }); },
         "Extensión requerida no soportada: KHR_draco_mesh_compression. Exportá un GLB estático sin compresión."},
        {"buffer uri", [] { return Triangle([](GlbModel& m) { m.Item("buffers", 0).Set("uri", "body.bin"); }); },
         "Usá un GLB con recursos incluidos, sin buffers externos."},
        {"two buffers", [] { return Triangle([](GlbModel& m) { m.Item("buffers", 1).Set("byteLength", std::int32_t{4}); }); },
         "Usá un GLB con recursos incluidos, sin buffers externos."},
        {"buffer longer than BIN", [] { return Chunks([](GlbWriter& w, const JsonNode& d, const Bytes& b) {
             // The document arrives const, so the length is changed in a copy. The BIN chunk
             // itself stays intact; only the buffer's claim exceeds it, by 8 bytes.
             JsonPtr copy = d.Clone();
             copy->Get("buffers")->At(0)->Set("byteLength", static_cast<std::int32_t>(b.size() + 8));
             w.Json(*copy).Bin(b); }); },
         "Usá un GLB con recursos incluidos, sin buffers externos."},
        {"skins", [] { return Triangle([](GlbModel& m) { m.Root().Set("skins", Json(R"([{"joints": [0]}])")); }); },
         "Importá un modelo estático, sin esqueletos ni animaciones."},
        {"animations", [] { return Triangle([](GlbModel& m) { m.Root().Set("animations", Json(R"([{}])")); }); },
         "Importá un modelo estático, sin esqueletos ni animaciones."},
        {"no nodes", [] { return Triangle([](GlbModel& m) { m.Root().Set("nodes", JsonNode::Array()); }); },
         "Cantidad de nodos no soportada."},
        {"2049 nodes", [] { return Triangle([](GlbModel& m) { m.Item("nodes", 2048); }); },
         "Cantidad de nodos no soportada."},
        {"own child", [] { return Triangle([](GlbModel& m) { m.Item("nodes", 0).Set("children", Json("[0]")); }); },
         "Jerarquía GLB cíclica o repetida."},
        {"listed twice", [] { return Triangle([](GlbModel& m) { m.Scene(0); }); },
         "Jerarquía GLB cíclica o repetida."},
        {"skinned node", [] { return Triangle([](GlbModel& m) { m.Item("nodes", 0).Set("skin", std::int32_t{0}); }); },
         "No se admiten nodos animados."},
        {"matrix of 15", [] { return Triangle([](GlbModel& m) { m.Item("nodes", 0).Set("matrix", Numbers({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0})); }); },
         "Matriz GLB inválida."},
        {"zero rotation", [] { return Triangle([](GlbModel& m) { m.Item("nodes", 0).Set("rotation", Numbers({0, 0, 0, 0})); }); },
         "Rotación inválida."},
        {"flat scale", [] { return Triangle([](GlbModel& m) { m.Item("nodes", 0).Set("scale", Numbers({1, 0, 1})); }); },
         "Transformación singular o inválida."},
        {"no mesh", [] { return Triangle([](GlbModel& m) { m.Item("nodes", 0).Remove("mesh"); }); },
         "El GLB no contiene triángulos visibles."},
        {"one point", [] { return Triangle([](GlbModel& m) { for (std::size_t i = 0; i < 9; ++i) SetFloat(m.BinData(), 4 * i, 0.5f); }); },
         "El modelo no tiene dimensiones válidas."},

        // Geometry and materials, in the order a primitive meets them.
        {"line mode", [] { return Triangle([](GlbModel& m) { m.Primitive().Set("mode", std::int32_t{1}); }); },
         "Usá triángulos estáticos sin Draco ni morph targets."},
        {"morph targets", [] { return Triangle([](GlbModel& m) { m.Primitive().Set("targets", Json("[]")); }); },
         "Usá triángulos estáticos sin Draco ni morph targets."},
        {"Draco primitive", [] { return Triangle([](GlbModel& m) { m.Primitive().Set("extensions", Json(R"({"KHR_draco_mesh_compression": {}})")); }); },
         "Usá triángulos estáticos sin Draco ni morph targets."},
        {"sparse", [] { return Triangle([](GlbModel& m) { m.Item("accessors", 0).Set("sparse", Json("{}")); }); },
         "Exportá el modelo sin accessors sparse."},
        {"positions VEC2", [] { return Triangle([](GlbModel& m) { m.Item("accessors", 0).Set("type", "VEC2"); }); },
         "Atributo GLB con dimensiones incorrectas."},
        {"count 0", [] { return Triangle([](GlbModel& m) { m.Item("accessors", 0).Set("count", std::int32_t{0}); }); },
         "Demasiados vértices en el GLB."},
        {"count 1500001", [] { return Triangle([](GlbModel& m) { m.Item("accessors", 0).Set("count", std::int32_t{1'500'001}); }); },
         "Demasiados vértices en el GLB."},
        {"colour MAT4", [] { return Triangle([](GlbModel& m) {
             // Twelve floats are three VEC4 colours, one per corner. Accessors 0 and 1 are the
             // positions and indices, so the colours are accessor 2, and changing its type leaves
             // the count correct.
             const float colours[12] = {};
             m.Primitive().Get("attributes")->Set("COLOR_0", static_cast<std::int32_t>(m.Floats(colours, "VEC4")));
             m.Item("accessors", 2).Set("type", "MAT4"); }); },
         "Atributo no soportado."},
        {"signed 32-bit", [] { return Triangle([](GlbModel& m) { m.Item("accessors", 0).Set("componentType", std::int32_t{5124}); }); },
         "Componente GLB no soportado."},
        {"second buffer", [] { return Triangle([](GlbModel& m) { m.Item("bufferViews", 0).Set("buffer", std::int32_t{1}); }); },
         "Buffer comprimido o externo no soportado."},
        {"meshopt", [] { return Triangle([](GlbModel& m) { m.Item("bufferViews", 0).Set("extensions", Json(R"({"EXT_meshopt_compression": {}})")); }); },
         "Buffer comprimido o externo no soportado."},
        {"empty view", [] { return Triangle([](GlbModel& m) { m.Item("bufferViews", 0).Set("byteLength", std::int32_t{0}); }); },
         "Buffer fuera del GLB."},
        {"view past BIN", [] { return Triangle([](GlbModel& m) { m.Item("bufferViews", 0).Set("byteOffset", std::int32_t{40}); }); },
         "Buffer fuera del GLB."},
        {"negative stride", [] { return Triangle([](GlbModel& m) { m.Item("bufferViews", 0).Set("byteStride", std::int32_t{-12}); }); },
         "Buffer fuera del GLB."},
        {"count past view", [] { return Triangle([](GlbModel& m) { m.Item("accessors", 0).Set("count", std::int32_t{4}); }); },
         "Accessor fuera de su buffer."},
        {"stride below element", [] { return Triangle([](GlbModel& m) { m.Item("bufferViews", 0).Set("byteStride", std::int32_t{8}); }); },
         "Accessor fuera de su buffer."},
        {"normalized floats", [] { return Triangle([](GlbModel& m) { m.Item("accessors", 0).Set("normalized", true); }); },
         "Normalización GLB inválida."},
        {"infinite position", [] { return Triangle([](GlbModel& m) { SetFloat(m.BinData(), 16, std::numeric_limits<float>::infinity()); }); },
         "El modelo contiene valores no finitos."},
        {"NaN position", [] { return Triangle([](GlbModel& m) { SetFloat(m.BinData(), 4, std::numeric_limits<float>::quiet_NaN()); }); },
         "El modelo contiene valores no finitos."},
        {"two normals", [] { return Triangle([](GlbModel& m) {
             // Six floats make two normals for three positions.
             const float normals[] = {0, 0, 1, 0, 0, 1};
             m.Primitive().Get("attributes")->Set("NORMAL", static_cast<std::int32_t>(m.Floats(normals, "VEC3"))); }); },
         "Los atributos tienen cantidades incompatibles."},
        {"colour VEC2", [] { return Triangle([](GlbModel& m) {
             // Three entries, so the count does match; it is the two components per colour that
             // are refused, with the same sentence.
             const float colours[] = {1, 1, 1, 1, 1, 1};
             m.Primitive().Get("attributes")->Set("COLOR_0", static_cast<std::int32_t>(m.Floats(colours, "VEC2"))); }); },
         "Los atributos tienen cantidades incompatibles."},
        {"normalized indices", [] { return Triangle([](GlbModel& m) { m.Item("accessors", 1).Set("normalized", true); }); },
         "Los índices deben ser enteros sin normalizar."},
        {"float indices", [] { return Triangle([](GlbModel& m) {
             // The values and their count are right for the triangle, leaving the component type
             // as the only fault.
             const float indices[] = {0, 1, 2};
             m.Primitive().Set("indices", static_cast<std::int32_t>(m.Floats(indices, "SCALAR"))); }); },
         "Los índices deben ser enteros sin normalizar."},
        {"two indices", [] { return Triangle([](GlbModel& m) { m.Item("accessors", 1).Set("count", std::int32_t{2}); }); },
         "Cantidad de triángulos no soportada."},
        {"infinite factor", [] { return Triangle([](GlbModel& m) {
             // 1e39 is an ordinary number to JSON and to a double, but becomes infinite as a
             // float.
             m.Primitive().Set("material", static_cast<std::int32_t>(m.Material(Json(R"({"pbrMetallicRoughness": {"roughnessFactor": 1e39}})")))); }); },
         "Material inválido."},
        {"texture without UV0", [] { return Triangle([](GlbModel& m) {
             // Textured has to run first because it adds the UVs; the next line takes away the
             // attribute and leaves the texture reference in place.
             Textured(m);
             m.Primitive().Get("attributes")->Remove("TEXCOORD_0"); }); },
         "La textura requiere UV0 sin transformaciones."},
        {"texCoord 1", [] { return Triangle([](GlbModel& m) { Textured(m).Set("texCoord", std::int32_t{1}); }); },
         "La textura requiere UV0 sin transformaciones."},
        {"texture transform", [] { return Triangle([](GlbModel& m) { Textured(m).Set("extensions", Json(R"({"KHR_texture_transform": {}})")); }); },
         "La textura requiere UV0 sin transformaciones."},
        {"image uri", [] { return Triangle([](GlbModel& m) { Textured(m); m.Item("images", 0).Set("uri", "paint.png"); }); },
         "Incluí las texturas dentro del GLB."},
        {"image WebP", [] { return Triangle([](GlbModel& m) { Textured(m); m.Item("images", 0).Set("mimeType", "image/webp"); }); },
         "Solo se admiten texturas PNG/JPEG incluidas."},
        {"image over 32 MiB", [] { return Triangle([](GlbModel& m) {
             Textured(m);
             // 32 MiB is 33554432 bytes, so this is one byte over. The image is pointed at the new
             // view, and the 4-byte one stays behind unused.
             const Bytes big(33'554'433, 0);
             m.Item("images", 0).Set("bufferView", static_cast<std::int32_t>(m.View(big))); }); },
         "Textura demasiado grande."},
        {"index 3", [] { return Triangle([](GlbModel& m) { m.BinData()[36 + 4] = 3; }); },
         "Índice de triángulo inválido."},
        {"overflowing position", [] { return Triangle([](GlbModel& m) {
             // Offset 12 is the second corner's X. It and the translation are each finite, so the
             // check on raw values passes; their sum of 6e38 overflows only once the node's
             // transform is applied.
             SetFloat(m.BinData(), 12, 3e38f);
             m.Item("nodes", 0).Set("translation", Numbers({3e38, 0, 0})); }); },
         "Posición transformada inválida."},
        {"513 primitives", [] { return Triangle([](GlbModel& m) {
             JsonNode& primitives = *m.Item("meshes", 0).Get("primitives");
             // Stops one past 512, a number of parts that does import. Each entry is a clone of
             // the first, so all of them are valid by themselves.
             while (primitives.Count() < 513) primitives.Push(primitives.At(0)->Clone()); }); },
         "Demasiados materiales."},

        // Structural faults, in the JSON chunk and in the document.
        {"JSON syntax", [] { return Chunks([](GlbWriter& w, const JsonNode&, const Bytes& b) { w.Json("{\"asset\": ").Bin(b); }); }, General},
        {"JSON root array", [] { return Chunks([](GlbWriter& w, const JsonNode&, const Bytes& b) { w.Json("[]").Bin(b); }); }, General},
        {"JSON invalid UTF-8", [] { return Chunks([](GlbWriter& w, const JsonNode&, const Bytes& b) { w.Json("{\"a\": \"\xC3\x28\"}").Bin(b); }); }, General},
        {"JSON duplicate names", [] { return Chunks([](GlbWriter& w, const JsonNode&, const Bytes& b) { w.Json(R"({"asset": {}, "asset": {}})").Bin(b); }); }, General},
        {"JSON depth 65", [] { return Chunks([](GlbWriter& w, const JsonNode&, const Bytes& b) { w.Json(Nested(65)).Bin(b); }); }, General},
        {"chunk length 2^31", [] { return Chunks([](GlbWriter& w, const JsonNode& d, const Bytes& b) { w.Json(d).Chunk(GlbWriter::BinType, b, 0x80000000u); }); }, General},
        {"POSITION outside accessors", [] { return Triangle([](GlbModel& m) { m.Primitive().Get("attributes")->Set("POSITION", std::int32_t{7}); }); }, General},
        {"no attributes", [] { return Triangle([](GlbModel& m) { m.Primitive().Remove("attributes"); }); }, General},
        {"mesh 1.5", [] { return Triangle([](GlbModel& m) { m.Item("nodes", 0).Set("mesh", 1.5); }); }, General},
        {"count beyond int32", [] { return Triangle([](GlbModel& m) { m.Item("accessors", 0).Set("count", JsonNode::NumberFromText("4294967299")); }); }, General},
        {"type a number", [] { return Triangle([](GlbModel& m) { m.Item("accessors", 0).Set("type", std::int32_t{3}); }); }, General},
        {"no scenes", [] { return Triangle([](GlbModel& m) { m.Root().Remove("scenes"); }); }, General},
        {"scale of two", [] { return Triangle([](GlbModel& m) { m.Item("nodes", 0).Set("scale", Numbers({1, 2})); }); }, General},
        {"factor of three", [] { return Triangle([](GlbModel& m) {
             // The base colour factor needs four numbers. A wrong length here is a structural
             // fault and gets the general sentence, as does a scale of two, whereas a matrix of 15
             // has a sentence of its own.
             m.Primitive().Set("material", static_cast<std::int32_t>(m.Material(Json(R"({"pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1]}})")))); }); },
         General},
        {"image without source", [] { return Triangle([](GlbModel& m) { Textured(m); m.Item("textures", 0).Remove("source"); }); }, General},
    };
}

TEST(GlbImporterRefusals, EachSentenceComesFromItsCheck)
{
    for (const Refusal& refusal : Refusals()) {
        // Names the case in a failure, since all rows share the one assertion below.
        SCOPED_TRACE(refusal.Case);
        EXPECT_EQ(testing::MessageOf<InvalidDataError>([&] { GlbImporter::Parse(refusal.File()); }), refusal.Message);
    }
}

TEST(GlbImporterRefusals, GeneralRefusalKeepsItsCause)
{
    try {
        // JSON that breaks off after the first name, so the failure starts in the JSON reader and
        // reaches the caller through the importer.
        GlbImporter::Parse(Chunks([](GlbWriter& w, const JsonNode&, const Bytes& b) { w.Json("{\"asset\": ").Bin(b); }));
        FAIL() << "accepted";
    } catch (const InvalidDataError& error) {
        EXPECT_EQ(error.what(), General);
        // An exception thrown with std::throw_with_nested also derives from std::nested_exception,
        // and this cast finds that side of it. It gives null for a plain InvalidDataError, hence
        // the ASSERT before the pointer is used.
        const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
        ASSERT_NE(nested, nullptr);
        // Cause and wrapper have the same type, so only rethrowing shows that a cause was really
        // stored. With none stored, rethrow_nested would end the whole process instead of failing
        // the test.
        EXPECT_THROW(nested->rethrow_nested(), InvalidDataError);
    }
    try {
        // Here the JSON is valid and the fault is in the document: mesh 9 does not exist. The
        // general sentence must carry a cause for this kind of failure too.
        GlbImporter::Parse(Triangle([](GlbModel& m) { m.Item("nodes", 0).Set("mesh", std::int32_t{9}); }));
        FAIL() << "accepted";
    } catch (const InvalidDataError& error) {
        EXPECT_EQ(error.what(), General);
        EXPECT_NE(dynamic_cast<const std::nested_exception*>(&error), nullptr);
    }
}

// The 32-bit form of the range check wraps here and lets the read land far outside the buffer.
TEST(GlbImporterRefusals, AccessorRangeIsCheckedWithoutWrapping)
{
    const Bytes file = Triangle([](GlbModel& m) {
        // The last position would end at 2147483000 + 1499999 * 2147483644 + 12, about 3.2e15,
        // which 64 bits hold easily. Kept to 32 bits, that sum wraps to -6000632, and a signed
        // comparison against the view's length would accept it. Stride and offset are both
        // multiples of 4, so alignment gives no other ground for refusal.
        m.Item("bufferViews", 0).Set("byteStride", std::int32_t{2'147'483'644});
        JsonNode& positions = m.Item("accessors", 0);
        positions.Set("byteOffset", std::int32_t{2'147'483'000});
        // One more would be refused for having too many vertices, before the range is looked at.
        positions.Set("count", std::int32_t{1'500'000});
    });
    EXPECT_EQ(testing::MessageOf<InvalidDataError>([&] { GlbImporter::Parse(file); }), "Accessor fuera de su buffer.");
}

} // namespace
} // namespace kitmoor

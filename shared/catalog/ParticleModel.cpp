/*
 * Reads, checks and loads the mesh models that particle layers of an article can carry. Parse
 * turns a layer's "model" object into a description and validates it; ValidateLayer ties that
 * description to the layer's shape and the article's kind. Load then resolves the names to files
 * and compares the real geometry and textures with what the description claims, so a
 * LoadedParticleModel comes out only when they agree. ParticleModelLayers walks an array of layers
 * and parses one model at a time, which References uses to collect asset names.
 */
#include "shared/catalog/ParticleModel.h"

#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/NativeArticle.h"
#include "shared/catalog/RecordValues.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/ImageHeaders.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <set>
#include <system_error>
#include <utility>

namespace kitmoor {

namespace {

// The list is closed: Parse refuses a member outside it. A new member has to be added here as well
// as in Json and ReadMembers.
constexpr std::array<std::string_view, 5> MemberNames = {"schema", "mesh", "textures", "triangles", "parts"};

[[noreturn]] void Unknown() { throw InvalidDataError("Formato de modelo de partículas desconocido."); }
[[noreturn]] void Limits() { throw InvalidDataError("El modelo admite hasta 2000 triángulos y 4 partes/materiales."); }
[[noreturn]] void Mismatch() { throw InvalidDataError("La geometría no coincide con el modelo de partículas."); }

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// NaN fails both comparisons and so counts as outside.
bool Within01(float value) { return value >= 0.0f && value <= 1.0f; }

// The shape of the model's members; any refusal here becomes "Modelo de partículas inválido.".
ParticleModel ReadMembers(const JsonNode& node)
{
    std::optional<std::string> mesh;
    // A missing mesh is no error at this point; it stays none, and Validate reports it as a
    // missing resource.
    if (const JsonNode* value = node.Get("mesh")) mesh = value->GetString();

    const JsonNode* textures = node.Get("textures");
    if (!textures) throw InvalidDataError("Missing member: textures");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < textures->Count(); ++i) {
        const JsonNode* name = textures->At(i);
        if (!name) throw InvalidDataError("A texture name is null.");
        names.push_back(name->GetString());
    }

    const auto integer = [&node](std::string_view member) {
        const JsonNode* value = node.Get(member);
        if (!value) throw InvalidDataError("Missing member: " + std::string(member));
        const std::optional<std::int32_t> number = value->TryGetInt32();
        if (!number) throw InvalidDataError("Not a 32-bit integer: " + std::string(member));
        return *number;
    };
    const std::int32_t triangles = integer("triangles");
    const std::int32_t parts = integer("parts");
    return ParticleModel(std::move(mesh), std::move(names), triangles, parts);
}

std::uintmax_t FileLength(const std::filesystem::path& path)
{
    // The overload with an error code is used so that a failure surfaces as an IoError with the
    // path, not as a filesystem exception.
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(path, error);
    if (error) throw IoError("Could not open \"" + path.string() + "\": " + error.message() + ".");
    return length;
}

// The "nativeLayers" array of an entry's "design" object, when the entry has one.
const JsonNode* DesignLayers(const JsonNode* entry)
{
    if (!entry) return nullptr;
    const JsonNode* design = entry->Get("design");
    if (!design || !design->IsObject()) return nullptr;
    const JsonNode* layers = design->Get("nativeLayers");
    return layers && layers->IsArray() ? layers : nullptr;
}

// Goes by shape 6 alone, whether or not the layer has a model object.
bool HasModelShape(const JsonNode* layers)
{
    if (!layers) return false;
    for (const JsonPtr& layer : layers->Items())
        if (ArticleKinds::F(layer.get(), "shape", 0.0f) == 6.0f) return true;
    return false;
}

} // namespace

ParticleModel::ParticleModel(std::optional<std::string> mesh, std::vector<std::string> textures, std::int32_t triangles,
                             std::int32_t parts)
    : Mesh(std::move(mesh)), Textures(std::move(textures)), Triangles(triangles), Parts(parts)
{
}

JsonPtr ParticleModel::Json(const ParticleModel& model)
{
    JsonPtr textures = JsonNode::Array();
    for (const std::string& name : model.Textures) textures->Push(name);
    JsonPtr object = JsonNode::Object();
    object->Set("schema", Schema);
    object->Set("mesh", model.Mesh ? JsonNode::String(*model.Mesh) : JsonPtr());
    object->Set("textures", std::move(textures));
    object->Set("triangles", model.Triangles);
    object->Set("parts", model.Parts);
    return object;
}

std::optional<ParticleModel> ParticleModel::Parse(const JsonNode* node)
{
    if (!node) return std::nullopt;
    if (!node->IsObject()) Unknown();
    const JsonNode* schema = node->Get("schema");
    if (!schema || !schema->IsString() || schema->GetString() != Schema) Unknown();
    for (const JsonMember& member : node->Members())
        if (std::find(MemberNames.begin(), MemberNames.end(), member.Name) == MemberNames.end()) Unknown();

    std::optional<ParticleModel> model;
    // Whatever goes wrong with a member comes out as one message, with the precise cause nested
    // inside it. Only the program's own errors are translated; others, such as running out of
    // memory, pass through.
    try {
        model = ReadMembers(*node);
    } catch (const KitmoorError&) {
        std::throw_with_nested(InvalidDataError("Modelo de partículas inválido."));
    }
    // Stays outside the try block so that the specific messages of Validate reach the caller
    // unchanged.
    Validate(*model);
    return model;
}

void ParticleModel::Validate(const ParticleModel& model)
{
    const auto missing = [](const std::string& name) { return name.empty(); };
    // Empty names are sorted out first, so the asset checks below get a real name.
    if (!model.Mesh || model.Mesh->empty() || std::any_of(model.Textures.begin(), model.Textures.end(), missing))
        throw InvalidDataError("Falta un recurso del modelo.");
    LocalCatalogStore::AssetName(*model.Mesh);
    // The endings are compared exactly, so "spark.MESH" does not pass for a mesh.
    if (!EndsWith(*model.Mesh, ".mesh")) Limits();
    if (model.Triangles < 1 || model.Triangles > MaxTriangles || model.Parts < 1 || model.Parts > MaxParts) Limits();
    if (model.Textures.size() > MaxTextures) Limits();
    // A set drops duplicates, so a smaller set means that a texture is listed twice: "a.png",
    // "a.png" gives 1 against 2.
    const std::set<std::string> distinct(model.Textures.begin(), model.Textures.end());
    if (distinct.size() != model.Textures.size()) Limits();
    for (const std::string& texture : model.Textures) {
        LocalCatalogStore::AssetName(texture);
        if (!EndsWith(texture, ".png") && !EndsWith(texture, ".jpg")) throw InvalidDataError("Texturas PNG/JPG únicamente.");
    }
}

// The model is parsed before the shape is looked at, so a broken model is reported first. Shape 6
// without a model passes here; a model under another shape does not, nor does shape 6 outside
// nitro and explosion.
void ParticleModel::ValidateLayer(const JsonNode* layer, std::string_view kind)
{
    const std::optional<ParticleModel> model = layer ? Parse(layer->Get("model")) : std::nullopt;
    const float shape = ArticleKinds::F(layer, "shape", 0.0f);
    // Shapes are read as floats, so 2.5 has to be refused here. NaN is refused too, as it differs
    // even from itself.
    if (std::floor(shape) != shape) throw InvalidDataError("Forma de partícula inválida.");
    if (shape == 6.0f && kind != "nitro" && kind != "explosion")
        throw InvalidDataError("Los modelos de partículas se admiten en nitros y explosiones.");
    if (model && shape != 6.0f) throw InvalidDataError("Quitá el modelo al cambiar la forma de esta capa.");
}

void ParticleModel::ValidateParts(const ParticleModel& model, std::span<const CatalogMeshPart> parts)
{
    Validate(model);
    // Validate has already limited Parts to at least 1, so the cast cannot turn a negative count
    // into a huge one.
    if (parts.size() != static_cast<std::size_t>(model.Parts)) Mismatch();
    std::int64_t triangles = 0;
    // Three vertices make one triangle: parts of 36 and 12 vertices give 12 + 4 = 16. A part
    // without vertices adds 0.
    for (const CatalogMeshPart& part : parts) triangles += part.Vertices ? static_cast<std::int64_t>(part.Vertices->size() / 3) : 0;
    if (triangles != model.Triangles) Mismatch();

    // Parts may share a texture or have none, so the names are gathered in a set. Two parts with
    // "a.png" match a description that lists it once; a listed texture that no part uses is a
    // mismatch, and so is a used one that is not listed.
    std::set<std::string> used;
    for (const CatalogMeshPart& part : parts)
        if (!part.Texture.empty()) used.insert(part.Texture);
    std::vector<std::string> expected = model.Textures;
    std::vector<std::string> found(used.begin(), used.end());
    const auto ordinal = [](const std::string& a, const std::string& b) { return Text::LessOrdinal(a, b); };
    // Both lists are put into the same order, so the order in which the description names its
    // textures is irrelevant.
    std::sort(expected.begin(), expected.end(), ordinal);
    std::sort(found.begin(), found.end(), ordinal);
    if (expected != found) Mismatch();

    for (const CatalogMeshPart& part : parts) {
        bool inside = Within01(part.Alpha) && Within01(part.Diffuse.X) && Within01(part.Diffuse.Y) && Within01(part.Diffuse.Z);
        // The comparison is negated on purpose of NaN: a vertex with a NaN coordinate fails "at
        // most the limit" and is refused, where a plain "greater than" would let it pass.
        // Comparing squares avoids a root for each vertex.
        if (inside && part.Vertices)
            for (const CatalogVertex& vertex : *part.Vertices)
                if (!(vertex.Position.LengthSquared() <= MaxRadiusSquared)) {
                    inside = false;
                    break;
                }
        if (!inside) throw InvalidDataError("El modelo de partículas debe estar centrado y normalizado a radio 1.");
    }
}

void ParticleModel::ValidateTexture(std::span<const std::uint8_t> bytes, std::string_view name)
{
    if (bytes.size() < MinTextureBytes || bytes.size() > MaxTextureBytes)
        throw InvalidDataError("Cada textura debe ocupar hasta 2 MiB.");
    // The ending of the name picks the header reader. With another ending the size stays none and
    // is refused together with images that are too large.
    std::optional<ImageSize> size;
    if (EndsWith(name, ".png")) size = ImageHeaders::Png(bytes);
    else if (EndsWith(name, ".jpg")) size = ImageHeaders::Jpeg(bytes);
    if (!size || size->Width < 1 || size->Width > MaxTextureSide || size->Height < 1 || size->Height > MaxTextureSide)
        throw InvalidDataError("Texturas de partículas: PNG/JPG hasta 1024 × 1024.");
}

// The description is validated inside ValidateParts, after the mesh is read and before any texture
// name is resolved.
LoadedParticleModel ParticleModel::Load(const ParticleModel& model,
                                        const std::function<std::filesystem::path(const std::string&)>& resolve)
{
    const std::filesystem::path meshPath = resolve(model.Mesh.value_or(std::string()));
    // The length is taken from the file system first, so an oversized mesh is refused without
    // being read.
    if (FileLength(meshPath) > MaxMeshBytes) throw InvalidDataError("Geometría de partículas demasiado grande.");
    std::vector<CatalogMeshPart> parts = CatalogMeshReader::Read(meshPath);
    ValidateParts(model, parts);

    LoadedParticleModel::TextureMap paths;
    for (const std::string& name : model.Textures) {
        const std::filesystem::path path = resolve(name);
        // Same early test as for the mesh; ValidateTexture then checks the bytes actually read,
        // including the minimum size and the dimensions.
        if (FileLength(path) > MaxTextureBytes) throw InvalidDataError("Textura de partículas demasiado grande.");
        ValidateTexture(Files::ReadAllBytes(path), name);
        // Only the path is kept; the bytes were needed just for the check.
        paths[name] = path;
    }
    return LoadedParticleModel(model, std::move(parts), std::move(paths));
}

// A null array gives an empty range, so callers need no test of their own.
ParticleModelLayers ParticleModel::In(const JsonNode* layers) { return ParticleModelLayers(layers); }

// Parses no model, so an article with a malformed one can still be asked.
bool ParticleModel::Uses(const NativeArticle& article)
{
    return HasModelShape(article.Emitters.get()) || HasModelShape(DesignLayers(article.Entry.get()));
}

// Names come in order of first appearance, emitters before design layers, each once. The iteration
// parses every model it meets, so a malformed one throws here.
std::vector<std::string> ParticleModel::References(const NativeArticle& article)
{
    std::vector<std::string> names;
    const auto add = [&names](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    // The cast gives both elements the same type, which the braced list needs to deduce its own.
    for (const JsonNode* layers : {static_cast<const JsonNode*>(article.Emitters.get()), DesignLayers(article.Entry.get())})
        for (const ParticleModel& model : In(layers)) {
            if (model.Mesh) add(*model.Mesh);
            for (const std::string& texture : model.Textures) add(texture);
        }
    return names;
}

std::string ParticleModel::ToString() const
{
    std::string textures = "[";
    for (std::size_t i = 0; i < Textures.size(); ++i) textures += (i == 0 ? " " : ", ") + Textures[i];
    textures += Textures.empty() ? "]" : " ]";
    return "ParticleModel { Mesh = " + Mesh.value_or(std::string()) + ", Textures = " + textures +
           ", Triangles = " + RecordValues::Text(Triangles) + ", Parts = " + RecordValues::Text(Parts) + " }";
}

// Parts and paths are moved into shared constant objects, so copies of a loaded model share them
// instead of duplicating the geometry.
LoadedParticleModel::LoadedParticleModel(ParticleModel spec, std::vector<CatalogMeshPart> parts, TextureMap texturePaths)
    : Spec(std::move(spec)),
      Parts(std::make_shared<const std::vector<CatalogMeshPart>>(std::move(parts))),
      TexturePaths(std::make_shared<const TextureMap>(std::move(texturePaths)))
{
}

// Parts and paths compare as shared pointers, not by content. A copy equals its source, but two
// separate loads of the same model are unequal.
bool LoadedParticleModel::operator==(const LoadedParticleModel& other) const
{
    return Spec == other.Spec && Parts == other.Parts && TexturePaths == other.TexturePaths;
}

// Seeks at once, so begin() already stands on the first model and can throw, either for a node
// that is no array or for a malformed model.
ParticleModelLayers::Iterator::Iterator(const JsonNode* layers, std::size_t from) : layers_(layers), next_(from)
{
    if (layers_) layers_->RequireKind(JsonKind::Array);
    Seek();
}

ParticleModelLayers::Iterator& ParticleModelLayers::Iterator::operator++()
{
    // next_ already lies behind the current layer, so searching on from there is the whole step.
    Seek();
    return *this;
}

void ParticleModelLayers::Iterator::Seek()
{
    while (layers_ && next_ < layers_->Count()) {
        // The position moves on before the layer is examined, so null layers and those without a
        // model are passed over. With null, a layer without a model and one with a model, begin()
        // stops at the third with next_ at 3.
        const JsonNode* layer = layers_->At(next_++);
        if (!layer) continue;
        current_ = ParticleModel::Parse(layer->Get("model"));
        if (current_) return;
    }
    // Running out of layers puts the iterator back into the state of a default one, which is what
    // end() returns; without this reset a loop could not recognise its end.
    layers_ = nullptr;
    next_ = 0;
    current_.reset();
}

ParticleModelLayers::Iterator ParticleModelLayers::begin() const { return Iterator(layers_, 0); }

ParticleModelLayers::Iterator ParticleModelLayers::end() const { return Iterator(); }

} // namespace kitmoor

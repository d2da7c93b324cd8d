/*
 * Brings outside files into the open article and decides which sound it uses. An import reads and
 * checks its input, stores the assets in the catalog, and only then records their names through
 * Edit, so a failure on the way leaves the article unchanged. The choice of sound rests on three
 * places: the audio's sourceMode, the sound link and Sound. AudioSource reads them in that order,
 * so a method that selects one source has to clear those that outrank it.
 */
#include "editor/article/ArticleWorkspace.h"

#include "editor/article/GlbImporter.h"
#include "editor/article/LoopAudio.h"
#include "editor/article/NativeSound.h"
#include "editor/article/WavFile.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ParticleModel.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Text.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace kitmoor {

namespace {

constexpr std::string_view ParticleLayerMessage = "Elegí una capa de nitro o explosión.";
constexpr std::string_view ParticleSizeMessage = "Usá un GLB estático de hasta 32 MiB.";
constexpr std::string_view ParticleBudgetMessage = "Simplificá el GLB: máximo 2000 triángulos y 4 partes/materiales; "
                                                   "recomendado hasta 800 triángulos y un material.";
constexpr float MinParticleRadius = 0.00001f;

// A holder that is null or not an object is replaced by an empty object, and what it held is lost.
// The reference points into the holder, so it ends when the holder is reassigned.
JsonNode& ObjectMember(JsonPtr& holder)
{
    if (!holder || !holder->IsObject()) holder = JsonNode::Object();
    return *holder;
}

std::optional<std::string> NonEmptyText(const JsonNode* object, std::string_view key)
{
    if (!object || !object->IsObject()) return std::nullopt;
    const JsonNode* value = object->Get(key);
    if (!value || !value->IsString() || value->GetString().empty()) return std::nullopt;
    return value->GetString();
}

// The file's size without reading it; a missing file is the file-not-found
// error of the read.
std::uintmax_t SizeOf(const std::filesystem::path& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) Files::ReadAllBytes(path);
    return error ? 0 : size;
}

// The reference points into the article's emitters and holds only while that list is left alone.
// When this throws inside Edit, the edited copy is dropped and the open article stays as it was.
JsonNode& Layer(NativeArticle& article, int index)
{
    if (!article.Emitters || !article.Emitters->IsArray() || index < 0 ||
        static_cast<std::size_t>(index) >= article.Emitters->Count())
        throw InvalidArgumentError("Capa fuera de rango: " + std::to_string(index));
    JsonNode* layer = article.Emitters->At(static_cast<std::size_t>(index));
    if (!layer || !layer->IsObject()) throw InvalidDataError("La capa no es un objeto.");
    return *layer;
}

// A fraction is cut toward zero, so 6.9 counts as shape 6. NaN and infinity count as 0, because
// converting them to int is undefined.
int ShapeOf(const JsonNode& layer)
{
    const float shape = ArticleKinds::F(&layer, "shape", 0.0f);
    return std::isfinite(shape) ? static_cast<int>(std::trunc(shape)) : 0;
}

// Callers use this only when a layer turns into shape 6, the one that carries a model; a layer
// that already has that shape keeps its current values.
void ModelLayerDefaults(JsonNode& layer)
{
    layer.Set("modelTint", std::int32_t{0});
    layer.Set("additive", std::int32_t{0});
    layer.Set("opacity", std::int32_t{1});
    layer.Set("endOpacity", std::int32_t{0});
}

} // namespace

void ArticleWorkspace::ImportMesh(const std::filesystem::path& path, const BodyCallback& callback)
{
    if (!current_ || !ArticleKinds::Model(current_->Kind))
        throw InvalidDataError("Este artículo no usa un modelo GLB.");
    const ImportedBody body = GlbImporter::Read(path);
    // The callback sees the body before anything is stored, so an exception from it cancels the
    // import with nothing written.
    if (callback) callback(body);

    const std::string mesh = store_.Catalog().Put(GlbImporter::MeshBytes(body.Parts), ".mesh");
    std::vector<std::string> textures;
    for (const ImportedTexture& texture : body.Textures) textures.push_back(PutNamed(texture.Bytes, texture.Name));
    const std::string source = store_.Catalog().Put(body.Source, ".glb");

    Edit(
        [&](NativeArticle& article) {
            article.Mesh = mesh;
            article.Source = source;
            article.Textures = textures;
            // The model fields start again from their defaults, so a transform set for the former
            // mesh does not carry over to the new one.
            article.Model = ArticleKinds::Defaults(ArticleKinds::ModelFields());
            article.Model->Set("paintMode", std::int32_t{1});
        },
        true);
}

void ArticleWorkspace::ImportSound(const std::filesystem::path& path)
{
    // A huge file is refused by its size, before it is read into memory.
    if (SizeOf(path) > WavFile::MaxBytes) throw InvalidDataError(std::string(NativeSound::SizeMessage));
    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(path);
    NativeSound::Validate(bytes);
    const std::string name = store_.Catalog().Put(bytes, ".wav");
    Edit(
        [&](NativeArticle& article) {
            article.Sound = name;
            // AudioSource prefers synth mode and a link to Sound, so both have to go or the
            // imported wave would not be used.
            if (article.Links && article.Links->IsObject()) article.Links->Remove("sound");
            JsonNode& audio = ObjectMember(article.Audio);
            audio.Remove("sourceMode");
            LoopAudio::Reset(audio);
        },
        true);
}

bool ArticleWorkspace::UsesSynth(const NativeArticle& article)
{
    if (!article.Audio || !article.Audio->IsObject()) return false;
    const JsonNode* mode = article.Audio->Get("sourceMode");
    return mode && mode->IsString() && mode->GetString() == "synth";
}

// Does not resolve the link: one that points to a sound not yet saved still counts as recorded,
// while AudioSource would throw on it.
bool ArticleWorkspace::UsesRecordedAudio(const NativeArticle& article)
{
    return !UsesSynth(article) && (article.Sound.has_value() || NonEmptyText(article.Links.get(), "sound").has_value());
}

// Finds a wave to go back to: Sound, else the audio's loopSource if that asset still exists. Sound
// is returned without looking for its file.
std::optional<std::string> ArticleWorkspace::RetainedWave(const NativeArticle& article) const
{
    if (article.Sound) return article.Sound;
    if (!article.Audio || !article.Audio->IsObject()) return std::nullopt;
    const JsonNode* source = article.Audio->Get("loopSource");
    if (!source || !source->IsString()) return std::nullopt;
    try {
        if (HasAsset(source->GetString())) return source->GetString();
    } catch (const std::exception&) {
        // A name that is no asset name ("../x.wav") names no retained file.
    }
    return std::nullopt;
}

// Sound is left in the article, which lets UseRecordedWave switch back without a new import. The
// link is removed and not remembered.
void ArticleWorkspace::UseSynth()
{
    Edit(
        [](NativeArticle& article) {
            ObjectMember(article.Audio).Set("sourceMode", "synth");
            if (article.Links && article.Links->IsObject()) article.Links->Remove("sound");
        },
        true);
}

void ArticleWorkspace::UseRecordedWave()
{
    // The lookup comes before Edit, so a failure is reported with no draft written. Having no
    // article open gives the same error as having no wave.
    const std::optional<std::string> wave = current_ ? RetainedWave(*current_) : std::nullopt;
    if (!wave) throw InvalidDataError("Importá primero un WAV.");
    Edit(
        [&](NativeArticle& article) {
            article.Sound = *wave;
            ObjectMember(article.Audio).Remove("sourceMode");
            if (article.Links && article.Links->IsObject()) article.Links->Remove("sound");
        },
        true);
}

void ArticleWorkspace::LinkSound(std::string_view key, std::optional<std::string_view> id)
{
    Edit(
        [&](NativeArticle& article) {
            // No id is the empty link: the document refuses a null link, and "" reads as none everywhere.
            ObjectMember(article.Links).Set(key, id ? *id : std::string_view());
            // A linked sound can only take effect once synth mode is off. Clearing the link turns
            // synth mode off too; the choice then falls to Sound or, without one, to synthesis.
            if (key == "sound") ObjectMember(article.Audio).Remove("sourceMode");
        },
        true);
}

// Returns the wave's bytes with the name of the asset they were read from, or with no name when
// they were synthesised. Synthesis is used both on request and when neither a link nor Sound is
// set.
std::pair<std::vector<std::uint8_t>, std::optional<std::string>>
ArticleWorkspace::AudioSource(const NativeArticle& article) const
{
    const bool loop = article.Kind == "engine" || article.Kind == "nitro" || article.Kind == "wheel";
    const auto synthesized = [&] {
        return std::pair{NativeSound::Generate(article.Audio.get(), loop), std::optional<std::string>()};
    };
    if (UsesSynth(article)) return synthesized();

    std::optional<std::string> asset;
    if (const std::optional<std::string> link = NonEmptyText(article.Links.get(), "sound")) {
        if (const std::optional<NativeArticle> linked = SavedArticle(*link, "sound")) {
            const JsonNode* entry = linked->Entry && linked->Entry->IsObject() ? linked->Entry.get() : nullptr;
            asset = NonEmptyText(entry ? entry->Get("sound") : nullptr, "file");
        }
        // A link that cannot be resolved throws instead of falling back to Sound, so a different
        // sound does not slip in.
        if (!asset) throw InvalidDataError("Guardá primero el sonido vinculado.");
    } else {
        asset = article.Sound;
    }
    if (!asset) return synthesized();
    return {Files::ReadAllBytes(AssetPath(*asset)), asset};
}

void ArticleWorkspace::SetParticleShape(int layer, int shape)
{
    Edit(
        [&](NativeArticle& article) {
            JsonNode& target = Layer(article, layer);
            // The old shape must be read before it is overwritten. Going from 2 to 6 sets the
            // model defaults, 6 to 6 keeps the layer's values, and 6 to 2 removes the model.
            const int old = ShapeOf(target);
            target.Set("shape", std::int32_t{shape});
            if (shape != 6) target.Remove("model");
            if (shape == 6 && old != 6) ModelLayerDefaults(target);
        },
        true);
}

void ArticleWorkspace::ImportParticleModel(const std::filesystem::path& path, int layer, const BodyCallback& callback,
                                           const BodyTransform& transform)
{
    // The layer is checked before the file is touched. The order of the tests matters: Count is
    // asked only of emitters known to be a non-null array, and the cast only sees an index that is
    // not negative.
    if (!current_ || (current_->Kind != "nitro" && current_->Kind != "explosion") || layer < 0 || !current_->Emitters ||
        !current_->Emitters->IsArray() || static_cast<std::size_t>(layer) >= current_->Emitters->Count())
        throw InvalidDataError(std::string(ParticleLayerMessage));
    const std::string extension = path.extension().string();
    if (!Text::EqualsOrdinalIgnoreCase(extension, ".glb")) throw InvalidDataError(std::string(ParticleSizeMessage));
    if (SizeOf(path) > MaxParticleModelBytes) throw InvalidDataError(std::string(ParticleSizeMessage));

    ImportedBody body = GlbImporter::Read(path);
    // These limits apply to the file as read, before transform runs. What transform returns goes
    // through ValidateTexture and ValidateParts further down.
    if (body.Triangles > ParticleModel::MaxTriangles ||
        body.Parts.size() > static_cast<std::size_t>(ParticleModel::MaxParts))
        throw InvalidDataError(std::string(ParticleBudgetMessage));
    if (transform) body = transform(std::move(body));
    for (const ImportedTexture& texture : body.Textures) ParticleModel::ValidateTexture(texture.Bytes, texture.Name);

    // Bounds comes from the body after transform, so a transform that moves vertices must update
    // it or the model ends up off centre. For vertices (0,0,0) and (6,8,0) the centre is (3,4,0)
    // and the radius 5, which puts them at (-0.6,-0.8,0) and (0.6,0.8,0).
    const Vector3 centre = (body.Bounds.Min + body.Bounds.Max) / 2.0f;
    float radius = 0.0f;
    for (const CatalogMeshPart& part : body.Parts) {
        if (!part.Vertices) continue;
        for (const CatalogVertex& vertex : *part.Vertices)
            radius = std::max(radius, (vertex.Position - centre).Length());
    }
    // The radius is a divisor below. A body without vertices leaves it at 0 and is refused here.
    if (!std::isfinite(radius) || radius < MinParticleRadius)
        throw InvalidDataError("El modelo no tiene tamaño válido.");

    std::vector<CatalogMeshPart> parts;
    parts.reserve(body.Parts.size());
    for (const CatalogMeshPart& part : body.Parts) {
        std::vector<CatalogVertex> vertices = part.Vertices ? *part.Vertices : std::vector<CatalogVertex>();
        for (CatalogVertex& vertex : vertices) vertex.Position = (vertex.Position - centre) / radius;
        parts.emplace_back(part.Texture, part.Diffuse, part.Alpha, part.Roughness, part.Metalness, part.Lit,
                           std::move(vertices));
    }
    // The callback gets the normalised parts, not those of the file, and can still cancel the
    // import by throwing, as nothing has been stored yet.
    body.Parts = parts;
    if (callback) callback(body);

    const std::vector<std::uint8_t> bytes = GlbImporter::MeshBytes(parts);
    std::vector<std::string> textures;
    for (const ImportedTexture& texture : body.Textures) textures.push_back(texture.Name);
    // Sorting makes the model's texture list independent of the order in the GLB.
    std::sort(textures.begin(), textures.end());
    // The mesh name is worked out from the hash, so the model can be validated before any asset is
    // stored.
    const ParticleModel model(LocalCatalogStore::Hash(bytes) + ".mesh", textures, body.Triangles,
                              static_cast<std::int32_t>(parts.size()));
    ParticleModel::ValidateParts(model, parts);

    store_.Catalog().Put(bytes, ".mesh");
    for (const ImportedTexture& texture : body.Textures) PutNamed(texture.Bytes, texture.Name);
    const std::string source = store_.Catalog().Put(body.Source, ".glb");

    Edit(
        [&](NativeArticle& article) {
            JsonNode& target = Layer(article, layer);
            // Must come before shape is set to 6, or the layer would already look like a model
            // layer and miss its defaults.
            if (ShapeOf(target) != 6) ModelLayerDefaults(target);
            target.Set("shape", std::int32_t{6});
            target.Set("model", ParticleModel::Json(model));
            // A source name already listed is not added again, so one GLB used in two layers is
            // kept once.
            if (std::find(article.Originals.begin(), article.Originals.end(), source) == article.Originals.end())
                article.Originals.push_back(source);
        },
        true);
    // Set after Edit, which may write a notice of its own. Layers count from 0 here and from 1 in
    // the text, so layer 0 reads as CAPA 1.
    notice_ = "MODELO EN CAPA " + std::to_string(layer + 1) + " · " + std::to_string(model.Triangles) +
              " TRIÁNGULOS · " + std::to_string(model.Parts) + " PARTES · " + std::to_string(body.OmittedPbrMaps) +
              " MAPAS PBR OMITIDOS";
}

} // namespace kitmoor

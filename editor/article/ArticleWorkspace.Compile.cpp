/*
 * Turns the open article into its catalog form: a clone is validated, its mesh and sound are
 * prepared, and the results go into the clone's entry, while current_ stays as it was.
 * PreparedMesh bakes the model transform and finish into the parts; Compile then adds the blocks
 * that the article's kind calls for, such as effect, design or sound. With writeAssets false the
 * prepared mesh and wave are not put into the catalog, though the checks still run and
 * preparedSound_ is still replaced. A failed check throws, so a caller gets a whole article or
 * none.
 */
#include "editor/article/ArticleWorkspace.h"

#include "editor/article/GlbImporter.h"
#include "editor/article/LoopAudio.h"
#include "editor/article/NativeSound.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/NativePaint.h"
#include "shared/catalog/ParticleModel.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace kitmoor {

namespace {

constexpr float MinWheelRadius = 0.00001f;
constexpr float MinWheelWidth = 0.001f;

const JsonNode* ObjectOrNull(const JsonPtr& node) { return node && node->IsObject() ? node.get() : nullptr; }

// A missing key and a value of another type both give nullopt; an empty string is returned as it
// is, so callers that care must test for it.
std::optional<std::string> TextOf(const JsonNode* object, std::string_view key)
{
    if (!object || !object->IsObject()) return std::nullopt;
    const JsonNode* value = object->Get(key);
    if (!value || !value->IsString()) return std::nullopt;
    return value->GetString();
}

} // namespace

// Reads the stored mesh and returns transformed copies of its parts. The stored mesh stays as
// imported, so compiling twice does not apply the transform twice.
std::vector<CatalogMeshPart> ArticleWorkspace::PreparedMesh(const NativeArticle& article) const
{
    if (!article.Mesh) throw InvalidDataError("Importá un GLB antes de guardar.");
    const std::vector<CatalogMeshPart> source = CatalogMeshReader::Read(AssetPath(*article.Mesh));
    const JsonNode* model = ObjectOrNull(article.Model);

    Matrix m = ArticleKinds::Transform(model);
    // Normals need the inverse transpose, or a non-uniform scale would tilt them off the surface.
    // Taking it before the wheel step changes m makes no difference: that step adds a translation,
    // which normals ignore, and a uniform scale, which the normalising below removes.
    const Matrix n = Matrix::Transpose(Matrix::Invert(m));

    // A wheel is recentred on its bounding box and scaled to radius 1. X is the axle, so the
    // radius comes from Y and Z alone. With extents X 0.2, Y 0.8 and Z 0.6, r is 0.4, the scale is
    // 2.5 and the width along X becomes 0.5.
    if (article.Kind == "wheel") {
        Vector3 low(std::numeric_limits<float>::infinity());
        Vector3 high(-std::numeric_limits<float>::infinity());
        for (const CatalogMeshPart& part : source) {
            if (!part.Vertices) continue;
            for (const CatalogVertex& vertex : *part.Vertices) {
                const Vector3 p = Vector3::Transform(vertex.Position, m);
                low = Vector3::Min(low, p);
                high = Vector3::Max(high, p);
            }
        }
        const float r = std::max(high.Y - low.Y, high.Z - low.Z) / 2.0f;
        // Also refuses a mesh without vertices, whose extents are not finite.
        if (!(r >= MinWheelRadius) || !std::isfinite(r))
            throw InvalidDataError("Orientá la rueda con el eje de giro en X.");
        const Vector3 centre = (low + high) / 2.0f;
        // The centre was measured after m, so the shift has to follow m and come before the scale;
        // after the scale it would be off by the factor r.
        m = m * Matrix::CreateTranslation(-centre) * Matrix::CreateScale(1.0f / r);
    }

    const std::optional<NativePaint> paint = NativePaint::FromModel(model);
    const bool preserve = model && ArticleKinds::F(model, "preserveMaterials", 0.0f) == 1.0f;
    // With native paint the white tint leaves each part's diffuse unchanged. Without it the model
    // colour multiplies the diffuse: 0.5 with red 0.4 gives 0.2.
    const Vector3 tint = paint ? Vector3(1.0f, 1.0f, 1.0f)
                               : Vector3(ArticleKinds::F(model, "red", 1.0f), ArticleKinds::F(model, "green", 1.0f),
                                         ArticleKinds::F(model, "blue", 1.0f));
    const float roughness = ArticleKinds::F(model, "roughness", 0.45f);
    const float metalness = ArticleKinds::F(model, "metalness", 0.15f);

    std::vector<CatalogMeshPart> parts;
    parts.reserve(source.size());
    for (const CatalogMeshPart& part : source) {
        // A part without a vertex buffer still yields a part with an empty list, so the count and
        // order of parts match the source.
        std::vector<CatalogVertex> vertices;
        if (part.Vertices) {
            vertices.reserve(part.Vertices->size());
            for (const CatalogVertex& vertex : *part.Vertices) {
                CatalogVertex moved = vertex;
                moved.Position = Vector3::Transform(vertex.Position, m);
                const Vector3 normal = Vector3::TransformNormal(vertex.Normal, n);
                const float length = normal.LengthSquared();
                // A normal whose squared length is 1e-10 or less becomes straight up instead of
                // being divided by almost zero. A NaN length fails the comparison and ends the
                // same way.
                moved.Normal = length > 1e-10f ? normal / std::sqrt(length) : Vector3(0.0f, 1.0f, 0.0f);
                vertices.push_back(moved);
            }
        }
        // Native paint or preserved materials keep each part's own roughness and metalness;
        // otherwise the model's two values replace them on every part.
        const bool own = paint.has_value() || preserve;
        parts.emplace_back(part.Texture, part.Diffuse * tint, part.Alpha, own ? part.Roughness : roughness,
                           own ? part.Metalness : metalness, part.Lit, std::move(vertices));
    }
    return parts;
}

NativeArticle ArticleWorkspace::Compile(bool writeAssets)
{
    if (!current_) throw InvalidOperationError("Sin artículo");
    NativeArticle article = current_->Clone();
    article.Validate();
    if (!article.Entry || !article.Entry->IsObject())
        throw InvalidDataError("La entrada del artículo no es un objeto.");
    JsonPtr entry = article.Entry->Clone();
    // kind, model and audio point into article, so its Kind, Model and Audio must not be replaced
    // while the steps below use them.
    const std::optional<std::string_view> kind = article.Kind;
    const JsonNode* model = ObjectOrNull(article.Model);
    const JsonNode* audio = ObjectOrNull(article.Audio);

    if (ArticleKinds::Model(kind)) {
        const std::optional<NativePaint> paint = NativePaint::FromModel(model);
        if (paint) NativePaint::Validate(*paint);
        entry->Set("nativePaint", paint ? NativePaint::Json(*paint) : JsonPtr());

        const std::vector<CatalogMeshPart> parts = PreparedMesh(article);
        // A dry run names the imported mesh, since the baked one is not stored. The parts are
        // built either way, for their checks and for the wheel width.
        entry->Set("mesh", writeAssets ? store_.Catalog().Put(GlbImporter::MeshBytes(parts), ".mesh") : *article.Mesh);

        if (kind == "wheel") {
            float low = std::numeric_limits<float>::infinity();
            float high = -std::numeric_limits<float>::infinity();
            for (const CatalogMeshPart& part : parts) {
                if (!part.Vertices) continue;
                for (const CatalogVertex& vertex : *part.Vertices) {
                    low = std::min(low, vertex.Position.X);
                    high = std::max(high, vertex.Position.X);
                }
            }
            // The parts already have radius 1, so this width is relative to the radius. The
            // negated comparison below refuses NaN as well as a width under the minimum.
            entry->Set("width", high - low);
            if (!(entry->Get("width")->GetFloat() >= MinWheelWidth)) throw InvalidDataError("La rueda no tiene ancho.");
        }
        if (kind == "cannon") {
            // The accent is copied out before the effect is replaced. Other members of the old
            // effect are dropped, and the muzzle is rebuilt from the model fields.
            const std::optional<std::string> accent = TextOf(entry->Get("effect"), "accent");
            JsonPtr effect = JsonNode::Object();
            effect->Set("accent", accent.value_or("#ffcf43"));
            JsonPtr muzzle = JsonNode::Array();
            muzzle->Push(ArticleKinds::F(model, "muzzleX", 0.0f));
            muzzle->Push(ArticleKinds::F(model, "muzzleY", 0.1f));
            muzzle->Push(ArticleKinds::F(model, "muzzleZ", -0.3f));
            effect->Set("muzzle", std::move(muzzle));
            entry->Set("effect", std::move(effect));
        }
    }

    if (ArticleKinds::Effect(kind)) {
        if (!article.Emitters || !article.Emitters->IsArray() || article.Emitters->Count() == 0)
            throw InvalidDataError("Agregá un emisor.");
        const auto resolve = [this](const std::string& name) { return AssetPath(name); };
        // The loaded models are not used; an exception from loading one stops the compile before
        // the layers reach the design.
        for (const ParticleModel& layerModel : ParticleModel::In(article.Emitters.get()))
            ParticleModel::Load(layerModel, resolve);

        // An existing design keeps its other members and has only nativeLayers replaced. It is
        // cloned first because Set puts the new design in the place old points to.
        const JsonNode* old = entry->Get("design");
        JsonPtr design;
        if (old && old->IsObject()) {
            design = old->Clone();
        } else {
            design = JsonNode::Object();
            design->Set("style", kind == "explosion" ? "plasma" : "flame");
            design->Set("color", "#ffaa22");
            design->Set("accent", "#ffee99");
            design->Set("nozzleCount", std::int32_t{1});
            design->Set("nozzleGap", std::int32_t{0});
        }
        design->Set("nativeLayers", article.Emitters->Clone());
        entry->Set("design", std::move(design));
    }

    // Unlike an effect's design, this one is rebuilt from the audio fields alone, so nothing of an
    // earlier design survives.
    if (kind == "engine") {
        JsonPtr design = JsonNode::Object();
        design->Set("sampleIdleRate", ArticleKinds::F(audio, "idle", 1.0f));
        design->Set("sampleSpeedRate", ArticleKinds::F(audio, "speed", 0.04f));
        design->Set("sampleBoostRate", ArticleKinds::F(audio, "boost", 0.3f));
        entry->Set("design", std::move(design));
    }

    auto [wav, asset] = AudioSource(article);
    NativeSound::Validate(wav);
    // A synthesised wave comes without an asset name and skips the loop preparation.
    if (LoopAudio::Supported(kind) && asset) wav = LoopAudio::Prepare(article, wav, *asset);
    preparedSound_ = wav;
    const std::string file = writeAssets ? store_.Catalog().Put(wav, ".wav") : LocalCatalogStore::Hash(wav) + ".wav";
    const bool loop = kind == "engine" || kind == "nitro" || kind == "wheel";
    JsonPtr sound = JsonNode::Object();
    sound->Set("file", file);
    sound->Set("volume", ArticleKinds::F(audio, "volume", 0.5f));
    sound->Set("rate", ArticleKinds::F(audio, "rate", 1.0f));
    sound->Set("baseRate", std::int32_t{1});
    sound->Set("loop", loop);

    // The impact sound is the linked saved sound, else the entry's existing one, else a copy of
    // the projectile's own sound. That copy must be made before sound is moved into the entry. A
    // link that leads to no saved sound throws rather than falling through.
    if (kind == "projectile") {
        JsonPtr impact;
        if (const std::optional<std::string> link = TextOf(article.Links.get(), "impactSound");
            link && !link->empty()) {
            const std::optional<NativeArticle> linked = SavedArticle(*link, "sound");
            const JsonNode* linkedSound = linked ? ObjectOrNull(linked->Entry) : nullptr;
            if (linkedSound) linkedSound = linkedSound->Get("sound");
            if (!linkedSound) throw InvalidDataError("Guardá el sonido de impacto vinculado.");
            impact = linkedSound->Clone();
        } else if (const JsonNode* existing = entry->Get("impactSound")) {
            impact = existing->Clone();
        } else {
            impact = sound->Clone();
        }
        entry->Set("sound", std::move(sound));
        entry->Set("impactSound", std::move(impact));
    } else {
        entry->Set("sound", std::move(sound));
    }

    if (kind == "pack" && article.Links && article.Links->IsObject()) {
        // The garage catalog is built at the first link that needs it and reused for the rest. An
        // unknown link name gives a negative slot, which has to be tested first below because
        // fresh may still be null then.
        std::unique_ptr<GarageCatalog> fresh;
        for (const JsonMember& link : article.Links->Members()) {
            if (!link.Value || !link.Value->IsString() || link.Value->GetString().empty()) continue;
            const int slot = link.Name == "vehicle" ? 0 : ArticleKinds::Row(link.Name);
            if (slot >= 0 && !fresh)
                fresh = std::make_unique<GarageCatalog>(garageFolder_, store_.Catalog().DirectoryPath());
            if (slot < 0 || !fresh->Contains(slot, link.Value->GetString()))
                throw InvalidDataError("Guardá primero las piezas del pack.");
        }
    }

    // The new entry must be in place first, since the presentation content is computed from the
    // article. The review is stamped again only if it counts for that content; otherwise it is
    // left as it was.
    article.Entry = std::move(entry);
    const JsonPtr content = CatalogReadiness::PresentationContent(article);
    if (CatalogReadiness::Reviewed(article.PresentationReview, content.get()))
        article.PresentationReview = CatalogReadiness::Stamp(content.get());
    return article;
}

} // namespace kitmoor

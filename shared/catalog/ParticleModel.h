#pragma once

#include "shared/catalog/CatalogMeshPart.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class NativeArticle;
struct LoadedParticleModel;
class ParticleModelLayers;

// The small 3-D model that a particle layer of shape 6 emits: a content-addressed mesh file and up
// to four textures, with the triangle and part counts the mesh must have.
struct ParticleModel {
    static constexpr std::string_view Schema = "vokra-spyre-particle-model@1";
    static constexpr std::int32_t MaxTriangles = 2000;
    static constexpr std::int32_t MaxParts = 4;
    static constexpr std::size_t MaxTextures = 4;
    static constexpr std::uintmax_t MaxMeshBytes = 524288;
    static constexpr std::uintmax_t MaxTextureBytes = 2097152;
    static constexpr std::size_t MinTextureBytes = 24;
    static constexpr std::uint32_t MaxTextureSide = 1024;
    static constexpr float MaxRadiusSquared = 1.002f;

    std::optional<std::string> Mesh;
    std::vector<std::string> Textures;
    std::int32_t Triangles = 0;
    std::int32_t Parts = 0;

    ParticleModel() = default;
    ParticleModel(std::optional<std::string> mesh, std::vector<std::string> textures, std::int32_t triangles,
                  std::int32_t parts);

    // {"schema", "mesh", "textures", "triangles", "parts"}.
    static JsonPtr Json(const ParticleModel& model);
    // None for an absent node; otherwise a validated model. Every refusal is an InvalidDataError.
    static std::optional<ParticleModel> Parse(const JsonNode* node);
    static void Validate(const ParticleModel& model);
    // The layer's "model" and "shape" must agree, and only nitros and explosions emit models. An
    // absent layer has neither.
    static void ValidateLayer(const JsonNode* layer, std::string_view kind);
    // The loaded geometry must have the declared counts and textures, plain materials and every
    // vertex inside the unit sphere.
    static void ValidateParts(const ParticleModel& model, std::span<const CatalogMeshPart> parts);
    // Size limits of the file and of the picture, whose size is read from the PNG or JPEG header.
    static void ValidateTexture(std::span<const std::uint8_t> bytes, std::string_view name);
    // Reads and checks the mesh and the textures; a missing file is an IoError.
    static LoadedParticleModel Load(const ParticleModel& model,
                                    const std::function<std::filesystem::path(const std::string&)>& resolve);
    // The models of the layers that have one, each parsed as the walk reaches it.
    static ParticleModelLayers In(const JsonNode* layers);

    // Whether any emitter or design layer of the article has shape 6.
    static bool Uses(const NativeArticle& article);
    // Mesh and texture names of the article's particle models, each once, in first-use order.
    static std::vector<std::string> References(const NativeArticle& article);

    // "ParticleModel { Mesh = …, Textures = [ …, … ], Triangles = …, Parts = … }"
    std::string ToString() const;
    bool operator==(const ParticleModel&) const = default;
};

// A particle model ready to draw. Equal only to a model of an equal record that shares this load's
// geometry and texture map, so the renderer can batch by it without comparing vertices.
struct LoadedParticleModel {
    using TextureMap = std::map<std::string, std::filesystem::path>;

    ParticleModel Spec;
    std::shared_ptr<const std::vector<CatalogMeshPart>> Parts;
    std::shared_ptr<const TextureMap> TexturePaths;

    LoadedParticleModel(ParticleModel spec, std::vector<CatalogMeshPart> parts, TextureMap texturePaths);

    bool operator==(const LoadedParticleModel& other) const;
};

// The lazy sequence of ParticleModel::In: a bad "model" fails when the walk reaches its layer.
class ParticleModelLayers {
public:
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ParticleModel;
        using difference_type = std::ptrdiff_t;
        using pointer = const ParticleModel*;
        using reference = const ParticleModel&;

        Iterator() = default;
        const ParticleModel& operator*() const { return *current_; }
        const ParticleModel* operator->() const { return &*current_; }
        Iterator& operator++();
        void operator++(int) { ++*this; }
        bool operator==(const Iterator& other) const { return layers_ == other.layers_ && next_ == other.next_; }

    private:
        friend class ParticleModelLayers;
        Iterator(const JsonNode* layers, std::size_t from);
        // Moves to the next layer with a model, or to the end.
        void Seek();

        const JsonNode* layers_ = nullptr;
        std::size_t next_ = 0;
        std::optional<ParticleModel> current_;
    };

    explicit ParticleModelLayers(const JsonNode* layers) : layers_(layers) {}
    Iterator begin() const;
    Iterator end() const;

private:
    const JsonNode* layers_;
};

} // namespace kitmoor

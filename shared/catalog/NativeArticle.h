#pragma once

#include "shared/catalog/CatalogCommerce.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// One equipment article, one member per member of its document "vokra-spyre-article@1". The JSON
// subtrees are the article's own and are edited freely by the studio; members that no rule names
// are carried unchanged. Copy with Clone.
class NativeArticle {
public:
    static constexpr std::string_view Schema = "vokra-spyre-article@1";
    static constexpr std::size_t MaxEmitters = 8;
    static constexpr std::size_t MaxLinks = 16;

    std::optional<std::string> Id = std::string();
    std::optional<std::string> Kind = std::string("wheel");
    std::optional<std::string> Name = std::string("Artículo nuevo");
    std::string Description;
    std::string Rarity = "comun";
    std::string Status = "draft";
    std::string Acquisition = "auto";
    std::optional<CatalogCommerce> Commerce;
    std::optional<std::string> PresentationReview;
    // In spyres.
    std::int32_t Price = 0;
    // The save counter of the article store.
    std::int32_t Version = 0;
    std::optional<std::string> Mesh;
    std::optional<std::string> Source;
    std::optional<std::string> Sound;
    std::optional<std::string> Thumbnail;
    std::vector<std::string> Textures;
    std::vector<std::string> Originals;
    JsonPtr Model;
    JsonPtr Audio;
    JsonPtr Entry;
    // Link name to the id of another article; a pack names its contents here.
    JsonPtr Links;
    JsonPtr Emitters;
    // Left by the legacy catalog migration.
    JsonPtr Migration;

    // The defaults of a new article: model and audio hold their fields' defaults.
    NativeArticle();
    NativeArticle(NativeArticle&&) noexcept = default;
    NativeArticle& operator=(NativeArticle&&) noexcept = default;
    ~NativeArticle();

    // The document, every member written, with deep copies of the subtrees.
    JsonPtr Json() const;
    // A validated article. A wrong schema, a missing required member or a broken rule is an
    // InvalidDataError; a member of the wrong JSON kind an InvalidOperationError.
    static NativeArticle Parse(std::string_view text);
    void Validate() const;
    // Parse of the compact text of Json, so an invalid article cannot be cloned.
    NativeArticle Clone() const;
};

} // namespace kitmoor

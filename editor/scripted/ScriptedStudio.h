#pragma once

#include "editor/article/ArticleStudioRules.h"
#include "editor/shell/CatalogEditorGame.h"
#include "framework/math/Rectangle.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/MenuInput.h"
#include "shared/ui/NativeChoiceDialog.h"
#include "support/JsonNode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kitmoor {

// What the article studio's scenarios repeat.
struct ScriptedStudio {
    // The test drive's "VOLVER AL EDITOR".
    static constexpr Rectangle DriveBack{18, 24, 304, 48};

    // A new article of the kind in the studio, the catalog home hidden. With a name, it is named
    // so and has the layers as its only ones; then the preview is paused, the effects tab open and
    // the preview rebuilt.
    static void NewEffectArticle(CatalogEditorGame& game, int kind, const std::string& name = {},
                                 std::span<const JsonPtr> layers = {})
    {
        game.EnterArticleStudio();
        game.SelectArticleKind(kind);
        game.ArticleModel().Create(ArticleStudioRules::Kind(kind));
        game.Modes().catalogHomeOn = false;
        if (!name.empty()) {
            game.ArticleEdit([&](NativeArticle& article) {
                article.Name = name;
                article.Emitters = JsonNode::Array();
                for (const JsonPtr& layer : layers) article.Emitters->Push(JsonNode::Clone(layer.get()));
            });
        }
        game.ArticleStudio().previewPlaying = false;
        game.SetArticleTab(ArticleTab::Effects);
        game.RebuildArticle();
    }

    // Some live particle of the preview has the shape.
    static bool Shows(const CatalogEffects* effects, std::int32_t shape)
    {
        if (!effects) return false;
        const auto live = effects->Particles().begin() + effects->Count();
        return std::any_of(effects->Particles().begin(), live,
                           [&](const EffectParticle& particle) { return particle.Shape == shape; });
    }

    static std::size_t Layers(const NativeArticle& article)
    {
        return article.Emitters && article.Emitters->IsArray() ? article.Emitters->Count() : 0;
    }

    // The open choice dialog answered as from the keyboard, each key its own update: so many rows
    // down, then Enter.
    static void ChooseDown(NativeChoiceDialog& dialog, int downs)
    {
        for (int i = 0; i < downs; ++i) dialog.Update(MenuInput::Moved(0, 1), 0.0f);
        dialog.Update(MenuInput::Confirmed(), 0.0f);
    }
};

} // namespace kitmoor

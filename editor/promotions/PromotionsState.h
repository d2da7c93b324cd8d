#pragma once

#include "editor/promotions/HomePromotionsPanel.h"
#include "editor/promotions/PromotionTarget.h"
#include "editor/shell/CatalogBrowser.h"
#include "framework/graphics/Texture2D.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kitmoor {

// The promotions host: one panel per signed-in account and the card pictures it has decoded.
struct PromotionsState {
    static constexpr int MaxPictureSide = 2048;
    static constexpr std::string_view TooLarge = "Máximo 2048 × 2048 píxeles.";
    static constexpr std::string_view SignInFirst = "Iniciá sesión en Cuenta y catálogo para editar promociones.";

    // None before the first opening.
    std::unique_ptr<HomePromotionsPanel> panel;
    // The backend user id the panel was built for.
    std::string account;
    // By image name; owned here, so they go with the account or the window's content.
    std::map<std::string, std::unique_ptr<Texture2D>, std::less<>> pictureTextures;
    // Not decoded again until the cache is cleared.
    std::set<std::string, std::less<>> failedPictures;
    // Stored pictures handed to the loader, refused or not: each once until the cache is cleared.
    int pictureDecodes = 0;

    // The catalog home's rows a shop-item card may name: cars and the equipment kinds, not
    // sounds or packs. A row without a name is named by its id, so the picker still finds it.
    static std::vector<PromotionTarget> Targets(const std::map<std::string, BrowserRow, std::less<>>& rows);
};

} // namespace kitmoor

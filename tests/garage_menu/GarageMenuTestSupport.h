#pragma once

#include "shared/catalog/GarageMenu.h"
#include "tests/fixtures/GarageTest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor::testing {

// The shipped cars in ascending name order: "Auto A", "Auto B", "auto b", "Auto con llantas",
// "bólido", "Camión", "Delta", "Zorro", "Ñandú" (Ñ sorts after Z by code unit).
inline const std::vector<std::string> CarsByName = {"car-a", "car-b", "car-i", "car-fit", "car-e",
                                                     "car-f", "car-h", "car-d", "car-g"};
inline const std::vector<std::string> WheelsByName = {"wheel-a", "wheel-b", "wheel-c", "wheel-d", "wheel-e"};

// Nine shipped cars and five wheels, so both card lists run over two pages.
class GarageMenuTest : public GarageTest {
protected:
    GarageMenuTest()
    {
        Clone("vehicles", "car-a",
              {{"car-d", "Zorro"}, {"car-e", "bólido"}, {"car-f", "Camión"}, {"car-g", "Ñandú"}, {"car-h", "Delta"},
               {"car-i", "auto b"}});
        // Listed out of name order, so the cards must be sorted.
        Clone("wheels", "wheel-a", {{"wheel-e", "Rueda E"}, {"wheel-c", "Rueda C"}, {"wheel-d", "Rueda D"}});
        garage.Save();
    }

    void Clone(std::string_view category, std::string_view templateId,
               const std::vector<std::pair<std::string, std::string>>& idNames)
    {
        for (const auto& [id, name] : idNames) {
            JsonPtr entry = garage.Entry(category, templateId).Clone();
            entry->Set("id", id);
            entry->Set("name", name);
            garage.Document->Get(category)->Push(std::move(entry));
        }
    }

    const GarageCatalog& Shipped()
    {
        if (!catalog) catalog.emplace(garage.Garage());
        return *catalog;
    }

    // A menu over the shipped garage, opened on the default loadout.
    GarageMenu& Menu(bool allOwned = true)
    {
        menu.emplace(Shipped(), allOwned);
        menu->Open(Shipped().Default());
        return *menu;
    }

    std::optional<GarageCatalog> catalog;
    std::optional<GarageMenu> menu;
};

inline const GarageSelection Defaults{"car-a", "wheel-a", "cannon-a", "tomb-a",
                                      "proj-a", "nitro-a", "boom-a", "engine-a"};

// A pack article, so the packs button has something to offer.
inline NativeArticle Pack()
{
    NativeArticle pack;
    pack.Id = "article-pack";
    pack.Kind = "pack";
    pack.Name = "Pack";
    pack.Entry = JsonNode::Object();
    return pack;
}

inline MenuInput Move(int x, int y) { return MenuInput::Moved(x, y); }
inline MenuInput Confirm() { return MenuInput::Confirmed(); }
inline MenuInput Cancel() { return MenuInput::Cancelled(); }
inline MenuInput PointerAt(Vector2 position, bool click = false) { return MenuInput::PointedAt(position, click, click); }

inline Vector2 CentreOf(const GarageMenu& menu, int id) { return menu.Bounds(id).Center().ToVector2(); }

// A click on the middle of a control.
inline int Press(GarageMenu& menu, int id) { return menu.Update(PointerAt(CentreOf(menu, id), true)); }

} // namespace kitmoor::testing

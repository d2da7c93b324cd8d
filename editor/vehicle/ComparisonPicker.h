#pragma once

#include "framework/math/BoundingBox.h"
#include "framework/math/Rectangle.h"
#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The reference-car picker without its window: the candidates, the marked card and its page, the
// zone with the keyboard focus and the search. Each method takes the current candidates.
struct ComparisonPicker {
    enum Zone : int {
        Cards = 0,
        Search = 1,
        Beside = 2,
        Overlaid = 3,
        PreviousPage = 4,
        NextPage = 5,
        RemoveReference = 6,
        Cancel = 7,
        Compare = 8,
    };
    static constexpr int ZoneCount = 9;
    static constexpr int PageSize = 8;

    // The mode "COMPARAR" applies: beside (true) or overlaid.
    bool comparisonPickerMode = true;
    std::string comparisonSearch;
    int comparisonPage = 0;
    int comparisonSelection = 0;
    std::optional<std::string> comparisonMarked;
    int comparisonZone = Cards;
    std::string comparisonNotice;

    // Every car but the selected one whose display name or id contains the search (ordinal,
    // ignoring case), by display name (ordinal, ignoring case) and then id.
    static std::vector<std::string> Items(std::span<const std::string> vehicles, std::string_view selected,
                                          std::string_view search,
                                          const std::function<std::string(const std::string&)>& name);
    // Card i of the page, 0 to 7.
    static Rectangle Card(int i);
    // The rectangle of zones 1 to 8; the empty rectangle for the cards' zone.
    static Rectangle ZoneBounds(int zone);
    static int PageCount(std::size_t count);

    // Starts over for a new opening: search cleared, the current reference (if any) marked.
    void Open(const std::vector<std::string>& items, const std::optional<std::string>& reference, bool sideBySide);
    void Mark(int index, const std::vector<std::string>& items);
    void TurnPage(int direction, const std::vector<std::string>& items);
    // One move step: the mark in the cards' zone, the zone in the buttons' zones, nothing in the search.
    void Move(int moveY, int moveX, const std::vector<std::string>& items);
    // Tab walks every zone, the cards included.
    void Tab();
    // After a search edit: the first page and the first item.
    void Restart(const std::vector<std::string>& items);
    // The zone under the pointer (1 to 8), the cards' zone when a card holding an item is under it
    // (with its index), or nothing.
    struct Hit {
        int Zone = Cards;
        std::optional<int> Item;
    };
    std::optional<Hit> HitTest(Vector2 point, std::size_t count) const;

    // Beside: the reference stands to +X of the edited car with a gap of 18 % of the wider car, at
    // least 0.3.
    static Vector3 BesideOffset(const BoundingBox& edited, const BoundingBox& reference);
    static BoundingBox Moved(const BoundingBox& box, Vector3 offset);
};

} // namespace kitmoor

/*
 * Keeps the marked card, page and focus of a grid for choosing a reference car, and computes where
 * that car stands beside the edited one. Items produces the sorted ids, which the caller passes
 * back in, since only an index and a copy of the marked id are stored. Open, Mark and Restart
 * update index, page and id together. Once the list changes, the index may point to another car
 * until one of them runs.
 */
#include "editor/vehicle/ComparisonPicker.h"

#include "support/Text.h"

#include <algorithm>

namespace kitmoor {

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

// The search must already be upper-cased, because only the text is converted here. An empty search
// matches everything.
bool Contains(std::string_view text, const std::string& upperSearch)
{
    return Text::ToUpperInvariant(text).find(upperSearch) != std::string::npos;
}

} // namespace

std::vector<std::string> ComparisonPicker::Items(std::span<const std::string> vehicles, std::string_view selected,
                                                 std::string_view search,
                                                 const std::function<std::string(const std::string&)>& name)
{
    struct Candidate {
        std::string Key;
        std::string Id;
    };
    const std::string upper = Text::ToUpperInvariant(search);
    std::vector<Candidate> candidates;
    for (const std::string& id : vehicles) {
        if (id == selected) continue;
        const std::string shown = name(id);
        if (!Contains(shown, upper) && !Contains(id, upper)) continue;
        candidates.push_back({Text::ToUpperInvariant(shown), id});
    }
    // The id breaks ties between names equal but for case, so distinct ids get the same order on
    // every call even though std::sort is not stable.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        const int byName = Text::CompareOrdinal(a.Key, b.Key);
        return byName != 0 ? byName < 0 : Text::LessOrdinal(a.Id, b.Id);
    });
    std::vector<std::string> items;
    for (Candidate& candidate : candidates) items.push_back(std::move(candidate.Id));
    return items;
}

// Four cards to a row: card 5 falls in column 1 of row 1, at x = 180 + 230 = 410 and y = 221 + 187
// = 408.
Rectangle ComparisonPicker::Card(int i) { return {180 + 230 * (i % 4), 221 + 187 * (i / 4), 218, 174}; }

Rectangle ComparisonPicker::ZoneBounds(int zone)
{
    switch (zone) {
    case Search: return {180, 137, 452, 40};
    case Beside: return {654, 137, 206, 40};
    case Overlaid: return {874, 137, 206, 40};
    case PreviousPage: return {180, 625, 48, 36};
    case NextPage: return {242, 625, 48, 36};
    case RemoveReference: return {180, 691, 238, 38};
    case Cancel: return {682, 691, 158, 38};
    case Compare: return {858, 683, 222, 46};
    default: return {};
    }
}

// Rounds up, with a minimum of one page: 8 items need 1 page, 9 need 2, and an empty list still
// has 1.
int ComparisonPicker::PageCount(std::size_t count)
{
    return std::max(1, static_cast<int>((count + PageSize - 1) / PageSize));
}

void ComparisonPicker::Open(const std::vector<std::string>& items, const std::optional<std::string>& reference,
                            bool sideBySide)
{
    comparisonSearch.clear();
    comparisonNotice.clear();
    comparisonZone = Cards;
    comparisonPickerMode = sideBySide;
    // A missing reference, or one the list does not hold, falls back to the first item. One found
    // at index 11 opens page 11 / 8 = 1.
    const auto found = reference ? std::find(items.begin(), items.end(), *reference) : items.end();
    comparisonSelection = found == items.end() ? 0 : static_cast<int>(found - items.begin());
    comparisonPage = comparisonSelection / PageSize;
    comparisonMarked = items.empty() ? std::nullopt : std::optional<std::string>(items[comparisonSelection]);
}

// An index outside the list goes to the nearest end. With an empty list nothing changes, not even
// the focus or the notice.
void ComparisonPicker::Mark(int index, const std::vector<std::string>& items)
{
    if (items.empty()) return;
    comparisonSelection = std::clamp(index, 0, static_cast<int>(items.size()) - 1);
    comparisonPage = comparisonSelection / PageSize;
    comparisonMarked = items[static_cast<std::size_t>(comparisonSelection)];
    comparisonZone = Cards;
    comparisonNotice.clear();
}

void ComparisonPicker::TurnPage(int direction, const std::vector<std::string>& items)
{
    // 17 items give 16 / 8 = 2 as the last page; for an empty list -1 / 8 truncates to 0. Turning
    // past either end stays on that page but still marks its first card.
    const int last = std::max(0, (static_cast<int>(items.size()) - 1) / PageSize);
    comparisonPage = std::clamp(comparisonPage + direction, 0, last);
    Mark(comparisonPage * PageSize, items);
}

void ComparisonPicker::Move(int moveY, int moveX, const std::vector<std::string>& items)
{
    if (moveY == 0 && moveX == 0) return;
    if (comparisonZone == Cards) {
        // Vertical input wins over horizontal and moves a whole row. With 6 items, moving down
        // from index 2 asks for 6 and is held at 5.
        Mark(comparisonSelection + (moveY != 0 ? 4 * Sign(moveY) : Sign(moveX)), items);
        return;
    }
    if (comparisonZone == Search) return;
    const int step = moveY != 0 ? Sign(moveY) : Sign(moveX);
    // Wraps both ways: a step forward from Compare gives (8 + 1 + 9) % 9 = 0, the cards. A step
    // back from Beside enters the search, which only Tab or a new mark leaves from the keyboard.
    comparisonZone = (comparisonZone + step + ZoneCount) % ZoneCount;
}

void ComparisonPicker::Tab() { comparisonZone = (comparisonZone + 1) % ZoneCount; }

// Unlike Mark, this leaves the zone alone, so the focus stays in the search field while the user
// types.
void ComparisonPicker::Restart(const std::vector<std::string>& items)
{
    comparisonPage = 0;
    comparisonSelection = 0;
    comparisonMarked = items.empty() ? std::nullopt : std::optional<std::string>(items.front());
    comparisonNotice.clear();
}

std::optional<ComparisonPicker::Hit> ComparisonPicker::HitTest(Vector2 point, std::size_t count) const
{
    for (int zone = Search; zone < ZoneCount; ++zone)
        if (ZoneBounds(zone).Contains(point)) return Hit{zone, std::nullopt};
    for (int i = 0; i < PageSize; ++i) {
        const int index = comparisonPage * PageSize + i;
        // Places past the last item on a partly filled page give no hit. On page 1, card 2 is item
        // 10.
        if (index < static_cast<int>(count) && Card(i).Contains(point)) return Hit{Cards, index};
    }
    return std::nullopt;
}

Vector3 ComparisonPicker::BesideOffset(const BoundingBox& edited, const BoundingBox& reference)
{
    const float wider = std::max(edited.Max.X - edited.Min.X, reference.Max.X - reference.Min.X);
    // Puts the reference's left side one gap beyond the edited car's right side. With spans -1 to
    // 1 and -1.5 to 1.5 the gap is 0.18 * 3 = 0.54 and the offset 3.04, so the reference starts at
    // 1.54.
    return {edited.Max.X - reference.Min.X + std::max(0.3f, 0.18f * wider), 0.0f, 0.0f};
}

BoundingBox ComparisonPicker::Moved(const BoundingBox& box, Vector3 offset)
{
    return BoundingBox(box.Min + offset, box.Max + offset);
}

} // namespace kitmoor

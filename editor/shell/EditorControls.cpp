/*
 * Lays out the controls of the catalog home and the car editor as lists of id, rectangle and focus
 * flag, and answers geometry questions about them. One list serves several uses: BoundsOf gives a
 * control's place, Hit tests a point against it, and FocusOrder walks it, so the order of
 * insertion is also the order of focus. The remaining functions turn pointer and scroll positions
 * into values, or decide whether the 3D scene may take the pointer. Nothing here keeps changing
 * state; the two static tables are built once from fixed layouts.
 */
#include "editor/shell/EditorControls.h"

#include "editor/shell/ControlIds.h"
#include "shared/catalog/ArticleKinds.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kitmoor {

namespace {

constexpr int Rows = ControlId::RowsPerPage;
// Rows are 76 high, so this pitch leaves a gap of 7 between them.
constexpr int RowPitch = 83;

// Widened to long long so that a large page can't overflow the product. The row may equal Rows,
// which asks for the first item of the following page: with 7 items on page 0, 6 + 0 < 7 holds, so
// there is a next page.
bool RowExists(std::size_t itemCount, int page, int row)
{
    return static_cast<long long>(row) + static_cast<long long>(Rows) * page < static_cast<long long>(itemCount);
}

} // namespace

// Every control is listed whatever the arguments are; they only change the flags. CatalogBounds
// depends on this.
ControlList EditorControls::CatalogHome(std::size_t itemCount, int page, bool queryEmpty, int filter)
{
    using Id = ControlId;
    ControlList controls;
    controls.reserve(38);
    for (int i = 0; i < ControlId::CategoryCount; ++i) controls.push_back({Id::FirstCategory + i, {18, 188 + 37 * i, 228, 33}});
    controls.push_back({Id::Account, {18, 635, 228, 40}});
    controls.push_back({Id::PublicationReview, {18, 687, 228, 44}});
    controls.push_back({Id::HomePromotions, {555, 27, 280, 40}});
    controls.push_back({Id::StudioSelector, {18, 44, 228, 44}});
    controls.push_back({Id::CategoryPicker, {18, 112, 228, 42}});
    controls.push_back({Id::NewItem, {1025, 103, 229, 46}});
    controls.push_back({Id::CloseEditor, {1116, 27, 138, 40}});
    controls.push_back({Id::CatalogSearch, {288, 103, 506, 46}});
    controls.push_back({Id::StatusFilter, {799, 103, 216, 46}});
    controls.push_back({Id::SortOrder, {911, 153, 176, 27}});
    controls.push_back({Id::ClearSearch, {1100, 153, 154, 27}, !queryEmpty || filter != 0});
    for (int i = 0; i < Rows; ++i) {
        // With 8 items on page 1, rows 0 and 1 map to items 6 and 7 and exist, while row 2 would
        // be item 8 and doesn't.
        const bool exists = RowExists(itemCount, page, i);
        controls.push_back({Id::FirstRow + i, {288, 186 + RowPitch * i, 906, 76}, exists});
        controls.push_back({Id::FirstRowAction + i, {1200, 209 + RowPitch * i, 43, 33}, exists});
    }
    controls.push_back({Id::PreviousPage, {288, 691, 130, 40}, page > 0});
    controls.push_back({Id::NextPage, {1124, 691, 130, 40}, RowExists(itemCount, page, Rows)});
    return controls;
}

Rectangle EditorControls::CatalogBounds(int id)
{
    // The arguments don't move any rectangle, so one table built from placeholder values is right
    // for every page and filter.
    static const ControlList table = CatalogHome(0, 0, true, 0);
    return BoundsOf(table, id);
}

// The flags affect focus only, never position. The inspector's controls go in the middle, so focus
// passes through them after the top controls and before the undo and save buttons.
ControlList EditorControls::CarEditor(bool localCar, bool referenceShown, const ControlList& inspector)
{
    using Id = ControlId;
    ControlList controls;
    controls.reserve(30 + inspector.size());
    controls.push_back({Id::CarData, {18, 96, 162, 36}, localCar});
    controls.push_back({Id::CompareSideBySide, {292, 179, 182, 27}, referenceShown});
    controls.push_back({Id::CompareOverlaid, {485, 179, 205, 27}, referenceShown});
    controls.push_back({Id::HideComparison, {703, 179, 181, 27}, referenceShown});
    for (const Control& control : std::initializer_list<Control>{
             {Id::SectionList, {934, 144, 304, 36}},
             {Id::Equipment, {190, 96, 162, 36}},
             {Id::Duplicate, {684, 96, 101, 36}},
             {Id::GroundBody, {362, 96, 152, 36}},
             {Id::Compare, {524, 96, 150, 36}},
             {Id::InteriorEditor, {18, 291, 239, 38}},
             {Id::BackToCatalog, {18, 32, 151, 34}},
         })
        controls.push_back(control);
    controls.insert(controls.end(), inspector.begin(), inspector.end());
    for (const Control& control : std::initializer_list<Control>{
             {Id::Undo, {928, 695, 73, 31}},
             {Id::Redo, {1009, 695, 73, 31}},
             {Id::BaseCalibration, {1090, 695, 73, 31}},
             {Id::DiscardChanges, {1171, 695, 73, 31}},
             {Id::SaveCar, {934, 25, 310, 44}},
             {Id::TestDrive, {751, 25, 145, 44}},
             {Id::ShowBody, {28, 733, 74, 34}},
             {Id::ShowWheels, {106, 733, 62, 34}},
             {Id::ShowGuides, {172, 733, 62, 34}},
             {Id::ShowCollider, {238, 733, 75, 34}},
             {Id::BodyOpacity, {328, 729, 123, 40}},
             {Id::ViewThreeQuarter, {482, 731, 88, 36}},
             {Id::ViewFront, {795, 96, 101, 36}},
             {Id::ViewSide, {575, 731, 73, 36}},
             {Id::ViewRearThreeQuarter, {653, 731, 88, 36}},
             {Id::ViewTop, {746, 731, 73, 36}},
             {Id::FrameCar, {824, 731, 72, 36}},
         })
        controls.push_back(control);
    return controls;
}

Rectangle EditorControls::CarEditorBounds(int id)
{
    static const ControlList table = CarEditor(false, false);
    return BoundsOf(table, id);
}

std::string_view EditorControls::CategoryName(int category)
{
    // Category 0 has no entry in the article names, which shifts the rest by one: category 1 reads
    // index 0 and category 9 reads index 8. Anything outside 0 to 9 throws before the index is
    // formed.
    if (category == 0) return "AUTOS";
    if (category < 0 || category >= ControlId::CategoryCount)
        throw InvalidArgumentError("Unknown catalog category: " + std::to_string(category));
    return ArticleKinds::Names[static_cast<std::size_t>(category - 1)];
}

Rectangle EditorControls::BoundsOf(const ControlList& controls, int id)
{
    const auto found = std::find_if(controls.begin(), controls.end(), [id](const Control& c) { return c.Id == id; });
    // An unlisted id gives a default rectangle rather than an error.
    return found == controls.end() ? Rectangle() : found->Bounds;
}

bool EditorControls::Hit(const ControlList& controls, int id, Vector2 point)
{
    const auto found = std::find_if(controls.begin(), controls.end(), [id](const Control& c) { return c.Id == id; });
    if (found == controls.end() || !found->Bounds.Contains(point)) return false;
    // A control with a clip answers only inside it, so a part scrolled out of sight takes no
    // clicks. The focus flag isn't consulted here.
    return !found->Clip || found->Clip->Contains(point);
}

std::vector<int> EditorControls::FocusOrder(const ControlList& controls)
{
    std::vector<int> ids;
    ids.reserve(controls.size());
    for (const Control& control : controls)
        if (control.Focusable) ids.push_back(control.Id);
    return ids;
}

// Tests ranges of ids, so it relies on their numbering: 20 to 23, 37 to 39, 51 to 53 and the
// fields. A new id placed inside a range joins the panel.
bool EditorControls::PanelControl(int id)
{
    using Id = ControlId;
    return id == Id::GuidesThrough || (id >= Id::ColliderHeader && id <= Id::MountsHeader) ||
           (id >= Id::ShowCannon && id <= Id::PaintFinishHeader) ||
           (id >= Id::RecalculateCollider && id <= Id::GroundRearAxle) || ControlId::Field(id);
}

bool EditorControls::ScenePointer(Vector2 point, const ScenePointerFlags& flags)
{
    constexpr Rectangle View{0, 0, 914, 800};
    constexpr Rectangle Comparison{280, 146, 616, 69};
    constexpr Rectangle HeightCard{18, 145, 239, 133};
    constexpr Rectangle InteriorButton{18, 291, 239, 38};
    // The order of these tests matters: lighting blocks everything, and an open interior editor
    // decides by its own band before the picker or any overlay is considered.
    if (flags.OverLighting) return false;
    if (flags.InteriorEditorOpen) return View.Contains(point) && point.Y > 212.0f && point.Y < 690.0f;
    if (flags.ComparisonPickerOpen) return false;
    if (InteriorButton.Contains(point)) return false;
    if (flags.ReferenceShown && Comparison.Contains(point)) return false;
    // The band lies between the button rows, which end at 132 and start again at 729. The point
    // (100, 200) reaches the scene unless the collider is shown, when the height card covers it.
    if (View.Contains(point) && point.Y > 140.0f && point.Y < 713.0f)
        return !(flags.ShowCollider && HeightCard.Contains(point));
    return false;
}

Rectangle EditorControls::ScrollThumb(float contentHeight, float scroll, float maxScroll)
{
    const int track = ScrollTrack.Height;
    // Content no taller than the track (or none) gives a thumb that fills the track, never more.
    const double share = contentHeight > 0.0f ? std::trunc(static_cast<double>(track) * track / contentHeight) : track;
    // Clamped while still a double, since a tiny content height gives a quotient too large for
    // int.
    const int height = static_cast<int>(std::clamp(share, static_cast<double>(MinimumThumb), static_cast<double>(track)));
    const float f = maxScroll > 0.0f ? scroll / maxScroll : 0.0f;
    // The thumb travels only the track length left over by its own height, so at full scroll its
    // lower end meets the track's end.
    const int top = ScrollTrack.Y + static_cast<int>(std::trunc(static_cast<float>(track - height) * f));
    return {ScrollTrack.X, top, ScrollTrack.Width, height};
}

float EditorControls::Opacity(float x)
{
    const Rectangle control = CarEditorBounds(ControlId::BodyOpacity);
    // The slider spans x 328 to 451. The right end gives 1, and positions at or beyond the left
    // end give MinimumOpacity.
    return std::clamp((x - static_cast<float>(control.X)) / static_cast<float>(control.Width), MinimumOpacity, 1.0f);
}

std::optional<float> EditorControls::SliderValue(float x, Rectangle track, float min, float max)
{
    // An empty track has no position to read, and dividing by its width would be meaningless.
    if (track.Width <= 0) return std::nullopt;
    // Dragging past either end holds the end value. For a track at 100 of width 200 and a range of
    // 10 to 30, x = 150 gives t = 0.25 and the value 15.
    const float t = std::clamp((x - static_cast<float>(track.X)) / static_cast<float>(track.Width), 0.0f, 1.0f);
    return min + (max - min) * t;
}

} // namespace kitmoor

#pragma once

#include "framework/math/Rectangle.h"
#include "framework/math/Vector2.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kitmoor {

// One control of an id-based screen. Controls inside a scrolling panel carry the panel's visible
// area: they are hit only there, even where their rectangle reaches beyond it.
struct Control {
    int Id = 0;
    Rectangle Bounds;
    bool Focusable = true;
    std::optional<Rectangle> Clip;

    Control() = default;
    Control(int id, Rectangle bounds, bool focusable = true, std::optional<Rectangle> clip = std::nullopt)
        : Id(id), Bounds(bounds), Focusable(focusable), Clip(clip)
    {
    }

    bool operator==(const Control&) const = default;
};

// A screen's controls in focus order; the focus walk takes the focusable ones.
using ControlList = std::vector<Control>;

// What decides whether the car studio's 3D view takes the pointer.
struct ScenePointerFlags {
    // The pointer is over the preview lighting selector.
    bool OverLighting = false;
    bool InteriorEditorOpen = false;
    bool ComparisonPickerOpen = false;
    bool ReferenceShown = false;
    // View switch 17, whose height card covers part of the view.
    bool ShowCollider = false;
};

// The layout and focus rules of the catalog home and the car editor, with the small pieces of
// arithmetic their sliders and scroll thumb share. Pure: no window, no state.
struct EditorControls {
    // The body opacity slider stops short of invisible so the car can always be found again.
    static constexpr float MinimumOpacity = 0.15f;
    static constexpr Rectangle ScrollTrack{1252, 190, 7, 486};
    static constexpr int MinimumThumb = 38;
    // The close confirmation's buttons.
    static constexpr Rectangle KeepEditingButton{370, 474, 250, 50};
    static constexpr Rectangle ConfirmCloseButton{660, 474, 250, 50};

    // Every control of the catalog home, in focus order: 32 only with a query or a filter, a row and
    // its action button only when the row exists, the page buttons only when that page exists.
    static ControlList CatalogHome(std::size_t itemCount, int page, bool queryEmpty, int filter);
    // The catalog home's fixed rectangles; the empty rectangle for any other id.
    static Rectangle CatalogBounds(int id);
    // The car editor's fixed controls in focus order, with the inspector's entries (in their own
    // order) between the toolbar and the history buttons. 34 takes the focus only on a local car,
    // 46 to 48 only while a reference car is shown.
    static ControlList CarEditor(bool localCar, bool referenceShown, const ControlList& inspector = {});
    // The car editor's fixed rectangles, which do not move with the inspector.
    static Rectangle CarEditorBounds(int id);

    // The label of catalog category 0 to 9 (controls 500 to 509): the cars, then the article kinds.
    static std::string_view CategoryName(int category);

    // The rectangle of id in the list, or the empty rectangle.
    static Rectangle BoundsOf(const ControlList& controls, int id);
    static bool Hit(const ControlList& controls, int id, Vector2 point);
    // The focusable ids in order.
    static std::vector<int> FocusOrder(const ControlList& controls);
    // The ids that live inside the scrolling inspector.
    static bool PanelControl(int id);

    // Whether a pointer position belongs to the car studio's 3D view.
    static bool ScenePointer(Vector2 point, const ScenePointerFlags& flags);
    // The inspector's scroll thumb on its track.
    static Rectangle ScrollThumb(float contentHeight, float scroll, float maxScroll);
    // The body opacity for a pointer at x on the opacity control (27).
    static float Opacity(float x);
    // The value of a slider for a pointer at x over its track; nothing for a track without width.
    static std::optional<float> SliderValue(float x, Rectangle track, float min, float max);
};

} // namespace kitmoor

#pragma once

#include "framework/math/BoundingBox.h"
#include "framework/math/Rectangle.h"
#include "framework/math/Vector2.h"
#include "shared/catalog/BodyCalibration.h"
#include "shared/catalog/InteriorBox.h"
#include "shared/catalog/InteriorCalibration.h"
#include "shared/ui/SmoothValue.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

// One numeric field of an interior box: its labels, its static range and its steps.
struct InteriorFieldSpec {
    std::string_view Label;
    std::string_view Group;
    float Minimum = 0.0f;
    float Maximum = 0.0f;
    float Step = 0.0f;
    float FineStep = 0.0f;
};

// The interior-box editor's own state. Whether it is open, the typed field and the dragged slider
// are the frame's modes (interiorEditorOpen, interiorField, interiorSlider), since the frame reads
// them to route input.
struct InteriorState {
    int interiorIndex = -1;
    std::string interiorText;
    bool interiorReplaceText = false;
    std::string interiorNotice;
    std::pair<float, float> interiorDragRange{0.0f, 0.0f};
    int interiorFocus = -1;
    int interiorTab = 0;
    SmoothValue interiorScroll;
    bool interiorOpacityDrag = false;
    bool interiorGuides = true;
    std::optional<Vector2> interiorPointer;
    float savedViewOpacity = 1.0f;
    bool savedBodyVisible = true;
    bool savedWheelsVisible = true;
};

// The interior editor's local control ids.
struct InteriorControlId {
    enum : int {
        Back = 0,
        Save = 1,
        Undo = 2,
        AddBox = 3,
        ShowInteriors = 4,
        Redo = 5,
        FirstRow = 10,
        FirstVisibility = 30,
        DuplicateBox = 50,
        MirrorBox = 51,
        RemoveBox = 52,
        NameBox = 53,
        ColourBox = 54,
        FirstTab = 60,
        FirstNumber = 70,
        FirstSwatch = 80,
        NormalView = 90,
        SeeInside = 91,
        OpacitySlider = 92,
        Wheels = 93,
        Guides = 94,
        FramePiece = 95,
        FirstView = 100,
    };

    static constexpr bool Row(int id) { return id >= FirstRow && id < FirstRow + 16; }
    static constexpr bool Visibility(int id) { return id >= FirstVisibility && id < FirstVisibility + 16; }
    static constexpr bool Tab(int id) { return id >= FirstTab && id < FirstTab + 3; }
    static constexpr bool Number(int id) { return id >= FirstNumber && id < FirstNumber + 9; }
    static constexpr bool Swatch(int id) { return id >= FirstSwatch && id < FirstSwatch + 5; }
    static constexpr bool View(int id) { return id >= FirstView && id < FirstView + 5; }
};

// One control of the interior editor; rows and their toggles are hit only inside the list area.
struct InteriorControl {
    int Id = 0;
    Rectangle Bounds;
    bool Enabled = true;
    std::optional<Rectangle> Clip;

    bool Contains(Vector2 point) const { return Bounds.Contains(point) && (!Clip || Clip->Contains(point)); }
    bool operator==(const InteriorControl&) const = default;
};

// What the editor's control list depends on.
struct InteriorScreen {
    int BoxCount = 0;
    bool Selected = false;
    int Tab = 0;
    bool CanUndo = false;
    bool CanRedo = false;
    float Scroll = 0.0f;
};

// The rules of the interior-box editor that need no window: field ranges and steps, the names of
// new and copied boxes, typed values, slider ranges, framing and the screen's layout.
struct InteriorEditing {
    enum : int { NameField = 9, ColourField = 10 };
    static constexpr int FieldCount = 9;
    static constexpr int BoxLimit = 16;
    static constexpr std::size_t NameUnits = 80;
    static constexpr std::size_t NumberUnits = 15;
    static constexpr std::size_t ColourUnits = 7;
    static constexpr int RowHeight = 36;
    static constexpr int ListHeight = 144;
    static constexpr float MinimumOpacity = 0.08f;
    static constexpr std::array<std::string_view, 5> Palette{"#202126", "#474953", "#81848C", "#BEC1C8", "#ECEDEF"};
    static constexpr std::array<std::string_view, 3> Tabs{"POSICIÓN", "TAMAÑO", "ROTACIÓN"};
    static constexpr std::array<std::string_view, 5> Views{"FRONTAL ¾", "LATERAL", "TRASERA ¾", "SUPERIOR",
                                                           "ENCUADRAR AUTO"};

    // Fields 0 to 8; any other is an InvalidArgumentError.
    static const InteriorFieldSpec& Field(int field);
    static bool Rotation(int field) { return field >= 6 && field < FieldCount; }

    // "Caja interior " + n: the count + 1 first, raised past every name already taken.
    static std::string NextName(const InteriorCalibration& interiors);
    // A copy with a new id and the name followed by the suffix, cut to 80 UTF-16 units.
    static InteriorBox Copy(const InteriorBox& box, std::string_view suffix);
    // The copy on the other side of the car's centre plane.
    static InteriorBox Mirror(const InteriorBox& box);
    // The bounds of the body mesh (already in model space) in the interior group's frame.
    static BoundingBox BodyInFrame(const BoundingBox& bodyMesh, const InteriorCalibration& interiors,
                                   const BodyCalibration& body);
    // A new box named so, centred in the body and sized from it.
    static InteriorBox NewBox(std::string name, const BoundingBox& frame);

    // The slider's range: the static one for angles, else a span that grows with the value and the
    // body's extent along the field's own axis, always inside the static range.
    static std::pair<float, float> SlideRange(int field, float value, const BoundingBox& frame);
    // The value under x on the slider, rounded to three decimals.
    static float SlideValue(float x, Rectangle slider, std::pair<float, float> range);
    // One step (a tenth with fine) within the static range, rounded to three decimals.
    static float Stepped(int field, float value, int direction, bool fine);

    // The text shown when typing starts.
    static std::string StartText(const InteriorBox& box, int field);
    // Every typed character but Tab: backspace, control characters and the field's own alphabet.
    static void Type(int field, std::string& text, bool& replace, char32_t character);
    // Where Tab goes after the field.
    static int NextField(int field, int tab);
    // A typed number inside the static range, rounded to three decimals; nothing otherwise.
    static std::optional<float> ParseValue(int field, std::string_view text);
    // "Ingresá un valor entre <min> y <max>." in the current culture.
    static std::string RangeNotice(int field);
    // The box with the typed name or colour, validated; nothing when it does not validate.
    static std::optional<InteriorBox> WithText(const InteriorBox& box, int field, std::string_view text);
    // The error of a refused name or colour.
    static std::string_view TextNotice(int field);

    // The bounds of the box as placed on the car.
    static BoundingBox PlacedBounds(const InteriorBox& box, const InteriorCalibration& interiors,
                                    const BodyCalibration& body);
    // The view opacity for a pointer at x over the opacity slider.
    static float Opacity(float x);

    // The list scroll that shows row index, from the current one.
    static float ScrollTo(int index, float scroll);
    static float MaxScroll(int count);

    // Rectangles of the screen (1280 x 800 layout).
    static constexpr Rectangle ListArea{930, 227, 318, 144};
    static constexpr Rectangle ScrollBar{1254, 227, 5, 144};
    static constexpr Rectangle Column{914, 92, 350, 694};
    static Rectangle Row(int i, float scroll);
    static Rectangle VisibilityToggle(int i, float scroll);
    static Rectangle TabBounds(int t);
    // The card of field f on the given tab; empty for the other tabs' fields.
    static Rectangle FieldCard(int f, int tab);
    static Rectangle SliderBounds(int f, int tab);
    static Rectangle StepBounds(int f, int tab, int direction);
    static Rectangle NumberBounds(int f, int tab);
    static Rectangle Swatch(int k);
    static Rectangle ViewButton(int v);
    // Every control in focus order.
    static std::vector<InteriorControl> Controls(const InteriorScreen& screen);
    // The enabled ids of the list, in order.
    static std::vector<int> FocusOrder(const std::vector<InteriorControl>& controls);
};

} // namespace kitmoor

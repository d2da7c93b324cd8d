#pragma once

#include "framework/math/Point.h"
#include "framework/math/Rectangle.h"
#include "shared/ui/SmoothValue.h"

#include <array>
#include <string>

namespace kitmoor {

// Every rectangle of the car inspector's scrolled column, from the collapse flags and the scroll.
// Integer layout: the scroll moves rows by whole pixels (its truncated value).
class InspectorLayout final {
public:
    static constexpr int SectionTotal = 6;
    static constexpr int FieldTotal = 34;
    static constexpr Rectangle ColumnClip{927, 190, 319, 486};
    // The whole inspector panel, which takes the wheel.
    static constexpr Rectangle InspectorArea{914, 92, 350, 694};
    static constexpr std::array<int, SectionTotal> SectionFirst{0, 7, 12, 17, 23, 28};
    static constexpr std::array<int, SectionTotal> SectionCount{7, 5, 5, 6, 5, 6};
    // Top to bottom.
    static constexpr std::array<int, SectionTotal> SectionOrder{4, 5, 1, 2, 3, 0};

    std::array<bool, SectionTotal> Expanded{true, true, true, true, true, true};
    SmoothValue Scroll;

    int SectionHeight(int section) const;
    int Top(int section) const;
    int ContentHeight() const;
    float MaxScroll() const;
    static int Group(int field);
    // Sections 0 to 2 carry an extra button and its caption above their fields.
    static bool HasButton(int section) { return section <= 2; }
    // The section's position in the display order.
    static int Position(int section);

    Rectangle Header(int section) const;
    Rectangle Field(int field) const;
    Rectangle RecalculateCollider() const;
    Rectangle GroundAxle(bool front) const;
    static Rectangle Slider(const Rectangle& field);
    static Rectangle Number(const Rectangle& field);
    static bool Visible(const Rectangle& rect) { return rect.Intersects(ColumnClip); }
    static bool Hit(Point point, const Rectangle& rect) { return ColumnClip.Contains(point) && rect.Contains(point); }

    // Without animation, within 0 .. MaxScroll.
    void Set(float value);
    void Step(float dt);
    void Toggle(int section);
    // Opens the section and brings its header to the top of the clip.
    void Jump(int section);
    // Scrolls just enough to show the rectangle, stopping any easing first.
    void Reveal(const Rectangle& rect);
    void RevealField(int field);
    // The last section in display order whose header has reached the top band; section 4 when none has.
    int SectionAtTop() const;

private:
    int Offset() const { return static_cast<int>(Scroll.Current); }
    Rectangle ButtonOf(int section) const;
};

// The texts of the height card, from the body's vertical bounds and the collider's top.
struct HeightCardText {
    std::string BodyTop;
    std::string Mesh;
    std::string Collider;
    std::string Verdict;

    static HeightCardText Of(float bodyMinY, float bodyMaxY, float colliderTop);
};

} // namespace kitmoor

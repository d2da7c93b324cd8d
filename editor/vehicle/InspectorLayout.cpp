/*
 * Works out where the inspector's headers, fields and buttons lie by stacking section heights in
 * SectionOrder and subtracting the scroll. Sections are numbered apart from their place on screen,
 * so Top walks the display order while Group and Field work with section numbers. Expanded and
 * Scroll are the only state, and rectangles are computed afresh on each call, so one kept across a
 * Toggle, Jump or scroll is out of date. HeightCardText separately compares the body's top with
 * the collider's.
 */
#include "editor/vehicle/InspectorLayout.h"

#include "support/Errors.h"
#include "support/Numbers.h"

#include <cmath>

#include <string>

namespace kitmoor {

namespace {

constexpr int HeaderBand = 48;
constexpr int RowHeight = 68;
constexpr int ButtonBand = 64;

void RequireSection(int section)
{
    if (section < 0 || section >= InspectorLayout::SectionTotal)
        throw InvalidArgumentError("There is no inspector section " + std::to_string(section) + ".");
}

} // namespace

// Section 1 takes 52 + 6 + 68 * 5 + 64 = 462 pixels when open and 52 when folded.
int InspectorLayout::SectionHeight(int section) const
{
    RequireSection(section);
    if (!Expanded[section]) return 52;
    return 52 + 6 + RowHeight * SectionCount[section] + (HasButton(section) ? ButtonBand : 0);
}

int InspectorLayout::Position(int section)
{
    RequireSection(section);
    for (int i = 0; i < SectionTotal; ++i)
        if (SectionOrder[i] == section) return i;
    return 0;
}

int InspectorLayout::Top(int section) const
{
    int top = ColumnClip.Y + HeaderBand;
    for (int i = 0; i < Position(section); ++i) top += SectionHeight(SectionOrder[i]);
    return top - Offset();
}

int InspectorLayout::ContentHeight() const
{
    int height = HeaderBand;
    for (int s = 0; s < SectionTotal; ++s) height += SectionHeight(s);
    return height;
}

float InspectorLayout::MaxScroll() const
{
    const int extra = ContentHeight() - ColumnClip.Height;
    return extra < 1 ? 0.0f : static_cast<float>(extra);
}

int InspectorLayout::Group(int field)
{
    if (field < 0 || field >= FieldTotal)
        throw InvalidArgumentError("There is no inspector field " + std::to_string(field) + ".");
    // These bounds repeat SectionFirst and must change with it: field 12 is the first of section
    // 2.
    if (field < 7) return 0;
    if (field < 12) return 1;
    if (field < 17) return 2;
    if (field < 23) return 3;
    if (field < 28) return 4;
    return 5;
}

Rectangle InspectorLayout::Header(int section) const { return {927, Top(section), 319, 42}; }

// Expanded is not consulted for the field's own section: a folded one still yields rectangles,
// which then overlap the sections below it.
Rectangle InspectorLayout::Field(int field) const
{
    const int g = Group(field);
    const int y = Top(g) + HeaderBand + (HasButton(g) ? ButtonBand : 0) + RowHeight * (field - SectionFirst[g]);
    return {939, y, 295, 62};
}

Rectangle InspectorLayout::ButtonOf(int section) const { return {939, Top(section) + HeaderBand, 295, 30}; }

Rectangle InspectorLayout::RecalculateCollider() const { return ButtonOf(0); }

Rectangle InspectorLayout::GroundAxle(bool front) const { return ButtonOf(front ? 1 : 2); }

Rectangle InspectorLayout::Slider(const Rectangle& field) { return {field.X + 4, field.Y + 28, field.Width - 113, 26}; }

Rectangle InspectorLayout::Number(const Rectangle& field)
{
    return {field.X + field.Width - 94, field.Y + 25, 92, 34};
}

void InspectorLayout::Set(float value)
{
    const float max = MaxScroll();
    const float clamped = value < 0.0f ? 0.0f : (value > max ? max : value);
    Scroll.Current = clamped;
    Scroll.Target = clamped;
}

void InspectorLayout::Step(float dt)
{
    Scroll.Clamp(0.0f, MaxScroll());
    Scroll.Step(dt);
}

void InspectorLayout::Toggle(int section)
{
    RequireSection(section);
    Expanded[section] = !Expanded[section];
    // Folding can shorten the column to less than the current scroll, so the scroll is clamped
    // again; this also ends any easing.
    Set(Scroll.Current);
}

void InspectorLayout::Jump(int section)
{
    RequireSection(section);
    Expanded[section] = true;
    // Top already has the scroll taken off, so the distance to the clip is added to the current
    // scroll. From scroll 0 the first section, at 238, moves to 190 with a scroll of 48, if
    // MaxScroll allows it.
    Set(Scroll.Current + static_cast<float>(Top(section) - ColumnClip.Y));
}

void InspectorLayout::Reveal(const Rectangle& rect)
{
    Scroll.Target = Scroll.Current;
    if (rect.Y < ColumnClip.Y) Set(Scroll.Current + static_cast<float>(rect.Y - ColumnClip.Y));
    else if (rect.Bottom() > ColumnClip.Bottom())
        Set(Scroll.Current + static_cast<float>(rect.Bottom() - ColumnClip.Bottom()));
}

void InspectorLayout::RevealField(int field)
{
    // The section opens first because Set limits the scroll by MaxScroll, which counts the field
    // rows of open sections only.
    Expanded[Group(field)] = true;
    Reveal(Field(field));
}

int InspectorLayout::SectionAtTop() const
{
    int section = 4;
    for (int s : SectionOrder)
        if (Top(s) <= ColumnClip.Y + HeaderBand) section = s;
    return section;
}

HeightCardText HeightCardText::Of(float bodyMinY, float bodyMaxY, float colliderTop)
{
    const float difference = bodyMaxY - colliderTop;
    HeightCardText text;
    text.BodyTop = Numbers::Format(bodyMaxY, "0.000");
    text.Mesh = "Malla  " + Numbers::Format(bodyMaxY - bodyMinY, "0.000");
    text.Collider = "Collider  " + Numbers::Format(colliderTop, "0.000");
    // A difference below the last printed decimal counts as level.
    if (std::abs(difference) < 0.001f) text.Verdict = "Carrocería y collider alineados.";
    else if (difference > 0.0f)
        text.Verdict = "La carrocería sobresale " + Numbers::Format(difference, "0.000") + " u.";
    else text.Verdict = "El collider sobresale " + Numbers::Format(-difference, "0.000") + " u.";
    return text;
}

} // namespace kitmoor

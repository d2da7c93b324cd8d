/*
 * Draws buttons, fields, icons and simple shapes as tinted sprites stretched from textures that
 * already exist. Panel cuts rounded boxes out of one mask, and the button and field methods stack
 * such panels, the larger one first so that its rim shows as a border. Button labels are
 * translated once through Shown; the result is then measured and drawn as it stands.
 */
#include "shared/ui/NativeUi.h"

#include "framework/graphics/SpriteBatch.h"
#include "framework/graphics/Texture2D.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace kitmoor {

namespace {

// Works on its own copy, so the caller's rectangle keeps its size.
Rectangle Grown(Rectangle rectangle, int amount)
{
    rectangle.Inflate(amount, amount);
    return rectangle;
}

} // namespace

void NativeUi::Panel(Rectangle rectangle, Color color, int radius)
{
    if (rectangle.Width <= 0 || rectangle.Height <= 0) return;
    // Half the shorter side is the largest radius that fits. A 44 by 22 panel with radius 11
    // becomes a pill: its middle row has height 0 and is skipped below.
    const int r = std::min(radius, std::min(rectangle.Width, rectangle.Height) / 2);
    const int xs[3] = {rectangle.X, rectangle.X + r, rectangle.X + rectangle.Width - r};
    const int widths[3] = {r, rectangle.Width - 2 * r, r};
    const int ys[3] = {rectangle.Y, rectangle.Y + r, rectangle.Y + rectangle.Height - r};
    const int heights[3] = {r, rectangle.Height - 2 * r, r};
    // Every rounded shape is the one mask: corners, edges and centre are its nine slices.
    constexpr int sliceStart[3] = {0, 10, 22};
    // The lengths add up to the 32 texels of the mask that CornerMask builds, so a change to
    // either needs the other. With radius 0 only the centre slice is drawn, giving a plain
    // rectangle.
    constexpr int sliceLength[3] = {10, 12, 10};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (widths[column] <= 0 || heights[row] <= 0) continue;
            batch_.Draw(*mask_, Rectangle(xs[column], ys[row], widths[column], heights[row]),
                        Rectangle(sliceStart[column], sliceStart[row], sliceLength[column], sliceLength[row]), color);
        }
    }
}

void NativeUi::Button(Rectangle rectangle, std::string_view label, bool focused, bool primary, bool enabled)
{
    if (focused) Panel(Grown(rectangle, 3), AccentCyan, 16);
    // A disabled button gets the plain fill even when primary or focused; for an enabled one,
    // primary wins over focused, and the ring drawn above still shows the focus.
    const Color fill = enabled && primary ? PrimaryYellow : enabled && focused ? ButtonHover : ButtonFill;
    Panel(rectangle, fill, 14);
    const Color text = !enabled ? LavenderGrey * 0.5f : primary ? Ink : Cream;
    ButtonLabel(label, rectangle, primary ? 30.0f : 25.0f, text, true, true);
}

void NativeUi::ButtonLabel(std::string_view label, Rectangle rectangle, float size, Color color, bool title,
                           bool translate)
{
    std::string storage;
    const std::string_view shown = Shown(label, translate, storage);
    const Point center = rectangle.Center();
    // Compared after translation, so the shown text decides whether an icon replaces the label.
    if (shown == "<" || shown == ">") {
        // Keeps at least 4 pixels free above and below the chevron: a button 38 high allows 30, so
        // a size of 25 stays 25.
        const int side = static_cast<int>(std::min(size, static_cast<float>(rectangle.Height - 8)));
        Icon(shown == "<" ? "chevron-left" : "chevron-right",
             Rectangle(center.X - side / 2, center.Y - side / 2, side, side), color);
        return;
    }
    // A leading "< " becomes an arrow icon, and the rest of the label follows it as text.
    if (shown.size() >= 2 && shown[0] == '<' && shown[1] == ' ') {
        const std::string_view rest = shown.substr(2);
        const Face& face = FaceOf(title);
        float width = MeasureShown(rest, size, face);
        float icon = 0.9f * size;
        float gap = 8.0f;
        // Shrinks the arrow, gap and text as one group and never enlarges it. A group of 200 in a
        // button 170 wide gets 150 / 200 = 0.75. Scaling the measured width is enough because
        // widths grow in proportion to the size. The lower bound of 1 guards the division.
        const float k =
            std::min(static_cast<float>(rectangle.Width - 20) / std::max(width + icon + gap, 1.0f), 1.0f);
        size *= k;
        width *= k;
        icon *= k;
        gap *= k;
        const float left = static_cast<float>(center.X) - (width + icon + gap) / 2.0f;
        Icon("arrow-left",
             Rectangle(static_cast<int>(left), static_cast<int>(static_cast<float>(center.Y) - icon / 2.0f),
                       static_cast<int>(icon), static_cast<int>(icon)),
             color);
        // The same 0.68 of the size as in Center, so labels with and without an arrow sit at the
        // same height.
        DrawShown(rest, left + icon + gap, static_cast<float>(center.Y) - size * 0.68f, size, color, face, NoMaximum);
        return;
    }
    // Already translated above, hence the final false; a second pass would look up the translation
    // itself.
    Center(shown, rectangle, size, color, title, false);
}

void NativeUi::Line(float x1, float y1, float x2, float y2, Color color, float thickness)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // The scale is the length and thickness themselves, which are pixels only if pixel_ is a
    // single texel. The origin at half its height centres the thickness on the line.
    batch_.Draw(pixel_, Vector2(x1, y1), std::nullopt, color, std::atan2(dy, dx), Vector2(0.0f, 0.5f),
                Vector2(std::sqrt(dx * dx + dy * dy), thickness), SpriteEffects::None, 0.0f);
}

void NativeUi::Circle(float centerX, float centerY, float radius, Color color)
{
    // The factor is 1 / 128, the radius of the disc texture: a radius of 64 gives scale 0.5, so
    // 256 texels cover 128 pixels.
    const float scale = radius * 0.0078125f;
    batch_.Draw(*disc_, Vector2(centerX - radius, centerY - radius), std::nullopt, color, 0.0f, Vector2::Zero,
                Vector2(scale, scale), SpriteEffects::None, 0.0f);
}

void NativeUi::LoadingButton(Rectangle rectangle, std::string_view label, double seconds)
{
    Panel(rectangle, PrimaryYellow, 14);
    std::string storage;
    const std::string_view shown = Shown(label, true, storage);
    // Fits the label into the width left after 88 pixels for spinner and margins, up to size 26.
    // In a button 300 wide the room is 212, so a label measuring 424 at 26 is drawn at 13.
    const float size = std::min(static_cast<float>(rectangle.Width - 88) * 26.0f /
                                    std::max(MeasureShown(shown, 26.0f, title_), 1.0f),
                                26.0f);
    const float width = MeasureShown(shown, size, title_);
    const Point center = rectangle.Center();
    // Centres spinner and label together: 42 pixels lead up to the text, with the spinner's centre
    // 12 pixels in.
    const float left = static_cast<float>(center.X) - (width + 42.0f) / 2.0f;
    const Vector2 spinner(left + 12.0f, static_cast<float>(center.Y));
    // One turn a second, the arc fading from 0.15 to full strength.
    const float phase = static_cast<float>(std::fmod(seconds, 1.0) * 2.0 * std::numbers::pi);
    constexpr float turn = 2.0f * std::numbers::pi_v<float>;
    for (int i = 0; i < 36; ++i) {
        const float a = static_cast<float>(i) * turn / 36.0f + phase;
        // The step is a 36th of a turn, so each segment ends where the next one starts.
        const float b = a + 0.17453294f;
        Line(spinner.X + 11.0f * std::cos(a), spinner.Y + 11.0f * std::sin(a), spinner.X + 11.0f * std::cos(b),
             spinner.Y + 11.0f * std::sin(b), Ink * (static_cast<float>(i) * 0.85f / 35.0f + 0.15f), 2.5f);
    }
    DrawShown(shown, left + 42.0f, static_cast<float>(center.Y) - size * 0.68f, size, Ink, title_, NoMaximum);
}

void NativeUi::SelectField(Rectangle rectangle, std::string_view value, bool focused, bool translate)
{
    Panel(Grown(rectangle, 1), focused ? AccentCyan : LavenderGrey * 0.27f, 9);
    Panel(rectangle, Ink, 8);
    const Point center = rectangle.Center();
    // The text ends 31 pixels before the right edge, 7 short of the chevron that the two lines
    // below draw.
    Text(value, static_cast<float>(rectangle.X + 12), static_cast<float>(center.Y - 8), 15.0f, Cream, false,
         static_cast<float>(rectangle.Width - 43), translate);
    const float right = static_cast<float>(rectangle.X + rectangle.Width);
    const float cy = static_cast<float>(center.Y);
    Line(right - 24.0f, cy - 2.0f, right - 19.0f, cy + 3.0f, LavenderGrey, 2.0f);
    Line(right - 19.0f, cy + 3.0f, right - 14.0f, cy - 2.0f, LavenderGrey, 2.0f);
}

void NativeUi::ToggleField(Rectangle rectangle, std::string_view label, bool on)
{
    Panel(rectangle, Ink, 8);
    const Point center = rectangle.Center();
    Text(label, static_cast<float>(rectangle.X + 10), static_cast<float>(center.Y - 7), 13.0f, Cream, false,
         static_cast<float>(rectangle.Width - 73), true);
    const int right = rectangle.X + rectangle.Width;
    // The radius is half the height, which makes the track a pill; the knob below becomes a circle
    // the same way and shifts by 20 pixels between off and on.
    Panel(Rectangle(right - 55, center.Y - 11, 44, 22), on ? AccentCyan : ButtonHover, 11);
    Panel(Rectangle(on ? right - 31 : right - 51, center.Y - 7, 14, 14), on ? Ink : LavenderGrey, 7);
}

std::string_view NativeUi::IconAtlasName(std::string_view name)
{
    static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
        {"fullscreen", "maximize"}, {"practice", "infinity"}, {"rupture", "layers"},  {"online", "wifi"},
        {"school", "star"},         {"garage", "warehouse"},  {"homing", "crosshair"}, {"muted", "volume-x"},
        {"shock", "radio"},         {"audio", "volume-2"},    {"boost", "zap"},        {"exit", "power"},
    };
    // A name without an alias passes through unchanged, so atlas names work directly. In that case
    // the view returned is the caller's own and lives only as long as the caller's text.
    for (const auto& [alias, entry] : aliases)
        if (alias == name) return entry;
    return name;
}

void NativeUi::Icon(std::string_view name, Rectangle rectangle, Color color)
{
    const std::string_view entry = IconAtlasName(name);
    const auto found = icons_.find(entry);
    // Checked before the size, so a wrong name fails even in an empty rectangle. The message
    // carries the atlas name, not the alias asked for.
    if (found == icons_.end()) throw InvalidArgumentError("Unknown UI icon: " + std::string(entry));
    // Icons stay square: in a 40 by 18 rectangle the icon is 18 by 18 in the middle.
    const int side = std::min(rectangle.Width, rectangle.Height);
    if (side <= 0) return;
    const Point center = rectangle.Center();
    batch_.Draw(*atlas_, Rectangle(center.X - side / 2, center.Y - side / 2, side, side), found->second, color);
}

} // namespace kitmoor

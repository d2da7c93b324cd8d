#pragma once

#include "framework/math/Color.h"
#include "framework/math/Rectangle.h"

#include <limits>
#include <string_view>

namespace kitmoor {

// The kit calls a page draws with, in the 1280 by 800 units of the interface. NativeUi draws
// them; a page that takes this instead of the kit can be drawn and checked without a device.
class UiCanvas {
public:
    static constexpr float NoMaximum = std::numeric_limits<float>::max();

    virtual ~UiCanvas() = default;

    virtual float Measure(std::string_view text, float size, bool title = false, bool translate = true) const = 0;
    // Top-left pen position at (x, y); shrunk to the maximum width.
    virtual void Text(std::string_view text, float x, float y, float size, Color color, bool title = false,
                      float maximumWidth = NoMaximum, bool translate = true) = 0;
    virtual void Center(std::string_view text, Rectangle rectangle, float size, Color color, bool title = false,
                        bool translate = true) = 0;
    virtual void Panel(Rectangle rectangle, Color color, int radius) = 0;
    virtual void Button(Rectangle rectangle, std::string_view label, bool focused, bool primary, bool enabled) = 0;
    virtual void LoadingButton(Rectangle rectangle, std::string_view label, double seconds) = 0;
    // A value with chevrons on its right.
    virtual void SelectField(Rectangle rectangle, std::string_view value, bool focused, bool translate = true) = 0;

protected:
    UiCanvas() = default;
    UiCanvas(const UiCanvas&) = default;
    UiCanvas& operator=(const UiCanvas&) = default;
};

} // namespace kitmoor

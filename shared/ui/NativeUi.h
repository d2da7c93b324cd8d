#pragma once

#include "framework/math/Color.h"
#include "framework/math/Rectangle.h"
#include "framework/math/Vector2.h"
#include "shared/ui/UiCanvas.h"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kitmoor {

class GraphicsDevice;
class SpriteBatch;
class Texture2D;

// The immediate-mode interface kit: every call draws at once into the caller's sprite batch, in the
// 1280 by 800 units of the interface. It keeps no widget state; hit tests and focus are the
// callers'. The fonts and icons are read from the runtime folder's "ui".
class NativeUi final : public UiCanvas {
public:
    struct Glyph {
        Rectangle Source;
        Vector2 Offset;
        float Advance = 0.0f;

        bool operator==(const Glyph&) const = default;
        std::string ToString() const;
    };

    struct Face {
        // The face's coverage, sampled as premultiplied white.
        std::unique_ptr<Texture2D> Texture;
        // The face's reduced levels from a quarter of its size down, keeping thin strokes
        // (CoverageLevels), baked with the face: drawn over it by texts smaller than SmallTextPixels.
        std::unique_ptr<Texture2D> SmallTexture;
        // The face with its level of a quarter, then of an eighth, drawn over it at the face's size:
        // what the small texts whose nearest level is one of these sample instead, one texture a pixel.
        std::array<std::unique_ptr<Texture2D>, 2> Blended;
        std::unordered_map<char16_t, Glyph> Glyphs;
        float Size = 64.0f;

        Face();
        ~Face();
        Face(Face&&) noexcept;
        Face& operator=(Face&&) noexcept;
        void Dispose();
    };

    // Below this drawn size in pixels, texts also sample the face's reduced levels; above it the face
    // itself, whose bilinear samples are close enough to keep every stroke.
    static constexpr float SmallTextPixels = 14.0f;

    static constexpr Color AccentCyan{57, 217, 238};
    static constexpr Color PrimaryYellow{255, 216, 61};
    static constexpr Color Ink{21, 17, 38};
    static constexpr Color ButtonFill{36, 29, 55};
    static constexpr Color ButtonHover{49, 39, 67};
    static constexpr Color Cream{255, 248, 231};
    static constexpr Color LavenderGrey{188, 179, 207};

    // A missing or unreadable file is an IoError; a malformed description an InvalidDataError.
    // The batch and the white pixel stay the caller's.
    NativeUi(GraphicsDevice& device, SpriteBatch& batch, Texture2D& pixel);
    ~NativeUi() override;
    NativeUi(const NativeUi&) = delete;
    NativeUi& operator=(const NativeUi&) = delete;

    // Texts go through GameText::Translate only when this and the call's flag are both set.
    bool TranslateTexts = false;

    float Measure(std::string_view text, float size, bool title = false, bool translate = true) const override;
    // Top-left pen position at (x, y); shrunk to the maximum width.
    void Text(std::string_view text, float x, float y, float size, Color color, bool title = false,
              float maximumWidth = NoMaximum, bool translate = true) override;
    void Center(std::string_view text, Rectangle rectangle, float size, Color color, bool title = false,
                bool translate = true) override;
    void Panel(Rectangle rectangle, Color color, int radius) override;
    void Button(Rectangle rectangle, std::string_view label, bool focused, bool primary, bool enabled) override;
    // "<" and ">" draw chevrons, "< " followed by text a back arrow and the text.
    void ButtonLabel(std::string_view label, Rectangle rectangle, float size, Color color, bool title = false,
                     bool translate = true);
    void Line(float x1, float y1, float x2, float y2, Color color, float thickness);
    void Circle(float centerX, float centerY, float radius, Color color);
    void LoadingButton(Rectangle rectangle, std::string_view label, double seconds) override;
    void SelectField(Rectangle rectangle, std::string_view value, bool focused, bool translate = true) override;
    void ToggleField(Rectangle rectangle, std::string_view label, bool on);
    // An unknown name is an InvalidArgumentError "Unknown UI icon: <name>".
    void Icon(std::string_view name, Rectangle rectangle, Color color);
    void Dispose();

    // The atlas entry a drawn icon name stands for.
    static std::string_view IconAtlasName(std::string_view name);

    const Face& BodyFace() const { return body_; }
    const Face& TitleFace() const { return title_; }
    const std::map<std::string, Rectangle, std::less<>>& Icons() const { return icons_; }

    // The descriptions alone, read without a device (the face has no texture): for checks of the
    // shipped assets.
    static Face ReadFaceDescription(const std::filesystem::path& description);
    static std::map<std::string, Rectangle, std::less<>> ReadIconDescription(const std::filesystem::path& description);

private:
    const Face& FaceOf(bool title) const { return title ? title_ : body_; }
    // The text as it is shown: translated when both switches say so.
    std::string_view Shown(std::string_view text, bool translate, std::string& storage) const;
    float MeasureShown(std::string_view text, float size, const Face& face) const;
    void DrawShown(std::string_view text, float x, float y, float size, Color color, const Face& face,
                   float maximumWidth);

    SpriteBatch& batch_;
    Texture2D& pixel_;
    Face body_;
    Face title_;
    std::unique_ptr<Texture2D> atlas_;
    std::map<std::string, Rectangle, std::less<>> icons_;
    std::unique_ptr<Texture2D> mask_;
    std::unique_ptr<Texture2D> disc_;
};

} // namespace kitmoor

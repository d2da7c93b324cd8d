// Drawn into a render target and read back: the kit's shapes, texts and the choice dialog.
#include "framework/graphics/CoverageLevels.h"
#include "framework/graphics/ImageCodec.h"
#include "framework/graphics/SpriteBatch.h"
#include "framework/math/MathHelper.h"
#include "shared/catalog/CatalogData.h"
#include "shared/ui/NativeChoiceDialog.h"
#include "shared/ui/NativeUi.h"
#include "support/Files.h"
#include "support/Text.h"
#include "tests/fixtures/GraphicsTest.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::Near;

// A premultiplied colour drawn over opaque black.
Color Opaque(Color color) { return Color(color, 255); }

// Set by the build; its ui folder holds the fonts, their reduced levels and the icons that these
// tests load.
const std::filesystem::path Runtime = KITMOOR_UI_RUNTIME_DIR;
// Pixels read back are indexed by this width, and the tests give their coordinates in this space.
constexpr int Width = 1280;
constexpr int Height = 800;

// Draws into an off-screen target and reads the pixels back. The kit is built from the batch and
// the white pixel, so they are created before it and released after it.
class UiDrawTest : public testing::GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // A skip in the base SetUp just returns from that function, so without this check the code
        // below would go on to use the device.
        if (IsSkipped()) return;
        // Must come before the kit is built, because its constructor reads the assets from this
        // path.
        CatalogData::SetDefaultPathForTesting(Runtime);
        batch = std::make_unique<SpriteBatch>(Device());
        pixel = std::make_unique<Texture2D>(Device(), 1, 1);
        pixel->SetData(std::vector<Color>{Color::White});
        ui = std::make_unique<NativeUi>(Device(), *batch, *pixel);
        target = std::make_unique<RenderTarget2D>(Device(), Width, Height);
    }

    // Also runs after a skipped SetUp, when the pointers are still null and resetting them does
    // nothing. The default path is cleared so that it does not leak into other tests of the same
    // process.
    void TearDown() override
    {
        ui.reset();
        target.reset();
        pixel.reset();
        batch.reset();
        CatalogData::SetDefaultPathForTesting(std::nullopt);
        GraphicsTest::TearDown();
    }

    // Drawn with the batch scaled by zoom, as the render surface scales the interface to its window.
    template <class Draw>
    std::vector<Color> Render(Draw&& draw, float zoom = 1.0f)
    {
        return Render(draw, Matrix::CreateScale(zoom, zoom, 1.0f));
    }

    template <class Draw>
    std::vector<Color> Render(Draw&& draw, const Matrix& transform)
    {
        Device().SetRenderTarget(target.get());
        // Opaque black is the base that the expected colours assume: a translucent colour over it
        // keeps its premultiplied channels.
        Device().Clear(Color::Black);
        batch->Begin(SpriteSortMode::Deferred, std::nullopt, std::nullopt, std::nullopt, std::nullopt, nullptr,
                     transform);
        draw();
        // In deferred mode the sprites are queued until End, so the target can be released and
        // read only after it.
        batch->End();
        Device().SetRenderTarget(nullptr);
        return target->GetPixels();
    }

    static Color Pixel(const std::vector<Color>& pixels, int x, int y) { return At(pixels, Width, x, y); }

    // The columns that hold any lit pixel, as [first, last]; (-1, -1) when none.
    static std::pair<int, int> LitColumns(const std::vector<Color>& pixels)
    {
        int first = -1;
        int last = -1;
        for (int x = 0; x < Width; ++x) {
            for (int y = 0; y < Height; ++y) {
                // Reads just the red channel and ignores values up to 8, the faint rim that
                // filtering leaves. Ink without red would not be seen.
                if (Pixel(pixels, x, y).R > 8) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
            }
        }
        return {first, last};
    }

    // The right and bottom edges are exclusive, and the area must lie inside the target because
    // the coordinates are not checked. The test is a plain function pointer, so a lambda that
    // captures cannot be passed.
    static bool AnyPixel(const std::vector<Color>& pixels, Rectangle area, bool (*test)(Color))
    {
        for (int y = area.Y; y < area.Y + area.Height; ++y)
            for (int x = area.X; x < area.X + area.Width; ++x)
                if (test(Pixel(pixels, x, y))) return true;
        return false;
    }

    // The kit's text against the layered sprites of its face and the reduced level a sampler picks as
    // the nearest, glyph by glyph: within a few steps, and lit.
    void ExpectTheLayeredSpriteOfTheNearestLevel(NativeUi& kit, std::string_view text, float x, float size, float zoom,
                                                 bool title)
    {
        // Filters linearly inside a level but takes one level instead of blending two, which is
        // the reference the kit's text is held to.
        const SamplerState nearestLevel{TextureFilter::LinearMipPoint, TextureAddressMode::Clamp,
                                        TextureAddressMode::Clamp, TextureAddressMode::Clamp};
        const Color muted = NativeUi::LavenderGrey;
        const NativeUi::Face& face = title ? kit.TitleFace() : kit.BodyFace();
        const auto drawn = Render([&] { kit.Text(text, x, 30.0f, size, muted, title); }, zoom);
        const auto layered = Render(
            [&] {
                // Render has already begun the batch with the default sampler. It is ended and
                // begun again with the other one, and left open for the End in Render. The zoom is
                // repeated because the transform belongs to Begin.
                batch->End();
                batch->Begin(SpriteSortMode::Deferred, std::nullopt, nearestLevel, std::nullopt, std::nullopt, nullptr,
                             Matrix::CreateScale(zoom, zoom, 1.0f));
                const float scale = size / face.Size;
                float pen = x;
                for (char16_t character : Text::ToUtf16(text)) {
                    // The lookup throws for a character missing from the face, so the texts passed
                    // here must consist of glyphs it has.
                    const NativeUi::Glyph& glyph = face.Glyphs.at(character);
                    batch->DrawLayered(*face.Texture, *face.SmallTexture,
                                       Vector2(pen + glyph.Offset.X * scale, 30.0f + glyph.Offset.Y * scale), glyph.Source,
                                       muted, Vector2(scale, scale));
                    // The pen moves by the scaled advance alone, with no kerning between pairs.
                    pen += glyph.Advance * scale;
                }
            },
            zoom);
        int largest = 0;
        int lit = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            // The channels are widened to int before subtracting, so a darker pixel gives a
            // negative difference and not a wrapped one.
            largest = std::max({largest, std::abs(drawn[i].R - layered[i].R), std::abs(drawn[i].G - layered[i].G),
                                std::abs(drawn[i].B - layered[i].B)});
            lit += drawn[i].R > 8 ? 1 : 0;
        }
        EXPECT_LE(largest, 16);
        // Two blank pictures would also agree, so some text has to be visible.
        EXPECT_GT(lit, 0);
    }

    std::unique_ptr<SpriteBatch> batch;
    std::unique_ptr<Texture2D> pixel;
    std::unique_ptr<NativeUi> ui;
    std::unique_ptr<RenderTarget2D> target;
};

TEST_F(UiDrawTest, PanelRoundsItsCornersWithTheMask)
{
    struct Case {
        Rectangle Area;
        int Radius;
        bool CornerLit;
    };
    // The radius is limited to half the shorter side: 40 on an 80 by 40 panel acts as 20, and 14
    // on a height of 12 acts as 6. Radius 0 must leave square, fully lit corners.
    for (const Case c : {Case{{20, 20, 80, 40}, 14, false}, Case{{20, 20, 80, 40}, 40, false},
                         Case{{20, 20, 80, 40}, 0, true}, Case{{0, 0, 100, 12}, 14, false}}) {
        const auto pixels = Render([&] { ui->Panel(c.Area, Color::White, c.Radius); });
        const Point center = c.Area.Center();
        // The last column inside the panel; the right and bottom rows sit one before the sum of
        // origin and size.
        const int right = c.Area.X + c.Area.Width - 1;
        const int bottom = c.Area.Y + c.Area.Height - 1;
        SCOPED_TRACE(c.Area.ToString() + " radius " + std::to_string(c.Radius));
        EXPECT_TRUE(Near(Pixel(pixels, center.X, center.Y), Color::White, 0));
        for (const Point corner : {Point{c.Area.X, c.Area.Y}, Point{right, c.Area.Y}, Point{c.Area.X, bottom},
                                   Point{right, bottom}}) {
            if (c.CornerLit) {
                EXPECT_TRUE(Near(Pixel(pixels, corner.X, corner.Y), Color::White, 0));
            } else {
                EXPECT_LT(Pixel(pixels, corner.X, corner.Y).R, 16);
            }
        }
        // The straight edges are lit to the border with a soft rim as deep as the radius scales it,
        // and nothing spills outside.
        const int r = std::min(c.Radius, std::min(c.Area.Width, c.Area.Height) / 2);
        EXPECT_GT(Pixel(pixels, center.X, c.Area.Y + 1).R, 128);
        EXPECT_GT(Pixel(pixels, c.Area.X + 1, center.Y).R, 128);
        // At a depth of one radius the soft rim is over, so the colour must be exact and not just
        // brighter than half.
        EXPECT_TRUE(Near(Pixel(pixels, center.X, c.Area.Y + r), Color::White, 0));
        EXPECT_TRUE(Near(Pixel(pixels, c.Area.X + r, center.Y), Color::White, 0));
        // The last case starts at column 0, where no pixel to the left exists to be read.
        if (c.Area.X > 0) {
            EXPECT_EQ(Pixel(pixels, c.Area.X - 1, center.Y), Color::Black);
        }
        EXPECT_EQ(Pixel(pixels, c.Area.X + c.Area.Width, center.Y), Color::Black);
    }
    // A panel 12 high with radius 14 uses r = 6: the middle row is empty and the halves still meet.
    const auto flat = Render([&] { ui->Panel({0, 0, 100, 12}, Color::White, 14); });
    EXPECT_TRUE(Near(Pixel(flat, 50, 5), Color::White, 0));
    EXPECT_TRUE(Near(Pixel(flat, 50, 6), Color::White, 0));
    EXPECT_EQ(Pixel(flat, 50, 12), Color::Black);

    // An empty or negative size must draw nothing, not even the corner pieces.
    const auto empty = Render([&] {
        ui->Panel({20, 20, 0, 40}, Color::White, 8);
        ui->Panel({20, 20, 40, -1}, Color::White, 8);
    });
    EXPECT_EQ(LitColumns(empty).first, -1);
}

TEST_F(UiDrawTest, PanelCornerIsTheMasksCurve)
{
    // At radius 10 the corner cells map the mask one to one, so pixels are the mask's own values.
    const auto pixels = Render([&] { ui->Panel({100, 100, 60, 60}, Color::White, 10); });
    // The mask is a quarter disc: full up to 8 pixels from the centre at (8.5, 8.5), then falling
    // to zero over one pixel. Pixel (8, 0) is about 8.51 away, which leaves 0.49 of 255, or 123;
    // pixel (4, 4) is 6.4 away and full; pixel (0, 0) is 12 away and clear.
    const auto expected = [](int x, int y) {
        const float dx = std::max(8.5f - static_cast<float>(x), 0.0f);
        const float dy = std::max(8.5f - static_cast<float>(y), 0.0f);
        return static_cast<int>(255.0f * std::clamp(9.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f));
    };
    for (const Point p : {Point{0, 0}, Point{2, 2}, Point{4, 4}, Point{8, 0}, Point{0, 8}, Point{3, 6}})
        EXPECT_NEAR(Pixel(pixels, 100 + p.X, 100 + p.Y).R, expected(p.X, p.Y), 3) << p.X << "," << p.Y;
}

// Width grows in proportion to size, so one division finds the size that fits. Text limited to 100
// must match, pixel for pixel, text drawn directly at 40 * 100 / measured.
TEST_F(UiDrawTest, TextShrinksToItsMaximumWidth)
{
    const std::string text = "MMMMMMMMMM ñandú";
    const float measured = ui->Measure(text, 40.0f);
    ASSERT_GT(measured, 100.0f);
    const float shrunk = 40.0f * 100.0f / measured;
    EXPECT_NEAR(ui->Measure(text, shrunk), 100.0f, 1e-3f);

    const auto limited = Render([&] { ui->Text(text, 10.0f, 10.0f, 40.0f, Color::White, false, 100.0f); });
    const auto direct = Render([&] { ui->Text(text, 10.0f, 10.0f, shrunk, Color::White); });
    EXPECT_TRUE(limited == direct);
    // The text starts at 10 and may reach 110; the bounds leave a pixel or two for soft edges. The
    // lower bound of 95 shows that it fills the room instead of shrinking too far.
    const auto [first, last] = LitColumns(limited);
    EXPECT_GE(first, 9);
    EXPECT_LE(last, 112);
    EXPECT_GE(last, 95);

    // A limit wider than the text must not change its size, neither shrinking nor stretching it.
    const auto wide = Render([&] { ui->Text(text, 10.0f, 10.0f, 40.0f, Color::White, false, 1000.0f); });
    EXPECT_GT(LitColumns(wide).second, 300);
    EXPECT_EQ(ui->Measure(text, 20.0f, true), ui->Measure(text, 40.0f, true) / 2.0f);
}

// The editor's small texts: its muted lavender on the article header's fill.
constexpr Color HeaderFill{23, 23, 41};

// Sum of the channel differences, from 0 for equal colours to 765 between black and white. Alpha
// is left out.
int Contrast(Color a, Color b) { return std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B); }

// Where the ink of each glyph of a text drawn at (x, y) lands, as the kit places it: the inked
// part of the glyph's rectangle in the face's picture, from its pen position, in target pixels.
std::vector<std::pair<char16_t, std::array<float, 4>>> InkBoxes(const NativeUi::Face& face,
                                                                const ImageCodec::GreyImage& picture,
                                                                std::string_view text, float x, float y, float size)
{
    std::vector<std::pair<char16_t, std::array<float, 4>>> boxes;
    const float scale = size / face.Size;
    float pen = x;
    for (char16_t character : Text::ToUtf16(text)) {
        const NativeUi::Glyph& glyph = face.Glyphs.at(character);
        const Rectangle& source = glyph.Source;
        // The bounds start inverted, so a glyph without ink, such as the space, ends with right
        // below left and gets no box.
        int left = source.Width, top = source.Height, right = 0, bottom = 0;
        for (int row = 0; row < source.Height; ++row) {
            for (int column = 0; column < source.Width; ++column) {
                const std::size_t at = static_cast<std::size_t>(source.Y + row) *
                                           static_cast<std::size_t>(picture.Width) +
                                       static_cast<std::size_t>(source.X + column);
                // Any coverage above zero counts as ink, so the box also takes in the soft edge of
                // a stroke.
                if (picture.Pixels[at] == 0) continue;
                left = std::min(left, column);
                top = std::min(top, row);
                // One past the inked column, which makes the box half-open and one face pixel wide
                // for a stem of one column.
                right = std::max(right, column + 1);
                bottom = std::max(bottom, row + 1);
            }
        }
        // Filtering spreads the ink over the pixels it touches: half a pixel around it.
        if (right > left) {
            const float originX = pen + glyph.Offset.X * scale;
            const float originY = y + glyph.Offset.Y * scale;
            boxes.push_back({character,
                             {originX + static_cast<float>(left) * scale - 0.5f,
                              originY + static_cast<float>(top) * scale - 0.5f,
                              originX + static_cast<float>(right) * scale + 0.5f,
                              originY + static_cast<float>(bottom) * scale + 0.5f}});
        }
        // Advances for glyphs without a box too; otherwise the text after a space would be looked
        // for too far to the left.
        pen += glyph.Advance * scale;
    }
    return boxes;
}

// A thin stroke can fall between the samples when text is reduced. Each inked glyph must therefore
// have a pixel with at least half the contrast of the text colour, at every size and fraction of a
// pixel tried.
TEST_F(UiDrawTest, SmallTextsKeepAStrokeInEveryGlyph)
{
    // The article header's line, then the face's thinnest glyphs and the marks of the Spanish texts.
    const std::string lines[] = {"EDITAR NOMBRE", "i l t T I 1 f r j | . , ; : ' ! ¡ ¿ - á é í ó ú ü ñ Í Ñ"};
    const Color muted = NativeUi::LavenderGrey;
    const int needed = Contrast(muted, HeaderFill) / 2;
    struct Line {
        std::string_view Text;
        float X, Y, Size;
    };
    // Every size the screens use for small texts, each line at four quarters of a pixel across.
    std::vector<Line> drawn;
    // Twenty rows, 20 pixels apart, for five sizes at four positions. The two lines share a row,
    // the short one starting at 530 to the right of the long one.
    float y = 20.0f;
    for (const float size : {8.0f, 9.0f, 10.0f, 11.0f, 12.0f}) {
        for (const float phase : {0.0f, 0.25f, 0.5f, 0.75f}) {
            drawn.push_back({lines[0], 530.0f + phase, y, size});
            drawn.push_back({lines[1], 20.0f + phase, y, size});
            y += 20.0f;
        }
    }
    const auto pixels = Render([&] {
        // The fill goes first and has radius 0, so the background reaches every corner and
        // contrast is measured against a single colour.
        ui->Panel({0, 0, Width, Height}, HeaderFill, 0);
        for (const Line& line : drawn) ui->Text(line.Text, line.X, line.Y, line.Size, muted);
    });

    // Reads the coverage picture that the kit loaded, because the glyph rectangles alone do not
    // say where inside them the ink lies.
    const auto face = ImageCodec::DecodeGrey(Files::ReadAllBytes(Runtime / "ui" / "body.png"), 8192);
    for (const Line& line : drawn) {
        const auto boxes = InkBoxes(ui->BodyFace(), face, line.Text, line.X, line.Y, line.Size);
        // A pixel counts for a glyph when its centre lies in that glyph's ink and in no other's.
        const auto owner = [&](float px, float py) {
            int found = -1;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const auto& [left, top, right, bottom] = boxes[i].second;
                if (px < left || px >= right || py < top || py >= bottom) continue;
                // Two boxes claim this pixel, so its brightness would not prove that either glyph
                // is visible.
                if (found >= 0) return -1;
                found = static_cast<int>(i);
            }
            return found;
        };
        // Starts at -1, below any contrast, so a glyph that owns no pixel at all fails instead of
        // being passed over.
        std::vector<int> peak(boxes.size(), -1);
        // Four pixels of margin above and to the left, and half a size more below, leave room for
        // accents, descenders and the spread of filtering.
        for (int py = static_cast<int>(line.Y) - 4; py < static_cast<int>(line.Y + line.Size * 1.5f); ++py) {
            for (int px = static_cast<int>(line.X) - 4; px < Width; ++px) {
                // Pixels are tested at their centre, hence the added half: pixel 20 stands for
                // position 20.5.
                const int glyph = owner(static_cast<float>(px) + 0.5f, static_cast<float>(py) + 0.5f);
                if (glyph < 0) continue;
                int& best = peak[static_cast<std::size_t>(glyph)];
                best = std::max(best, Contrast(Pixel(pixels, px, py), HeaderFill));
            }
        }
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_GE(peak[i], needed) << "\"" << Text::ToUtf8(std::u16string(1, boxes[i].first)) << "\" of \""
                                       << line.Text << "\" at size " << line.Size << ", x " << line.X;
        }
        // And the text still shows its own colour somewhere, not only a paler one.
        EXPECT_GE(*std::max_element(peak.begin(), peak.end()), Contrast(muted, HeaderFill) - 6)
            << "\"" << line.Text << "\" at size " << line.Size << ", x " << line.X;
    }
}

TEST_F(UiDrawTest, TextsFromFourteenPixelsUpDrawTheFaceItself)
{
    // Each glyph straight from the face texture once, in the text's own colour, as large texts draw.
    const auto plain = [&](std::string_view text, float size, const NativeUi::Face& face, Color color) {
        const float scale = size / face.Size;
        // The pen starts at 40 and the line at 30, the same place given to the kit below; any
        // shift would make the pictures differ.
        float pen = 40.0f;
        for (char16_t character : Text::ToUtf16(text)) {
            const NativeUi::Glyph& glyph = face.Glyphs.at(character);
            batch->Draw(*face.Texture, Vector2(pen + glyph.Offset.X * scale, 30.0f + glyph.Offset.Y * scale),
                        glyph.Source, color, 0.0f, Vector2::Zero, Vector2(scale, scale), SpriteEffects::None, 0.0f);
            pen += glyph.Advance * scale;
        }
    };
    const auto zoom = [](float by) { return Matrix::CreateScale(by, by, 1.0f); };
    // Stretched one way, turned a quarter about the text's middle.
    const auto stretch = [](float x, float y) { return Matrix::CreateScale(x, y, 1.0f); };
    // Moves the point (200, 40) to the origin, turns by a quarter and places the result around
    // (600, 300), inside the target. The leftmost matrix acts first, so the order cannot be
    // changed.
    const Matrix turned = Matrix::CreateTranslation(-200.0f, -40.0f, 0.0f) *
                          Matrix::CreateRotationZ(MathHelper::PiOver2) * Matrix::CreateTranslation(600.0f, 300.0f, 0.0f);
    const Color translucent = NativeUi::Cream * 0.6f;
    struct Case {
        const char* Name;
        float Size;
        Matrix Transform;
        Color Ink;
        // FromFace is the expected outcome of the comparison: true means the same pixels as plain
        // glyph draws, false means they must differ.
        bool Title, FromFace;
    };
    // What counts is the size on the target, taken along the shorter side of the transform. 7 at
    // zoom 2 gives 14 and uses the face; 6.9 gives 13.8 and does not. 28 squeezed to half its
    // height is 14, while 27.9 gives 13.95 although its width is doubled.
    const Case cases[] = {
        {"14", 14.0f, zoom(1.0f), Color::White, false, true},
        {"13.9", 13.9f, zoom(1.0f), Color::White, false, false},
        {"7 zoomed 2", 7.0f, zoom(2.0f), Color::White, false, true},
        {"6.9 zoomed 2", 6.9f, zoom(2.0f), Color::White, true, false},
        {"32 title", 32.0f, zoom(1.0f), Color::White, true, true},
        {"8", 8.0f, zoom(1.0f), Color::White, false, false},
        // Under the eighth level's reach, where the face and the levels are two samples.
        {"5 title", 5.0f, zoom(1.0f), Color::White, true, false},
        {"5.5", 5.5f, zoom(1.0f), Color::White, false, false},
        // Translucent: the opacity share is the two-pass texts' alone.
        {"14 translucent", 14.0f, zoom(1.0f), translucent, false, true},
        {"20 half white title", 20.0f, zoom(1.0f), Color::White * 0.5f, true, true},
        {"13.9 translucent", 13.9f, zoom(1.0f), translucent, false, false},
        // Small by the shorter side of the transform, whichever way it stretches.
        {"28 squeezed to 14 high", 28.0f, stretch(2.0f, 0.5f), Color::White, false, true},
        {"27.9 squeezed to 13.95 high", 27.9f, stretch(2.0f, 0.5f), Color::White, false, false},
        {"27.9 squeezed to 13.95 wide", 27.9f, stretch(0.5f, 2.0f), Color::White, false, false},
        {"14 turned", 14.0f, turned, Color::White, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string text = "PROPIEDADES ñandú 0123";
        const NativeUi::Face& face = c.Title ? ui->TitleFace() : ui->BodyFace();
        const auto drawn = Render([&] { ui->Text(text, 40.0f, 30.0f, c.Size, c.Ink, c.Title); }, c.Transform);
        // Checked both ways: large texts must equal the plain draws, and small ones must not,
        // which shows that they really take the other path.
        EXPECT_EQ(drawn == Render([&] { plain(text, c.Size, face, c.Ink); }, c.Transform), c.FromFace);
        EXPECT_GT(LitColumns(drawn).second, 100);
    }
}

// Down to an eighth of the face a small text samples one texture a pixel, the face with its nearest
// reduced level already over it: what the layered sprite of the face and that level shows, but for
// the rounding of a blend sampled once instead of two samples blended.
TEST_F(UiDrawTest, SmallTextsShowTheFaceUnderItsNearestLevelInOneSample)
{
    const std::string text = "EDITAR NOMBRE i l t j | ñandú 0123";
    struct Case {
        // Size times Zoom picks the level: 10 at 0.6 is drawn at 6 pixels and falls in the range
        // of the eighth level. X adds fractions of a pixel, so that samples do not always land on
        // the same part of a texel.
        float Size, Zoom, X;
        bool Title;
    };
    // The quarter level from 11.32 pixels to under 14, the eighth from 5.66 to 11.31.
    const Case cases[] = {{13.9f, 1.0f, 40.0f, false}, {12.0f, 1.0f, 40.25f, true}, {11.4f, 1.0f, 40.5f, false},
                          {11.2f, 1.0f, 40.0f, false}, {9.0f, 1.0f, 40.75f, true},  {6.0f, 1.0f, 40.0f, false},
                          {10.0f, 0.6f, 40.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.Size << " zoomed " << c.Zoom << (c.Title ? " title" : ""));
        ExpectTheLayeredSpriteOfTheNearestLevel(*ui, text, c.X, c.Size, c.Zoom, c.Title);
    }
}

TEST_F(UiDrawTest, CenterFitsTheRectangleLess24ButNeverLessThanANarrowOnesWidth)
{
    struct Case {
        std::string_view Text;
        Rectangle Area;
        float Size;
        // The width the text is drawn at; 0 keeps the asked size.
        float Fitted;
    };
    // The room is the larger of the width less 24 and the width capped at 24. A width of 200 gives
    // 176, 22 gives 22, 25 gives 24 instead of 1, and 50 gives 26. Text narrower than that keeps
    // its size, as "OK" does.
    for (const Case c : {Case{"ESTADO DEL CATÁLOGO COMPARTIDO", {100, 100, 200, 60}, 30.0f, 176.0f},
                         Case{"OK", {100, 100, 200, 60}, 30.0f, 0.0f},
                         // The article studio's 22 x 18 step buttons: both signs fit at their size.
                         Case{"+", {100, 100, 22, 18}, 14.0f, 0.0f}, Case{"-", {100, 100, 22, 18}, 14.0f, 0.0f},
                         // Up to 24 the room is the width itself, up to 48 it stays 24, then the
                         // margins hold: it never shrinks as the rectangle grows.
                         Case{"MMM", {100, 100, 22, 18}, 14.0f, 22.0f},
                         Case{"MMM", {100, 100, 24, 18}, 14.0f, 24.0f},
                         Case{"MMMMM", {100, 100, 25, 18}, 14.0f, 24.0f},
                         Case{"MMMMM", {100, 100, 48, 18}, 14.0f, 24.0f},
                         Case{"MMMMM", {100, 100, 50, 18}, 14.0f, 26.0f}}) {
        SCOPED_TRACE(std::string(c.Text) + " in " + c.Area.ToString());
        const float measured = ui->Measure(c.Text, c.Size, true);
        // Scales the asked size by room over measured width, the same proportion that a maximum
        // width applies to plain text.
        const float size = c.Fitted > 0.0f ? c.Size * c.Fitted / measured : c.Size;
        const float width = ui->Measure(c.Text, size, true);
        if (c.Fitted > 0.0f) {
            EXPECT_NEAR(width, c.Fitted, 1e-3f);
        }
        const Point center = c.Area.Center();
        const auto centered = Render([&] { ui->Center(c.Text, c.Area, c.Size, Color::White, true); });
        const auto direct = Render([&] {
            ui->Text(c.Text, static_cast<float>(center.X) - width / 2.0f,
                     static_cast<float>(center.Y) - size * 0.68f, size, Color::White, true);
        });
        EXPECT_TRUE(centered == direct);
        // A blank picture reports -1 as its first column, so this rules out two empty drawings
        // that agree.
        EXPECT_GE(LitColumns(centered).first, 0);
    }
    // A rectangle without width holds no text, not even a mirrored one.
    for (const int width : {0, -10}) {
        const auto empty = Render([&] { ui->Center("+", {100, 100, width, 18}, 14.0f, Color::White, true); });
        EXPECT_EQ(LitColumns(empty).first, -1) << width;
    }
}

TEST_F(UiDrawTest, ButtonFocusRingAndFillColours)
{
    struct Case {
        bool Focused, Primary, Enabled;
        Color Ring, Fill;
    };
    // The ring depends on focus alone, even on a disabled button. For the fill, disabled comes
    // first and gives the plain colour, then primary gives yellow, and focus changes the fill just
    // for an ordinary enabled button.
    const Case cases[] = {
        {true, false, true, NativeUi::AccentCyan, NativeUi::ButtonHover},
        {false, false, true, Color::Black, NativeUi::ButtonFill},
        {true, true, true, NativeUi::AccentCyan, NativeUi::PrimaryYellow},
        {false, true, true, Color::Black, NativeUi::PrimaryYellow},
        {true, false, false, NativeUi::AccentCyan, NativeUi::ButtonFill},
        {true, true, false, NativeUi::AccentCyan, NativeUi::ButtonFill},
    };
    const Rectangle area(200, 200, 240, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Focused) + std::to_string(c.Primary) + std::to_string(c.Enabled));
        const auto pixels = Render([&] { ui->Button(area, "OK", c.Focused, c.Primary, c.Enabled); });
        // The ring lies outside the button, so it is read one pixel beyond each side. Five pixels
        // out the picture must be black again, which bounds its width.
        EXPECT_TRUE(Near(Pixel(pixels, area.X - 1, 230), c.Ring, 1));
        EXPECT_TRUE(Near(Pixel(pixels, area.X + area.Width, 230), c.Ring, 1));
        // Six pixels in is past the border and still left of the centred label.
        EXPECT_TRUE(Near(Pixel(pixels, area.X + 6, 230), c.Fill, 0));
        EXPECT_EQ(Pixel(pixels, area.X - 5, 230), Color::Black);
    }
}

TEST_F(UiDrawTest, ButtonLabelsOfArrowsAndBackButtons)
{
    const Rectangle area(300, 300, 200, 50);
    const Color cream = NativeUi::Cream;
    // "<": only the chevron, a square of min(size, height - 8) centred.
    EXPECT_TRUE(Render([&] { ui->ButtonLabel("<", area, 25.0f, cream, true); }) ==
                Render([&] { ui->Icon("chevron-left", {388, 313, 25, 25}, cream); }));
    // The asked 60 is cut to the height less 8, 42, and centred on (400, 325): 400 - 21 = 379 and
    // 325 - 21 = 304.
    EXPECT_TRUE(Render([&] { ui->ButtonLabel(">", area, 60.0f, cream, true); }) ==
                Render([&] { ui->Icon("chevron-right", {379, 304, 42, 42}, cream); }));
    // "< VOLVER": the back arrow and the rest of the label as one centred group.
    const float w = ui->Measure("VOLVER", 25.0f, true);
    // The group is the icon, 0.9 of the text size or 22.5, a gap of 8 and the label. Half of that
    // is taken from the button's centre, 400, and the text then starts 22.5 + 8 = 30.5 further on.
    const float left = 400.0f - (w + 22.5f + 8.0f) / 2.0f;
    EXPECT_TRUE(Render([&] { ui->ButtonLabel("< VOLVER", area, 25.0f, cream, true); }) == Render([&] {
        // Icon rectangles hold whole numbers, so the fractions are cut off: the top 313.75 becomes
        // 313 and the side 22.5 becomes 22. The text keeps its fractional position.
        ui->Icon("arrow-left", {static_cast<int>(left), static_cast<int>(325.0f - 11.25f), 22, 22}, cream);
        ui->Text("VOLVER", left + 30.5f, 325.0f - 17.0f, 25.0f, cream, true);
    }));
    // Just a lone sign or "< " before a label stands for an icon; "<<" is drawn as ordinary
    // centred text.
    EXPECT_TRUE(Render([&] { ui->ButtonLabel("<<", area, 25.0f, cream, true); }) ==
                Render([&] { ui->Center("<<", area, 25.0f, cream, true); }));
}

TEST_F(UiDrawTest, IconsResolveAliasesAndRejectUnknownNames)
{
    const Rectangle area(100, 100, 64, 40);
    const auto alias = Render([&] { ui->Icon("audio", area, Color::White); });
    EXPECT_TRUE(alias == Render([&] { ui->Icon("volume-2", area, Color::White); }));
    // A second icon must look different, or the comparison above would also pass if all names drew
    // the same picture.
    EXPECT_FALSE(alias == Render([&] { ui->Icon("volume-x", area, Color::White); }));
    // Kept square: 40 by 40 about the rectangle's centre.
    const auto [first, last] = LitColumns(alias);
    // The shorter side, 40, gives the square, centred on x = 132: columns 112 to 152 at the
    // widest.
    EXPECT_GE(first, 112);
    EXPECT_LE(last, 152);
    EXPECT_EQ(LitColumns(Render([&] { ui->Icon("check", {100, 100, 0, 40}, Color::White); })).first, -1);

    // Begun by hand because the icon throws in the middle of the drawing; End still runs after the
    // catch, so the batch is not left open for TearDown.
    batch->Begin();
    try {
        ui->Icon("nope", area, Color::White);
        // ADD_FAILURE records the failure and goes on. FAIL would return here and skip the End
        // below.
        ADD_FAILURE() << "no error";
    } catch (const InvalidArgumentError& error) {
        EXPECT_STREQ(error.what(), "Unknown UI icon: nope");
    }
    batch->End();
}

TEST_F(UiDrawTest, FieldsAndShapesDrawWhereTheyShould)
{
    const Rectangle field(100, 100, 300, 40);
    const auto focused = Render([&] { ui->SelectField(field, "Valor", true); });
    const auto plain = Render([&] { ui->SelectField(field, "Valor", false); });
    // The ring's soft outer rim, about half covered over black.
    EXPECT_TRUE(Near(Pixel(focused, 99, 120), Opaque(NativeUi::AccentCyan * 0.53f), 3));
    // The factors multiply: the unfocused ring has 0.27 of its colour, and its outer rim covers
    // about 0.53 of the pixel.
    EXPECT_TRUE(Near(Pixel(plain, 99, 120), Opaque(NativeUi::LavenderGrey * 0.27f * 0.53f), 3));
    EXPECT_TRUE(Near(Pixel(focused, 105, 120), NativeUi::Ink, 0));

    const Rectangle toggle(100, 200, 300, 40);
    const auto on = Render([&] { ui->ToggleField(toggle, "Sonido", true); });
    const auto off = Render([&] { ui->ToggleField(toggle, "Sonido", false); });
    // The switch begins 55 pixels before the right edge, and 5 pixels into it the track shows its
    // colour. The knob is read 24 pixels before the edge, where it sits when the switch is on;
    // when off, that spot shows the bare track.
    EXPECT_TRUE(Near(Pixel(on, 400 - 55 + 5, 220), NativeUi::AccentCyan, 0));
    EXPECT_TRUE(Near(Pixel(off, 400 - 55 + 5, 220), NativeUi::LavenderGrey, 0));
    EXPECT_TRUE(Near(Pixel(on, 400 - 24, 220), NativeUi::Ink, 0));
    // Off, the place of the knob must differ from on, so the state can be read from position and
    // not just from the colour of the track.
    EXPECT_TRUE(Near(Pixel(off, 400 - 24, 220), NativeUi::ButtonHover, 0));

    const auto shapes = Render([&] {
        ui->Circle(600.0f, 400.0f, 50.0f, Color::White);
        ui->Line(100.0f, 600.0f, 300.0f, 600.0f, Color::White, 4.0f);
    });
    EXPECT_TRUE(Near(Pixel(shapes, 600, 400), Color::White, 0));
    // 45 above the centre is inside the radius of 50. The next point is 40 off in both directions,
    // about 56.6 away, so it is outside the circle but inside its square.
    EXPECT_TRUE(Near(Pixel(shapes, 600, 355), Color::White, 0));
    EXPECT_EQ(Pixel(shapes, 560, 360), Color::Black);
    EXPECT_TRUE(Near(Pixel(shapes, 200, 599), Color::White, 0));
    EXPECT_EQ(Pixel(shapes, 200, 603), Color::Black);

    const auto loading = Render([&] { ui->LoadingButton({100, 300, 300, 50}, "Guardando", 0.25); });
    EXPECT_TRUE(Near(Pixel(loading, 106, 325), NativeUi::PrimaryYellow, 0));
}

// The bounds are loose enough for edges that are slightly blended, while the low limit on blue
// keeps white and other pale text from counting as the mark.
bool IsYellow(Color c) { return c.R > 200 && c.G > 150 && c.B < 120; }

TEST_F(UiDrawTest, ChoiceDialogPagesSevenRowsAndFollowsTheFocus)
{
    std::vector<UiChoice> options;
    for (int i = 0; i < 20; ++i) options.push_back({"Opción " + std::to_string(i + 1), i == 3 ? "La actual" : ""});
    NativeChoiceDialog dialog;
    dialog.Open("Elegí un auto", "Se aplica al instante", options, 3, [](int) {});
    // Five pixels in at half the row's height of 54: inside the border and left of the label, so
    // the fill shows bare. A row index gives the slot on its page, so the reading is meaningful
    // just for the page being shown.
    const auto fill = [&](const std::vector<Color>& pixels, int index) {
        const Rectangle row = dialog.Row(index);
        return Pixel(pixels, row.X + 5, row.Y + 27);
    };
    // Read one pixel above the row, where the focus ring runs. Green is enough to tell its cyan
    // from the dark panel.
    const auto ringGreen = [&](const std::vector<Color>& pixels, int index) {
        const Rectangle row = dialog.Row(index);
        return static_cast<int>(Pixel(pixels, row.X + 300, row.Y - 1).G);
    };
    // The small square near the right end of a row where the current option's mark is drawn.
    const auto mark = [&](int index) {
        const Rectangle row = dialog.Row(index);
        return Rectangle(row.X + row.Width - 90, row.Y + 18, 18, 18);
    };

    auto pixels = Render([&] { dialog.Draw(*ui); });
    // With the dialog open the whole target is dimmed, even the corner far from the panel: ink at
    // 0.88 opacity over black.
    EXPECT_TRUE(Near(Pixel(pixels, 10, 10), Opaque(NativeUi::Ink * 0.88f), 1));
    EXPECT_TRUE(Near(fill(pixels, 3), NativeUi::ButtonHover, 0));
    EXPECT_TRUE(Near(fill(pixels, 4), NativeUi::Ink, 0));
    EXPECT_GT(ringGreen(pixels, 3), 100);
    EXPECT_LT(ringGreen(pixels, 4), 50);
    EXPECT_TRUE(AnyPixel(pixels, mark(3), IsYellow));
    EXPECT_FALSE(AnyPixel(pixels, mark(4), IsYellow));

    // Down one row: the highlight follows.
    dialog.Update(MenuInput(1, 0, false, false, std::nullopt, false, false, false), 0.0f);
    pixels = Render([&] { dialog.Draw(*ui); });
    EXPECT_TRUE(Near(fill(pixels, 3), NativeUi::Ink, 0));
    EXPECT_TRUE(Near(fill(pixels, 4), NativeUi::ButtonHover, 0));
    // The mark belongs to the option that was current on opening, so it stays on row 3 while the
    // selection moves on to row 4.
    EXPECT_TRUE(AnyPixel(pixels, mark(3), IsYellow));

    // A page right: rows 8 to 14, the current option's mark gone with its page.
    dialog.Update(MenuInput(0, 1, false, false, std::nullopt, false, false, false), 0.0f);
    // One page is seven rows: 4 + 7 = 11.
    EXPECT_EQ(dialog.SelectedIndex(), 11);
    pixels = Render([&] { dialog.Draw(*ui); });
    EXPECT_TRUE(Near(fill(pixels, 11), NativeUi::ButtonHover, 0));
    for (int i : {7, 10, 13}) EXPECT_TRUE(Near(fill(pixels, i), NativeUi::Ink, 0)) << i;
    // Row 10 takes the slot that row 3 had on the first page, since both leave 3 when divided by
    // 7. A mark tied to the slot instead of the option would show up here.
    EXPECT_FALSE(AnyPixel(pixels, mark(10), IsYellow));

    // The last page holds six rows; the seventh slot is bare panel.
    dialog.Update(MenuInput(0, 1, false, false, std::nullopt, false, false, false), 0.0f);
    EXPECT_EQ(dialog.SelectedIndex(), 18);
    pixels = Render([&] { dialog.Draw(*ui); });
    EXPECT_TRUE(Near(fill(pixels, 18), NativeUi::ButtonHover, 0));
    EXPECT_TRUE(Near(fill(pixels, 19), NativeUi::Ink, 0));
    // Index 20 does not exist, but its slot can still be asked for. It must show the panel's own
    // fill, not an empty row.
    EXPECT_TRUE(Near(fill(pixels, 20), NativeUi::ButtonFill, 0));

    // Hovering a row with the pointer moves the highlight there.
    const Rectangle row15 = dialog.Row(15);
    const Vector2 over(static_cast<float>(row15.X + 200), static_cast<float>(row15.Y + 20));
    // The first position just becomes the reference. The second, 4 pixels further on, counts as
    // movement and selects the row.
    dialog.Update(MenuInput(0, 0, false, false, over, false, false, false), 0.0f);
    dialog.Update(MenuInput(0, 0, false, false, Vector2(over.X + 4.0f, over.Y), false, false, false), 0.0f);
    pixels = Render([&] { dialog.Draw(*ui); });
    EXPECT_TRUE(Near(fill(pixels, 15), NativeUi::ButtonHover, 0));
    EXPECT_TRUE(Near(fill(pixels, 18), NativeUi::Ink, 0));

    dialog.Update(MenuInput(0, 0, false, true, std::nullopt, false, false, false), 0.0f);
    pixels = Render([&] { dialog.Draw(*ui); });
    // A closed dialog draws nothing, and that includes the dimming of the background.
    EXPECT_EQ(LitColumns(pixels).first, -1);
}

// Works on a private copy of the assets, so a test can damage or replace files. The kit of the
// base fixture is loaded from the intact folder before the path is switched, and it stays usable
// for comparison.
class UiLoadingTest : public UiDrawTest {
protected:
    void SetUp() override
    {
        UiDrawTest::SetUp();
        if (IsSkipped()) return;
        std::filesystem::copy(Runtime / "ui", folder.Path() / "ui");
        CatalogData::SetDefaultPathForTesting(folder.Path());
    }

    // Replaces the whole file, so the given text is all that the loader sees of that asset.
    void Write(const char* name, std::string_view text) { Files::WriteAllText(folder.Path() / "ui" / name, text); }
    // The body face as the asset generator stores it: its coverage, then its reduced levels.
    void WriteFace(const ImageCodec::GreyImage& face)
    {
        Files::WriteAllBytes(folder.Path() / "ui" / "body.png",
                             ImageCodec::EncodeGreyPng(face.Pixels.data(), face.Width, face.Height));
        // The levels are derived from the same face and written along with it. A face stored
        // beside levels of another size is refused on loading.
        const ImageCodec::GreyImage levels = CoverageLevels::Stack(CoverageLevels::Reduce(face));
        Files::WriteAllBytes(folder.Path() / "ui" / "body.levels.png",
                             ImageCodec::EncodeGreyPng(levels.Pixels.data(), levels.Width, levels.Height));
    }
    // Builds a second kit from the temporary folder, reading the files as they are at that moment.
    std::unique_ptr<NativeUi> Load() { return std::make_unique<NativeUi>(Device(), *batch, *pixel); }

    testing::TempFolder folder;
};

TEST_F(UiLoadingTest, BadAssetsFailTheConstructor)
{
    struct Case {
        const char* File;
        const char* Text;
    };
    // The rows cover a character code beyond 16 bits, a key that is no number, a glyph with six
    // values instead of seven, an icon with three, JSON that breaks off, and an image that is
    // none. Each must stop the constructor and not surface later while drawing.
    for (const Case c : {Case{"body.json", "{\"glyphs\": {\"65536\": [0, 0, 1, 1, 0, 0, 1]}}"},
                         Case{"body.json", "{\"glyphs\": {\"x\": [0, 0, 1, 1, 0, 0, 1]}}"},
                         Case{"title.json", "{\"glyphs\": {\"65\": [0, 0, 1, 1, 0, 0]}}"},
                         Case{"icons.json", "{\"icons\": {\"check\": [0, 0, 1]}}"},
                         Case{"icons.json", "{\"icons\": "}, Case{"icons.png", "not an image"}}) {
        // Starts every case from intact assets, so the error can come only from the file written
        // next.
        std::filesystem::remove_all(folder.Path() / "ui");
        std::filesystem::copy(Runtime / "ui", folder.Path() / "ui");
        Write(c.File, c.Text);
        EXPECT_THROW(Load(), InvalidDataError) << c.File << " " << c.Text;
    }
    // Levels baked for a face of another size, or a face stored in colour.
    std::filesystem::remove_all(folder.Path() / "ui");
    std::filesystem::copy(Runtime / "ui", folder.Path() / "ui");
    std::filesystem::copy_file(Runtime / "ui" / "title.levels.png", folder.Path() / "ui" / "body.levels.png",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_THROW(Load(), InvalidDataError);
    // Undoes the previous damage first. Otherwise the wrong levels would still cause the
    // exception, and the colour picture would go untested.
    std::filesystem::copy_file(Runtime / "ui" / "body.levels.png", folder.Path() / "ui" / "body.levels.png",
                               std::filesystem::copy_options::overwrite_existing);
    // Four bytes per pixel make this a colour image, where the face must be stored as a single
    // grey channel.
    const std::vector<std::uint8_t> white(4 * 16 * 16, 255);
    Files::WriteAllBytes(folder.Path() / "ui" / "title.png", ImageCodec::EncodePng(white.data(), 16, 16));
    EXPECT_THROW(Load(), InvalidDataError);
    std::filesystem::remove(folder.Path() / "ui" / "title.png");
    // A missing file is an IoError, in contrast to InvalidDataError for one that exists but cannot
    // be used.
    EXPECT_THROW(Load(), IoError);
    std::filesystem::copy(Runtime / "ui" / "title.png", folder.Path() / "ui" / "title.png");
    std::filesystem::remove(folder.Path() / "ui" / "title.levels.png");
    EXPECT_THROW(Load(), IoError);
}

TEST_F(UiLoadingTest, AFaceWithoutAQuestionMarkFailsOnText)
{
    Write("body.json", "{\"size\": null, \"glyphs\": {\"65\": [0, 0, 2, 2, 0, 0, 32]}}");
    const auto loaded = Load();
    // A null size falls back to 64.
    EXPECT_EQ(loaded->BodyFace().Size, 64.0f);
    EXPECT_EQ(loaded->Measure("", 32.0f), 0.0f);
    // The face has an A, yet measuring it fails: the question mark is needed as the replacement
    // for unknown characters, and its absence is reported for any text that is not empty.
    EXPECT_THROW(loaded->Measure("A", 32.0f), InvalidDataError);
    // The title face was not touched, so its measure must equal that of the kit loaded from intact
    // assets.
    EXPECT_EQ(loaded->Measure("A", 32.0f, true), ui->Measure("A", 32.0f, true));
}

TEST_F(UiLoadingTest, MissingCharactersDrawAsQuestionMarksAndDisposeFreesTextures)
{
    Write("body.json", "{\"size\": 32, \"glyphs\": {\"63\": [0, 0, 2, 2, 0, 0, 10], \"65\": [0, 0, 2, 2, 0, 0, 4]}}");
    const auto loaded = Load();
    // At the face's own size the scale is 1. The A advances 4 and the euro sign, which the face
    // lacks, takes the 10 of the question mark: 14.
    EXPECT_EQ(loaded->Measure("A\xE2\x82\xAC", 32.0f), 14.0f);
    EXPECT_EQ(loaded->BodyFace().Glyphs.at(u'A'), (NativeUi::Glyph{{0, 0, 2, 2}, {0.0f, 0.0f}, 4.0f}));
    // The face can still be inspected after Dispose; its textures must then report that they are
    // released, including the reduced and blended ones.
    loaded->Dispose();
    EXPECT_TRUE(loaded->BodyFace().Texture->IsDisposed());
    EXPECT_TRUE(loaded->TitleFace().Texture->IsDisposed());
    EXPECT_TRUE(loaded->BodyFace().SmallTexture->IsDisposed());
    for (const auto& blended : loaded->TitleFace().Blended) EXPECT_TRUE(blended->IsDisposed());
}

// A face of one glyph, a stem one face pixel wide and 48 high, on either side of column 32, where
// texels of every reduced level meet.
TEST_F(UiLoadingTest, AOnePixelStemOnATexelBoundaryShowsAtEverySmallSize)
{
    constexpr int FaceWidth = 128;
    constexpr int FaceHeight = 64;
    const Color muted = NativeUi::LavenderGrey;
    // A face pixel covers about a fifth of a pixel at these sizes: the stem shows when it gives at
    // least that share of the colour.
    const int needed = Contrast(muted, HeaderFill) / 5;
    // The stem is placed in the last column before the boundary and then in the first one after
    // it, since a reduced texel on one side might miss it.
    for (const int stem : {31, 32}) {
        ImageCodec::GreyImage face{FaceWidth, FaceHeight, std::vector<std::uint8_t>(FaceWidth * FaceHeight, 0)};
        // Rows 8 to 55 at full coverage, with the face clear everywhere else, so any contrast
        // found comes from the stem.
        for (int y = 8; y < 56; ++y) face.Pixels[static_cast<std::size_t>(y * FaceWidth + stem)] = 255;
        WriteFace(face);
        // The single glyph is the question mark, so the face passes the check for a replacement,
        // and its 64 by 64 source takes in both stem positions.
        Write("body.json", "{\"size\": 64, \"glyphs\": {\"63\": [0, 0, 64, 64, 0, 0, 64]}}");
        const auto loaded = Load();
        for (const float size : {9.0f, 10.0f, 11.0f, 12.0f, 13.0f}) {
            for (const float phase : {0.0f, 0.25f, 0.5f, 0.75f}) {
                const float x = 100.0f + phase;
                const auto pixels = Render([&] {
                    loaded->Panel({0, 0, Width, Height}, HeaderFill, 0);
                    loaded->Text("?", x, 50.0f, size, muted);
                });
                // Maps the stem's face column to the target: for column 32 at size 9 and x = 100
                // this is 100 + 4.5, cut to 104. Two columns on either side are searched as well,
                // because filtering may put the brightest pixel beside it.
                const int column = static_cast<int>(x + static_cast<float>(stem) * size / 64.0f);
                int peak = 0;
                for (int py = 50; py < 50 + static_cast<int>(size); ++py)
                    for (int px = column - 2; px <= column + 2; ++px)
                        peak = std::max(peak, Contrast(Pixel(pixels, px, py), HeaderFill));
                EXPECT_GE(peak, needed) << "column " << stem << ", size " << size << ", x " << x;
            }
        }
    }
}

// Faces whose sides are no multiple of the levels' reduction still blend each level where the layered
// sprite samples it, and a face too small for a second level still draws its small texts.
TEST_F(UiLoadingTest, FacesOfAnySizeDrawTheirSmallTextsAsTheLayeredSprites)
{
    struct Case {
        int Width, Height;
        float Size;
    };
    // 130 and 70 leave a remainder when divided by 4 and by 8, so their texels do not line up with
    // whole blocks of the face. At 6 by 5 a quarter is already a single texel and there is no
    // second level to pick.
    for (const Case c : {Case{130, 70, 12.0f}, Case{130, 70, 9.0f}, Case{100, 60, 7.0f}, Case{6, 5, 9.0f}}) {
        SCOPED_TRACE(::testing::Message() << c.Width << " x " << c.Height << " at " << c.Size);
        ImageCodec::GreyImage face{c.Width, c.Height,
                                   std::vector<std::uint8_t>(static_cast<std::size_t>(c.Width * c.Height), 0)};
        // Stems every 9 columns, bars four rows high every 13 rows and diagonals every 17 steps.
        // Their coverage runs from 120 to 255 across the face, so a sample taken from a slightly
        // wrong place changes the colour.
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x)
                if (x % 9 == 1 || (y % 13 > 8 && x < c.Width - 3) || (x + y) % 17 == 0)
                    face.Pixels[static_cast<std::size_t>(y * c.Width + x)] = static_cast<std::uint8_t>(120 + (x * 7) % 136);
        WriteFace(face);
        // The glyph takes in the whole face, so its outer rows and columns, where the levels must
        // be cut off correctly, are drawn too.
        Write("body.json", "{\"size\": 64, \"glyphs\": {\"63\": [0, 0, " + std::to_string(c.Width) + ", " +
                               std::to_string(c.Height) + ", 0, 0, 64]}}");
        const auto loaded = Load();
        ExpectTheLayeredSpriteOfTheNearestLevel(*loaded, "???", 100.25f, c.Size, 1.0f, false);
    }
}

// Level n of a face as the rule of CoverageLevels gives it, worked out texel by texel: the average of
// the widened window, clear beyond the face, then the lift by the strongest of the nine around.
std::vector<std::uint8_t> LevelByTheRule(const ImageCodec::GreyImage& face, int n)
{
    // Sides are halved n times, rounding down but never below one: a 128 by 64 face has a level 7
    // of one texel.
    const int w = std::max(1, face.Width >> n);
    const int h = std::max(1, face.Height >> n);
    // An eighth of the block, rounded up: 1 for blocks of 4 and 8, 2 for 16, 4 for 32. The overlap
    // lets a stroke on a block boundary count in the texels on both sides.
    const int margin = ((1 << n) + 7) / 8;
    std::vector<double> average(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // For level 2 of a face 128 wide, texel 7 averages columns 27 to 32 and texel 8
            // columns 31 to 36, so a stem in column 31 reaches both. Using the proportion of the
            // sides spreads a remainder when they do not divide evenly.
            const int x0 = x * face.Width / w - margin, x1 = (x + 1) * face.Width / w + margin;
            const int y0 = y * face.Height / h - margin, y1 = (y + 1) * face.Height / h + margin;
            double sum = 0.0;
            for (int fy = std::max(y0, 0); fy < std::min(y1, face.Height); ++fy)
                for (int fx = std::max(x0, 0); fx < std::min(x1, face.Width); ++fx)
                    sum += face.Pixels[static_cast<std::size_t>(fy * face.Width + fx)];
            // Divides by the full window, including the part beyond the face that the loops skip.
            // That part thus counts as clear, and ink at the edge comes out weaker.
            average[static_cast<std::size_t>(y * w + x)] = sum / (255.0 * (x1 - x0) * (y1 - y0));
        }
    }
    // The limit on the lift: level 2 may be raised by half, deeper levels up to three times.
    const double gain = n == 2 ? 1.5 : 3.0;
    std::vector<std::uint8_t> level(average.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double strongest = 0.0;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx)
                    strongest = std::max(strongest, average[static_cast<std::size_t>(ny * w + nx)]);
            // The lift would bring the strongest neighbour to full coverage, within the limit.
            // With a strongest average of 0.5 the wish is 2; level 2 stops at 1.5, deeper levels
            // take 2. An empty neighbourhood keeps 1, which avoids a division by zero.
            const double lift = strongest > 0.0 ? std::clamp(1.0 / strongest, 1.0, gain) : 1.0;
            const double value = std::clamp(average[static_cast<std::size_t>(y * w + x)] * lift, 0.0, 1.0);
            // The fraction is cut off, not rounded, which is one reason why the comparison allows
            // a difference of one step.
            level[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(255.0 * value);
        }
    }
    return level;
}

// A face of a few strokes, stored as the generator stores one: the kit's reduced texture holds, level by
// level, what the rule gives, within one step.
TEST_F(UiLoadingTest, TheReducedLevelsAreWhatTheirRuleGivesTexelByTexel)
{
    constexpr int FaceWidth = 128;
    constexpr int FaceHeight = 64;
    ImageCodec::GreyImage face{FaceWidth, FaceHeight, std::vector<std::uint8_t>(FaceWidth * FaceHeight, 0)};
    // Sets the coverage instead of adding to it, so where areas overlap the later call wins.
    const auto fill = [&](Rectangle area, std::uint8_t coverage) {
        for (int y = area.Y; y < area.Bottom(); ++y)
            for (int x = area.X; x < area.Right(); ++x) face.Pixels[static_cast<std::size_t>(y * FaceWidth + x)] = coverage;
    };
    fill({31, 8, 1, 48}, 255);    // a one-pixel stem
    fill({40, 20, 50, 6}, 255);   // a thick bar, its ends and edges across texel boundaries
    fill({10, 61, 40, 3}, 230);   // on the bottom rows
    fill({120, 40, 8, 24}, 200);  // at the right and bottom edges
    fill({60, 34, 9, 13}, 120);   // a paler block
    WriteFace(face);
    const auto loaded = Load();
    // The first level stored in this texture is the quarter size, so index i holds level i + 2 of
    // the face.
    const Texture2D& reduced = *loaded->BodyFace().SmallTexture;

    struct Level {
        int N, Width, Height;
    };
    const Level levels[] = {{2, 32, 16}, {3, 16, 8}, {4, 8, 4}, {5, 4, 2}, {6, 2, 1}, {7, 1, 1}};
    EXPECT_EQ(reduced.Width(), 32);
    EXPECT_EQ(reduced.Height(), 16);
    // An assertion, because the loop below reads as many levels as the table lists and must not
    // ask for one that does not exist.
    ASSERT_EQ(reduced.LevelCount(), static_cast<int>(std::size(levels)));
    for (std::size_t i = 0; i < std::size(levels); ++i) {
        const Level& level = levels[i];
        std::vector<std::uint8_t> texels(static_cast<std::size_t>(level.Width * level.Height));
        reduced.GetData(static_cast<int>(i), std::nullopt, texels);
        const std::vector<std::uint8_t> expected = LevelByTheRule(face, level.N);
        ASSERT_EQ(expected.size(), texels.size()) << "level " << level.N;
        int wrong = 0;
        for (std::size_t t = 0; t < texels.size(); ++t) {
            if (std::abs(texels[t] - expected[t]) <= 1) continue;
            // Reports the first four wrong texels in detail and merely counts the rest, so a
            // broken level does not flood the output.
            if (++wrong <= 4)
                ADD_FAILURE() << "level " << level.N << ", texel (" << t % static_cast<std::size_t>(level.Width) << ", "
                              << t / static_cast<std::size_t>(level.Width) << "): " << int{texels[t]} << ", the rule gives "
                              << int{expected[t]};
        }
        EXPECT_EQ(wrong, 0) << "texels of level " << level.N << " off the rule";
    }
}

// Whole numbers are printed without a decimal part, even for the fields that hold floats.
TEST(GlyphTest, TextForm)
{
    EXPECT_EQ((NativeUi::Glyph{{1, 2, 3, 4}, {-1.0f, 58.0f}, 12.0f}).ToString(),
              "Glyph { Source = {X:1 Y:2 Width:3 Height:4}, Offset = {X:-1 Y:58}, Advance = 12 }");
}

} // namespace
} // namespace kitmoor

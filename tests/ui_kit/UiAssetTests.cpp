// The shipped fonts and icons must hold everything the interface draws: a missing icon throws in the
// middle of a frame, and a missing letter shows as "?".
#include "framework/graphics/ImageCodec.h"
#include "shared/ui/NativeUi.h"
#include "support/Files.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

const std::filesystem::path Assets = std::filesystem::path(KITMOOR_UI_RUNTIME_DIR) / "ui";

// Every icon name drawn anywhere: the kit's own, the screens', and each alias of the kit's table.
const char* const DrawnIcons[] = {
    "chevron-left", "chevron-right", "arrow-left", "check",  "garage", "fullscreen", "practice",
    "rupture",      "online",        "school",     "homing", "muted",  "shock",      "audio",
    "boost",        "exit",
};

// Looks up each UTF-16 unit on its own. Units below 0x20, such as line breaks, are passed over
// because they need no glyph. The set reports a repeated character once, in code order.
std::set<char16_t> MissingFrom(const NativeUi::Face& face, std::u16string_view text)
{
    std::set<char16_t> missing;
    for (char16_t c : text)
        if (c >= 0x20 && !face.Glyphs.contains(c)) missing.insert(c);
    return missing;
}

// Turns the set back into UTF-8 so that a failure message shows the letters themselves. An empty
// set gives an empty string, which the alphabet test compares against.
std::string Describe(const std::set<char16_t>& characters)
{
    std::u16string text(characters.begin(), characters.end());
    return Text::ToUtf8(text);
}

TEST(UiAssetsTest, AtlasHoldsEveryDrawnIcon)
{
    const auto icons = NativeUi::ReadIconDescription(Assets / "icons.json");
    // The atlas is keyed by the name after aliasing, so "garage" has to be present as "warehouse".
    // The message prints both names to tell a wrong alias from a missing picture.
    for (const char* name : DrawnIcons)
        EXPECT_TRUE(icons.contains(NativeUi::IconAtlasName(name))) << name << " -> " << NativeUi::IconAtlasName(name);
}

TEST(UiAssetsTest, AliasesMapOnlyTheirNames)
{
    EXPECT_EQ(NativeUi::IconAtlasName("audio"), "volume-2");
    EXPECT_EQ(NativeUi::IconAtlasName("garage"), "warehouse");
    EXPECT_EQ(NativeUi::IconAtlasName("exit"), "power");
    // A name without an alias comes back unchanged, and matching is case-sensitive, so "Audio" is
    // not taken for "audio".
    EXPECT_EQ(NativeUi::IconAtlasName("check"), "check");
    EXPECT_EQ(NativeUi::IconAtlasName("Audio"), "Audio");
}

TEST(UiAssetsTest, RectanglesLieInsideTheirTextures)
{
    const auto inside = [](const Rectangle& r, const ImageCodec::Image& image) {
        // The far edges are exclusive: a rectangle at X 0 with Width 64 still fits an image 64
        // wide. Empty rectangles pass too.
        return r.X >= 0 && r.Y >= 0 && r.Width >= 0 && r.Height >= 0 && r.X + r.Width <= image.Width &&
               r.Y + r.Height <= image.Height;
    };
    for (const char* name : {"body", "title"}) {
        const auto image = ImageCodec::Decode(Files::ReadAllBytes(Assets / (std::string(name) + ".png")), 8192);
        const NativeUi::Face face = NativeUi::ReadFaceDescription(Assets / (std::string(name) + ".json"));
        EXPECT_EQ(face.Size, 64.0f);
        for (const auto& [character, glyph] : face.Glyphs) {
            EXPECT_TRUE(inside(glyph.Source, image)) << name << " " << int(character);
            // The advance moves the pen on, so a zero here would draw the next character over this
            // one.
            EXPECT_GT(glyph.Advance, 0.0f) << name << " " << int(character);
        }
    }
    const auto atlas = ImageCodec::Decode(Files::ReadAllBytes(Assets / "icons.png"), 8192);
    for (const auto& [name, rectangle] : NativeUi::ReadIconDescription(Assets / "icons.json")) {
        EXPECT_TRUE(inside(rectangle, atlas)) << name;
        EXPECT_EQ(rectangle.Width, rectangle.Height) << name;
    }
}

// The faces' glyphs stand on an 8-pixel grid and a full step apart, so the reduced copies the small
// texts sample, down to an eighth of the face, never mix two glyphs.
constexpr int GlyphGrid = 8;

// The remainder of a negative number is negative in C++, so adding the grid and reducing again
// folds it into 0 to 7: -8 gives 0 and passes, -3 gives 5 and fails.
bool OnGrid(int value) { return (value % GlyphGrid + GlyphGrid) % GlyphGrid == 0; }

// The fraction is ruled out before the cast, which would otherwise truncate 8.5 to 8 and let it
// pass.
bool OnGrid(float value) { return value == std::floor(value) && OnGrid(static_cast<int>(value)); }

// A full step of space along one axis is enough, whatever the other axis does. With a right edge
// at 24, a neighbour starting at X 32 passes and one at 31 does not.
bool GridApart(const Rectangle& a, const Rectangle& b)
{
    return a.Right() + GlyphGrid <= b.X || b.Right() + GlyphGrid <= a.X || a.Bottom() + GlyphGrid <= b.Y ||
           b.Bottom() + GlyphGrid <= a.Y;
}

std::string CodePoint(char16_t character)
{
    // "U+", four hex digits and the terminator take 7 bytes, and a char16_t never needs more than
    // four digits.
    char text[8];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
    return text;
}

TEST(UiAssetsTest, GlyphsStandOnTheGridAStepApart)
{
    for (const char* name : {"body", "title"}) {
        const NativeUi::Face face = NativeUi::ReadFaceDescription(Assets / (std::string(name) + ".json"));
        for (auto a = face.Glyphs.begin(); a != face.Glyphs.end(); ++a) {
            const NativeUi::Glyph& glyph = a->second;
            EXPECT_TRUE(OnGrid(glyph.Source.X) && OnGrid(glyph.Source.Y))
                << name << " " << CodePoint(a->first) << " at " << glyph.Source.ToString();
            EXPECT_TRUE(OnGrid(glyph.Offset.X) && OnGrid(glyph.Offset.Y))
                << name << " " << CodePoint(a->first) << " offset " << glyph.Offset.ToString();
            // Starting after a compares each pair once and never a glyph with itself.
            for (auto b = std::next(a); b != face.Glyphs.end(); ++b)
                EXPECT_TRUE(GridApart(glyph.Source, b->second.Source))
                    << name << " " << CodePoint(a->first) << " " << glyph.Source.ToString() << " and "
                    << CodePoint(b->first) << " " << b->second.Source.ToString();
        }
    }
}

TEST(UiAssetsTest, EveryGlyphKeepsAClearBorderAroundItsInk)
{
    for (const char* name : {"body", "title"}) {
        const auto image = ImageCodec::DecodeGrey(Files::ReadAllBytes(Assets / (std::string(name) + ".png")), 8192);
        const NativeUi::Face face = NativeUi::ReadFaceDescription(Assets / (std::string(name) + ".json"));
        // Pixels holds one grey value per pixel, row by row. Any value other than 0 counts as ink,
        // even the faintest edge of a stroke.
        const auto inked = [&](int x, int y) {
            return image.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width) +
                                static_cast<std::size_t>(x)] != 0;
        };
        // One flag per pixel, set for each pixel that some glyph's rectangle covers. The pass over
        // the whole image after the glyph loop uses it to find stray ink.
        std::vector<bool> inside(static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height));
        int leftOfPen = 0;
        for (const auto& [character, glyph] : face.Glyphs) {
            const Rectangle& r = glyph.Source;
            // This must stop the test rather than just record a failure, because the loops below
            // index the pixels and flags without a bounds check.
            ASSERT_TRUE(r.X >= 0 && r.Y >= 0 && r.Right() <= image.Width && r.Bottom() <= image.Height);
            int border = 0;
            // Starts one past the last column, so a glyph without ink, such as a space, keeps the
            // full width as its first inked column.
            int firstColumn = r.Width;
            for (int y = r.Y; y < r.Bottom(); ++y) {
                for (int x = r.X; x < r.Right(); ++x) {
                    inside[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width) +
                           static_cast<std::size_t>(x)] = true;
                    if (!inked(x, y)) continue;
                    firstColumn = std::min(firstColumn, x - r.X);
                    // Only the outermost ring of the rectangle counts, and a corner pixel adds
                    // one, not two.
                    if (x == r.X || y == r.Y || x == r.Right() - 1 || y == r.Bottom() - 1) ++border;
                }
            }
            EXPECT_EQ(border, 0) << name << " " << CodePoint(character) << " inks its border at " << r.ToString();
            // The offset places the rectangle relative to the pen. With an offset of -8, ink
            // starting in column 3 lies at -5 and counts, while ink starting in column 10 lies at
            // 2 and does not.
            if (glyph.Offset.X + static_cast<float>(firstColumn) < 0.0f) ++leftOfPen;
        }
        int outside = 0;
        for (int y = 0; y < image.Height; ++y)
            for (int x = 0; x < image.Width; ++x)
                if (inked(x, y) && !inside[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width) +
                                           static_cast<std::size_t>(x)])
                    ++outside;
        EXPECT_EQ(outside, 0) << name << ": ink outside every glyph's rectangle";
        // "J" and "j" reach back past the pen: their rectangles start a grid step before it.
        EXPECT_GT(leftOfPen, 0) << name;
    }
}

TEST(UiAssetsTest, FacesCoverTheInterfaceAlphabet)
{
    std::u16string required;
    // Printable ASCII, from the space to the tilde. The sources test below relies on this and
    // skips texts that hold nothing else.
    for (char16_t c = 0x20; c <= 0x7E; ++c) required += c;
    required += Text::ToUtf16("áéíóúüñÁÉÍÓÚÜÑ¿¡«»·×°²¾…–→?");
    for (const char* name : {"body", "title"}) {
        const NativeUi::Face face = NativeUi::ReadFaceDescription(Assets / (std::string(name) + ".json"));
        EXPECT_EQ(Describe(MissingFrom(face, required)), "") << name;
    }
}

// The contents of the string literals of a C++ source, comments and character literals left out.
std::vector<std::string> StringLiterals(const std::string& source)
{
    // A single forward pass in which each branch consumes a whole token, so a quote inside a
    // comment or slashes inside a string never start a token of their own. Contents are kept as
    // written, with escapes unresolved. An unclosed block comment or raw string ends the scan with
    // what was found so far.
    std::vector<std::string> literals;
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            // Stops on the line break itself, which the last branch then steps over.
            i = source.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            i = source.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (c == 'R' && i + 1 < source.size() && source[i + 1] == '"') {
            // The text between the quote and the parenthesis is the raw string's delimiter. For
            // R"x(«raw»)x" it is x, so the literal ends only at )x" and quotes or backslashes
            // before that are plain content.
            const std::size_t open = source.find('(', i + 2);
            if (open == std::string::npos) break;
            const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = source.find(close, open + 1);
            if (end == std::string::npos) break;
            literals.push_back(source.substr(open + 1, end - open - 1));
            i = end + close.size();
        } else if (c == '"' || c == '\'') {
            std::string literal;
            ++i;
            while (i < source.size() && source[i] != c) {
                // Copies the backslash and moves on, so the next line takes the escaped character
                // without testing it as a closing quote. In "a\"ñ" the middle quote therefore
                // stays in the literal.
                if (source[i] == '\\' && i + 1 < source.size()) literal += source[i++];
                literal += source[i++];
            }
            ++i;
            // Character literals are consumed the same way but dropped, which keeps '"' from
            // opening a string.
            if (c == '"') literals.push_back(std::move(literal));
        } else {
            // A digit separator (1'000) is not a character literal.
            if (std::isdigit(static_cast<unsigned char>(c)) && i + 1 < source.size() && source[i + 1] == '\'') ++i;
            // In 1'000 the line above has already moved from the 1 to the quote, so this step
            // lands on the first 0.
            ++i;
        }
    }
    return literals;
}

TEST(UiAssetsTest, SourceScannerFindsOnlyStringLiterals)
{
    // Each piece exercises one branch: both comment forms, a quote as a character literal, a digit
    // separator, a raw string with a delimiter, an escaped quote and a prefixed character literal.
    const auto literals = StringLiterals("// «no»\nauto a = \"sí\"; /* «no» */ char b = '\"'; int c = 1'000; "
                                         "auto d = R\"x(«raw»)x\"; auto e = \"a\\\"ñ\"; char16_t f = u'?';");
    EXPECT_EQ(literals, (std::vector<std::string>{"sí", "«raw»", "a\\\"ñ"}));
}

TEST(UiAssetsTest, FacesCoverEveryTextQuotedInTheSources)
{
    const NativeUi::Face body = NativeUi::ReadFaceDescription(Assets / "body.json");
    const NativeUi::Face title = NativeUi::ReadFaceDescription(Assets / "title.json");
    int scanned = 0;
    for (const char* folder : {"shared", "services"}) {
        const std::filesystem::path root = std::filesystem::path(KITMOOR_SOURCE_DIR) / folder;
        if (!std::filesystem::exists(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            for (const std::string& literal : StringLiterals(Files::ReadAllText(entry.path()))) {
                const std::u16string text = Text::ToUtf16(literal);
                // Pure ASCII texts are left to the alphabet test, so scanned counts only literals
                // with at least one character beyond it.
                if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) continue;
                ++scanned;
                std::set<char16_t> missing = MissingFrom(body, text);
                // Forms the union, so a character absent from either face fails, whichever face
                // draws the text.
                missing.merge(MissingFrom(title, text));
                EXPECT_TRUE(missing.empty()) << entry.path() << ": \"" << literal << "\" needs " << Describe(missing);
            }
        }
    }
    // Without this the test would pass when the folders are absent or the scanner finds nothing.
    EXPECT_GT(scanned, 0);
}

} // namespace
} // namespace kitmoor

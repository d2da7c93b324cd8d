// Bakes the interface assets: the body and title faces, each as a grey PNG of coverage, one of its
// reduced levels and a JSON description, and the icon atlas as a grey PNG of coverage and a JSON
// description. The output depends only on the fonts, so two runs give the same bytes.
#include "framework/graphics/CoverageLevels.h"
#include "framework/graphics/ImageCodec.h"
#include "support/Files.h"
#include "support/JsonNode.h"
#include "support/JsonWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int FaceSize = 64;
constexpr int FaceTextureWidth = 1024;
// Glyphs start on this grid with at least this much clear space between them, so the reduced
// levels the smallest texts sample (an eighth of the face) never mix two glyphs.
constexpr int GlyphSpacing = 8;
constexpr int IconSize = 64;
constexpr int IconsPerRow = 8;

// Latin-1 covers the Spanish letters and marks; the rest are the punctuation and arrows the
// interface texts use.
std::vector<char32_t> FaceCharacters()
{
    std::vector<char32_t> characters;
    for (char32_t c = 0x20; c <= 0x7E; ++c) characters.push_back(c);
    for (char32_t c = 0xA0; c <= 0xFF; ++c) characters.push_back(c);
    for (char32_t c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2190, 0x2191,
                       0x2192, 0x2193, 0x2212, 0x2264, 0x2265})
        characters.push_back(c);
    return characters;
}

// Atlas names and their Material Icons code points.
const std::map<std::string, char32_t>& IconGlyphs()
{
    static const std::map<std::string, char32_t> icons{
        {"arrow-left", 0xE5C4},    // arrow_back
        {"check", 0xE5CA},         // check
        {"chevron-left", 0xE5CB},  // chevron_left
        {"chevron-right", 0xE5CC}, // chevron_right
        {"crosshair", 0xE1B3},     // gps_fixed
        {"infinity", 0xEB3D},      // all_inclusive
        {"layers", 0xE53B},        // layers
        {"maximize", 0xE5D0},      // fullscreen
        {"power", 0xE8AC},         // power_settings_new
        {"radio", 0xE03E},         // radio
        {"star", 0xE838},          // star
        {"volume-2", 0xE050},      // volume_up
        {"volume-x", 0xE04F},      // volume_off
        {"warehouse", 0xEBB8},     // warehouse
        {"wifi", 0xE63E},          // wifi
        {"zap", 0xEA0B},           // bolt
    };
    return icons;
}

class FontFile {
public:
    FontFile(FT_Library library, const std::filesystem::path& path, int pixelSize) : path_(path)
    {
        if (FT_New_Face(library, path.c_str(), 0, &face_) != 0)
            throw std::runtime_error("Could not open the font " + path.string());
        if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize)) != 0)
            throw std::runtime_error("Could not size the font " + path.string());
    }
    ~FontFile() { FT_Done_Face(face_); }
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    // Unhinted, so shapes and advances scale evenly to every drawing size.
    FT_GlyphSlot Render(char32_t character) const
    {
        const FT_UInt index = FT_Get_Char_Index(face_, character);
        if (index == 0) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
            throw std::runtime_error("The font " + path_.string() + " has no glyph for " + code);
        }
        if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0 ||
            (face_->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && face_->glyph->bitmap.width > 0))
            throw std::runtime_error("Could not render a glyph of " + path_.string());
        return face_->glyph;
    }

    int Ascender() const { return static_cast<int>((face_->size->metrics.ascender + 63) >> 6); }

private:
    std::filesystem::path path_;
    FT_Face face_ = nullptr;
};

struct Image {
    int Width;
    int Height;
    std::vector<std::uint8_t> Coverage;

    void Blit(const FT_Bitmap& bitmap, int x, int y)
    {
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int tx = x + static_cast<int>(column);
                const int ty = y + static_cast<int>(row);
                if (tx < 0 || ty < 0 || tx >= Width || ty >= Height) continue;
                const std::size_t at = static_cast<std::size_t>(ty) * static_cast<std::size_t>(Width);
                const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(row) * bitmap.pitch + column;
                Coverage[at + static_cast<std::size_t>(tx)] = bitmap.buffer[from];
            }
        }
    }

    kitmoor::ImageCodec::GreyImage Grey() const { return {Width, Height, Coverage}; }
    std::vector<std::uint8_t> Png() const
    {
        return kitmoor::ImageCodec::EncodeGreyPng(Coverage.data(), Width, Height);
    }
};

// The grid line at or before a position, negative ones included.
int GridFloor(int position) { return position - (position % GlyphSpacing + GlyphSpacing) % GlyphSpacing; }

// A glyph's extent rounded up to the grid, plus one clear step.
int Spaced(int extent) { return (extent + GlyphSpacing - 1) / GlyphSpacing * GlyphSpacing + GlyphSpacing; }

void Save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    kitmoor::Files::AtomicSave(path, bytes);
}

void Save(const std::filesystem::path& path, const kitmoor::JsonNode& document)
{
    kitmoor::Files::AtomicSave(path, kitmoor::JsonWriter::Indented(&document) + "\n");
}

// One face: glyphs packed on shelves in code-point order, each with a one-pixel clear border and
// GlyphSpacing apart, so filtering never reaches a neighbour at any drawing size the screens use.
void BakeFace(FT_Library library, const std::filesystem::path& font, const std::filesystem::path& folder,
              const std::string& name)
{
    const FontFile file(library, font, FaceSize);
    const int baseline = file.Ascender();
    struct Placed {
        char32_t Character;
        int X, Y, Width, Height, OffsetX, OffsetY;
        float Advance;
        // Where the bitmap lies in the rectangle.
        int InsetX, InsetY;
        FT_Bitmap Bitmap;
        std::vector<std::uint8_t> Pixels;
    };
    std::vector<Placed> placed;
    int penX = 0;
    int penY = 0;
    int shelf = 0;
    for (char32_t character : FaceCharacters()) {
        const FT_GlyphSlot glyph = file.Render(character);
        const FT_Bitmap& bitmap = glyph->bitmap;
        // The rectangle reaches back from the bitmap to the grid, so a text whose pen stands on a whole
        // pixel at an eighth of the face samples the reduced glyph at its texel centres.
        const int offsetX = GridFloor(glyph->bitmap_left - 1);
        const int offsetY = GridFloor(baseline - glyph->bitmap_top - 1);
        Placed entry{character, 0, 0, 0, 0, offsetX, offsetY,
                     // 16.16 fixed point kept to 1/64 of a pixel.
                     static_cast<float>(std::lround(static_cast<double>(glyph->linearHoriAdvance) / 1024.0)) / 64.0f,
                     glyph->bitmap_left - offsetX, baseline - glyph->bitmap_top - offsetY, bitmap, {}};
        entry.Width = entry.InsetX + static_cast<int>(bitmap.width) + 1;
        entry.Height = entry.InsetY + static_cast<int>(bitmap.rows) + 1;
        entry.Pixels.assign(bitmap.buffer, bitmap.buffer + static_cast<std::size_t>(bitmap.rows) *
                                                               static_cast<std::size_t>(std::abs(bitmap.pitch)));
        entry.Bitmap.buffer = entry.Pixels.data();
        if (penX + entry.Width > FaceTextureWidth) {
            penX = 0;
            penY += shelf;
            shelf = 0;
        }
        entry.X = penX;
        entry.Y = penY;
        penX += Spaced(entry.Width);
        shelf = std::max(shelf, Spaced(entry.Height));
        placed.push_back(std::move(entry));
    }
    const int height = (penY + shelf + 15) / 16 * 16;

    Image image{FaceTextureWidth, height, std::vector<std::uint8_t>(static_cast<std::size_t>(FaceTextureWidth) *
                                                                    static_cast<std::size_t>(height))};
    auto glyphs = kitmoor::JsonNode::Object();
    for (const Placed& entry : placed) {
        if (entry.Bitmap.rows > 0 && entry.Bitmap.width > 0)
            image.Blit(entry.Bitmap, entry.X + entry.InsetX, entry.Y + entry.InsetY);
        auto values = kitmoor::JsonNode::Array();
        for (int value : {entry.X, entry.Y, entry.Width, entry.Height, entry.OffsetX, entry.OffsetY})
            values->Push(static_cast<std::int32_t>(value));
        values->Push(entry.Advance);
        glyphs->Add(std::to_string(static_cast<unsigned>(entry.Character)), std::move(values));
    }
    auto document = kitmoor::JsonNode::Object();
    document->Set("size", static_cast<std::int32_t>(FaceSize));
    document->Set("glyphs", std::move(glyphs));
    const kitmoor::ImageCodec::GreyImage face = image.Grey();
    Save(folder / (name + ".png"), image.Png());
    // The small texts' levels, made here once rather than at every start.
    const kitmoor::ImageCodec::GreyImage levels = kitmoor::CoverageLevels::Stack(kitmoor::CoverageLevels::Reduce(face));
    Save(folder / (name + ".levels.png"),
         kitmoor::ImageCodec::EncodeGreyPng(levels.Pixels.data(), levels.Width, levels.Height));
    Save(folder / (name + ".json"), *document);
}

// The icons as squares of IconSize, each in the font's em box, with a clear border around every cell.
void BakeIcons(FT_Library library, const std::filesystem::path& font, const std::filesystem::path& folder)
{
    const FontFile file(library, font, IconSize);
    const int ascender = file.Ascender();
    const auto& icons = IconGlyphs();
    const int cell = IconSize + 2;
    const int rows = (static_cast<int>(icons.size()) + IconsPerRow - 1) / IconsPerRow;
    Image image{IconsPerRow * cell, rows * cell,
                std::vector<std::uint8_t>(static_cast<std::size_t>(IconsPerRow * cell * rows * cell))};
    auto entries = kitmoor::JsonNode::Object();
    int index = 0;
    for (const auto& [name, character] : icons) {
        const int x = index % IconsPerRow * cell + 1;
        const int y = index / IconsPerRow * cell + 1;
        const FT_GlyphSlot glyph = file.Render(character);
        // Clipped to the cell, so no icon spills into its neighbour.
        Image square{IconSize, IconSize, std::vector<std::uint8_t>(static_cast<std::size_t>(IconSize * IconSize))};
        square.Blit(glyph->bitmap, glyph->bitmap_left, ascender - glyph->bitmap_top);
        for (int row = 0; row < IconSize; ++row)
            std::copy_n(square.Coverage.begin() + row * IconSize, IconSize,
                        image.Coverage.begin() + static_cast<std::ptrdiff_t>((y + row) * image.Width + x));
        auto rectangle = kitmoor::JsonNode::Array();
        for (int value : {x, y, IconSize, IconSize}) rectangle->Push(static_cast<std::int32_t>(value));
        entries->Add(name, std::move(rectangle));
        ++index;
    }
    auto document = kitmoor::JsonNode::Object();
    document->Set("icons", std::move(entries));
    Save(folder / "icons.png", image.Png());
    Save(folder / "icons.json", *document);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <body font> <title font> <icon font> <output folder>\n", argv[0]);
        return 2;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "FreeType could not start.\n");
        return 1;
    }
    int result = 0;
    try {
        const std::filesystem::path folder = argv[4];
        BakeFace(library, argv[1], folder, "body");
        BakeFace(library, argv[2], folder, "title");
        BakeIcons(library, argv[3], folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        result = 1;
    }
    FT_Done_FreeType(library);
    return result;
}

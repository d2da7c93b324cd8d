#include "shared/ui/NativeUi.h"

#include "framework/graphics/SpriteBatch.h"
#include "framework/graphics/Texture2D.h"
#include "shared/catalog/CatalogData.h"
#include "shared/ui/GameText.h"
#include "support/Culture.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace kitmoor {

namespace {

std::unique_ptr<Texture2D> LoadTexture(GraphicsDevice& device, const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw IoError("Could not open the interface file " + path.string() + ".");
    return Texture2D::FromStream(device, stream);
}

JsonPtr ReadDescription(const std::filesystem::path& path)
{
    JsonPtr document = JsonReader::Parse(Files::ReadAllText(path));
    if (!document || !document->IsObject())
        throw InvalidDataError("The interface file " + path.filename().string() + " is not a JSON object.");
    return document;
}

const JsonNode& Element(const JsonNode& values, std::size_t index, std::string_view name)
{
    if (!values.IsArray() || index >= values.Count() || values.At(index) == nullptr || !values.At(index)->IsNumber())
        throw InvalidDataError("The interface entry " + std::string(name) + " lacks value " +
                               std::to_string(index) + ".");
    return *values.At(index);
}

int IntegerElement(const JsonNode& values, std::size_t index, std::string_view name)
{
    const auto value = Element(values, index, name).TryGetInt32();
    if (!value) throw InvalidDataError("The interface entry " + std::string(name) + " needs whole numbers.");
    return *value;
}

Rectangle RectangleOf(const JsonNode& values, std::string_view name)
{
    return {IntegerElement(values, 0, name), IntegerElement(values, 1, name), IntegerElement(values, 2, name),
            IntegerElement(values, 3, name)};
}

const JsonNode* ObjectMember(const JsonNode& document, std::string_view name)
{
    const JsonNode* member = document.Get(name);
    if (member != nullptr && !member->IsObject())
        throw InvalidDataError("The interface member \"" + std::string(name) + "\" is not an object.");
    return member;
}

void FillGlyphs(NativeUi::Face& face, const JsonNode& document)
{
    if (const JsonNode* size = document.Get("size")) {
        if (!size->IsNumber()) throw InvalidDataError("The face size is not a number.");
        face.Size = size->GetFloat();
    }
    const JsonNode* glyphs = ObjectMember(document, "glyphs");
    if (glyphs == nullptr) return;
    for (const JsonMember& member : glyphs->Members()) {
        const auto code = Numbers::TryParseInt64(member.Name);
        if (!code || *code < 0 || *code > 0xFFFF)
            throw InvalidDataError("The glyph key \"" + member.Name + "\" is not a UTF-16 code unit.");
        if (member.Value == nullptr) throw InvalidDataError("The glyph " + member.Name + " has no values.");
        const JsonNode& values = *member.Value;
        const Vector2 offset(Element(values, 4, member.Name).GetFloat(), Element(values, 5, member.Name).GetFloat());
        face.Glyphs[static_cast<char16_t>(*code)] =
            NativeUi::Glyph{RectangleOf(values, member.Name), offset, Element(values, 6, member.Name).GetFloat()};
    }
}

std::filesystem::path AssetFolder() { return CatalogData::DefaultPath() / "ui"; }

// Premultiplied white of the given coverage.
Color Coverage(float a) { return Color::White * std::clamp(a, 0.0f, 1.0f); }

std::unique_ptr<Texture2D> CornerMask(GraphicsDevice& device)
{
    std::vector<Color> pixels(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float dx = std::max({8.5f - static_cast<float>(x), static_cast<float>(x) - 22.5f, 0.0f});
            const float dy = std::max({8.5f - static_cast<float>(y), static_cast<float>(y) - 22.5f, 0.0f});
            pixels[static_cast<std::size_t>(y * 32 + x)] = Coverage(9.0f - std::sqrt(dx * dx + dy * dy));
        }
    }
    auto texture = std::make_unique<Texture2D>(device, 32, 32);
    texture->SetData(pixels);
    return texture;
}

std::unique_ptr<Texture2D> Disc(GraphicsDevice& device)
{
    std::vector<Color> pixels(256 * 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - 128.0f;
            const float dy = static_cast<float>(y) + 0.5f - 128.0f;
            pixels[static_cast<std::size_t>(y * 256 + x)] = Coverage(128.0f - std::sqrt(dx * dx + dy * dy));
        }
    }
    auto texture = std::make_unique<Texture2D>(device, 256, 256);
    texture->SetData(pixels);
    return texture;
}

// The face again, with reduced levels for texts drawn at a fraction of the face's size. A plain
// average turns a stem thinner than a texel into a faint smear that can fall between the pixels
// sampling it; so each texel averages a window an eighth of a texel (at least one face pixel)
// wider on every side, and coverage is raised where the strongest texel around is weak, up to the
// level's gain: a thin stroke comes back to full, while thick strokes and their edges stay as
// averaged.
std::unique_ptr<Texture2D> SmallTextTexture(GraphicsDevice& device, const Texture2D& face)
{
    // By level; deeper levels take the last.
    constexpr float LevelGain[] = {1.0f, 1.0f, 1.5f, 3.0f};
    const std::vector<Color> image = face.GetPixels();
    const int width = face.Width();
    const int height = face.Height();
    // Sums of coverage over every rectangle from the origin, one row and column of zeros first.
    const auto stride = static_cast<std::size_t>(width) + 1;
    std::vector<std::int64_t> sums(stride * (static_cast<std::size_t>(height) + 1));
    for (int y = 0; y < height; ++y) {
        std::int64_t row = 0;
        for (int x = 0; x < width; ++x) {
            const auto pixel = static_cast<std::size_t>(y * width + x);
            row += image[pixel].A;
            const std::size_t at = (static_cast<std::size_t>(y) + 1) * stride + static_cast<std::size_t>(x) + 1;
            sums[at] = sums[at - stride] + row;
        }
    }
    const auto covered = [&](int x0, int y0, int x1, int y1) {
        const auto column = [&](int x) { return static_cast<std::size_t>(std::clamp(x, 0, width)); };
        const auto line = [&](int y) { return static_cast<std::size_t>(std::clamp(y, 0, height)) * stride; };
        return sums[line(y1) + column(x1)] - sums[line(y0) + column(x1)] - sums[line(y1) + column(x0)] +
               sums[line(y0) + column(x0)];
    };

    auto texture = std::make_unique<Texture2D>(device, width, height, true, SurfaceFormat::Color);
    texture->SetData(0, std::nullopt, image);
    for (int level = 1; level < texture->LevelCount(); ++level) {
        const int w = std::max(1, width >> level);
        const int h = std::max(1, height >> level);
        const int margin = ((1 << level) + 7) / 8;
        std::vector<float> average(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
            const int y0 = y * height / h - margin;
            const int y1 = (y + 1) * height / h + margin;
            for (int x = 0; x < w; ++x) {
                const int x0 = x * width / w - margin;
                const int x1 = (x + 1) * width / w + margin;
                const auto area = static_cast<float>((x1 - x0) * (y1 - y0));
                average[static_cast<std::size_t>(y * w + x)] =
                    static_cast<float>(covered(x0, y0, x1, y1)) / (255.0f * area);
            }
        }
        const float gain = LevelGain[std::min<std::size_t>(static_cast<std::size_t>(level), std::size(LevelGain) - 1)];
        std::vector<Color> pixels(average.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float strongest = 0.0f;
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
                    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx)
                        strongest = std::max(strongest, average[static_cast<std::size_t>(ny * w + nx)]);
                const float lift = strongest > 0.0f ? std::clamp(1.0f / strongest, 1.0f, gain) : 1.0f;
                const auto at = static_cast<std::size_t>(y * w + x);
                pixels[at] = Coverage(average[at] * lift);
            }
        }
        texture->SetData(level, std::nullopt, pixels);
    }
    return texture;
}

} // namespace

std::string NativeUi::Glyph::ToString() const
{
    return "Glyph { Source = " + Source.ToString() + ", Offset = " + Offset.ToString() +
           ", Advance = " + Numbers::RoundTrip(Advance, Culture::Current()) + " }";
}

NativeUi::Face::Face() = default;
NativeUi::Face::~Face() = default;
NativeUi::Face::Face(Face&&) noexcept = default;
NativeUi::Face& NativeUi::Face::operator=(Face&&) noexcept = default;

void NativeUi::Face::Dispose()
{
    for (Texture2D* texture : {Texture.get(), SmallTexture.get()})
        if (texture != nullptr) texture->Dispose();
}

NativeUi::Face NativeUi::ReadFaceDescription(const std::filesystem::path& description)
{
    Face face;
    FillGlyphs(face, *ReadDescription(description));
    return face;
}

std::map<std::string, Rectangle, std::less<>> NativeUi::ReadIconDescription(const std::filesystem::path& description)
{
    std::map<std::string, Rectangle, std::less<>> icons;
    const JsonPtr document = ReadDescription(description);
    if (const JsonNode* entries = ObjectMember(*document, "icons")) {
        for (const JsonMember& member : entries->Members()) {
            if (member.Value == nullptr) throw InvalidDataError("The icon " + member.Name + " has no rectangle.");
            icons[member.Name] = RectangleOf(*member.Value, member.Name);
        }
    }
    return icons;
}

NativeUi::NativeUi(GraphicsDevice& device, SpriteBatch& batch, Texture2D& pixel) : batch_(batch), pixel_(pixel)
{
    const std::filesystem::path folder = AssetFolder();
    for (auto [face, name] : {std::pair{&body_, "body"}, std::pair{&title_, "title"}}) {
        face->Texture = LoadTexture(device, folder / (std::string(name) + ".png"));
        face->SmallTexture = SmallTextTexture(device, *face->Texture);
        FillGlyphs(*face, *ReadDescription(folder / (std::string(name) + ".json")));
    }
    atlas_ = LoadTexture(device, folder / "icons.png");
    icons_ = ReadIconDescription(folder / "icons.json");
    mask_ = CornerMask(device);
    disc_ = Disc(device);
}

NativeUi::~NativeUi() { Dispose(); }

void NativeUi::Dispose()
{
    body_.Dispose();
    title_.Dispose();
    for (Texture2D* texture : {mask_.get(), disc_.get(), atlas_.get()})
        if (texture != nullptr) texture->Dispose();
}

std::string_view NativeUi::Shown(std::string_view text, bool translate, std::string& storage) const
{
    if (!TranslateTexts || !translate) return text;
    storage = GameText::Translate(text);
    return storage;
}

namespace {

// The glyph of a character, else the face's "?"; the "?" is required for any character.
const NativeUi::Glyph& GlyphOf(const NativeUi::Face& face, char16_t character)
{
    const auto question = face.Glyphs.find(u'?');
    if (question == face.Glyphs.end()) throw InvalidDataError("The interface face has no \"?\" glyph.");
    const auto found = face.Glyphs.find(character);
    return found != face.Glyphs.end() ? found->second : question->second;
}

} // namespace

float NativeUi::MeasureShown(std::string_view text, float size, const Face& face) const
{
    float width = 0.0f;
    for (char16_t character : Text::ToUtf16(text)) width += GlyphOf(face, character).Advance;
    return width * size / face.Size;
}

float NativeUi::Measure(std::string_view text, float size, bool title, bool translate) const
{
    std::string storage;
    return MeasureShown(Shown(text, translate, storage), size, FaceOf(title));
}

void NativeUi::DrawShown(std::string_view text, float x, float y, float size, Color color, const Face& face,
                         float maximumWidth)
{
    const float measured = MeasureShown(text, size, face);
    if (measured > maximumWidth) size = size * maximumWidth / measured;
    const float scale = size / face.Size;
    // The batch's transform tells how many pixels the text really covers.
    const Matrix& transform = batch_.TransformMatrix();
    const float pixels =
        size * std::min(std::hypot(transform.M11, transform.M12), std::hypot(transform.M21, transform.M22));
    // A small text is drawn from the face and again from its reduced levels: the face keeps the
    // strokes its samples hit at full colour, the levels keep the ones they miss. Each pass takes
    // the share of the colour's opacity that makes two full covers together what one would be.
    const bool small = pixels < SmallTextPixels && face.SmallTexture;
    const float opacity = static_cast<float>(color.A) / 255.0f;
    const Color pass = small && opacity > 0.0f ? color * ((1.0f - std::sqrt(1.0f - opacity)) / opacity) : color;
    float pen = x;
    for (char16_t character : Text::ToUtf16(text)) {
        const Glyph& glyph = GlyphOf(face, character);
        const Vector2 at(pen + glyph.Offset.X * scale, y + glyph.Offset.Y * scale);
        for (Texture2D* texture : {face.Texture.get(), small ? face.SmallTexture.get() : nullptr})
            if (texture != nullptr)
                batch_.Draw(*texture, at, glyph.Source, pass, 0.0f, Vector2::Zero, Vector2(scale, scale),
                            SpriteEffects::None, 0.0f);
        pen += glyph.Advance * scale;
    }
}

void NativeUi::Text(std::string_view text, float x, float y, float size, Color color, bool title, float maximumWidth,
                    bool translate)
{
    std::string storage;
    DrawShown(Shown(text, translate, storage), x, y, size, color, FaceOf(title), maximumWidth);
}

void NativeUi::Center(std::string_view text, Rectangle rectangle, float size, Color color, bool title, bool translate)
{
    std::string storage;
    const std::string_view shown = Shown(text, translate, storage);
    const Face& face = FaceOf(title);
    float width = MeasureShown(shown, size, face);
    // The 12-pixel margins give way in a rectangle too narrow for them: the room is never less than the
    // rectangle's own width up to 24, so it grows with the width; one without width holds no text.
    const float room = static_cast<float>(std::max(rectangle.Width - 24, std::min(rectangle.Width, 24)));
    if (width > room) {
        if (room <= 0.0f) return;
        size = size * room / width;
        width = MeasureShown(shown, size, face);
    }
    const Point center = rectangle.Center();
    DrawShown(shown, static_cast<float>(center.X) - width / 2.0f, static_cast<float>(center.Y) - size * 0.68f, size,
              color, face, NoMaximum);
}

} // namespace kitmoor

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
#include <fstream>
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
    if (Texture) Texture->Dispose();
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
    float pen = x;
    for (char16_t character : Text::ToUtf16(text)) {
        const Glyph& glyph = GlyphOf(face, character);
        batch_.Draw(*face.Texture, Vector2(pen + glyph.Offset.X * scale, y + glyph.Offset.Y * scale), glyph.Source,
                    color, 0.0f, Vector2::Zero, Vector2(scale, scale), SpriteEffects::None, 0.0f);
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
    const float room = static_cast<float>(rectangle.Width - 24);
    if (width > room) {
        size = size * room / width;
        width = MeasureShown(shown, size, face);
    }
    const Point center = rectangle.Center();
    DrawShown(shown, static_cast<float>(center.X) - width / 2.0f, static_cast<float>(center.Y) - size * 0.68f, size,
              color, face, NoMaximum);
}

} // namespace kitmoor

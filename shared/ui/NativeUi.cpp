/*
 * Loads the two interface faces and the icon atlas, builds the mask and disc textures, and draws
 * text. The constructor prepares all textures, and a damaged description stops it with an
 * InvalidDataError. Text then takes one path: Shown picks the wording, MeasureShown adds up the
 * advances, and DrawShown fits the size and sends one sprite per character to the batch. Measuring
 * and drawing find their glyphs through the same GlyphOf, so a text takes the width that was
 * measured for it.
 */
#include "shared/ui/NativeUi.h"

#include "framework/graphics/CoverageLevels.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/ImageCodec.h"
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
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kitmoor {

namespace {

JsonPtr ReadDescription(const std::filesystem::path& path)
{
    JsonPtr document = JsonReader::Parse(Files::ReadAllText(path));
    if (!document || !document->IsObject())
        throw InvalidDataError("The interface file " + path.filename().string() + " is not a JSON object.");
    return document;
}

// Checks the kind, the length and the entry itself, so callers can read the number at once. The
// reference leads into the JSON tree, which the caller must keep alive.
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

// Reads only the first four values, so the longer glyph arrays can be passed as they are.
Rectangle RectangleOf(const JsonNode& values, std::string_view name)
{
    return {IntegerElement(values, 0, name), IntegerElement(values, 1, name), IntegerElement(values, 2, name),
            IntegerElement(values, 3, name)};
}

// A missing member is allowed and gives null; one of the wrong kind is an error.
const JsonNode* ObjectMember(const JsonNode& document, std::string_view name)
{
    const JsonNode* member = document.Get(name);
    if (member != nullptr && !member->IsObject())
        throw InvalidDataError("The interface member \"" + std::string(name) + "\" is not an object.");
    return member;
}

// Each glyph is an array of seven numbers: the source rectangle in 0 to 3, the offset in 4 and 5,
// the advance in 6. A missing "size" keeps the face's present one, and missing "glyphs" only shows
// once GlyphOf looks for a character.
void FillGlyphs(NativeUi::Face& face, const JsonNode& document)
{
    if (const JsonNode* size = document.Get("size")) {
        if (!size->IsNumber()) throw InvalidDataError("The face size is not a number.");
        face.Size = size->GetFloat();
    }
    const JsonNode* glyphs = ObjectMember(document, "glyphs");
    if (glyphs == nullptr) return;
    for (const JsonMember& member : glyphs->Members()) {
        // Keys are character codes written as numbers: "63" is the question mark. The range check
        // makes the cast to char16_t below lossless.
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

// A coverage byte: drawn as premultiplied white of that coverage.
std::uint8_t Coverage(float a) { return static_cast<std::uint8_t>(255.0f * std::clamp(a, 0.0f, 1.0f)); }

std::unique_ptr<Texture2D> CoverageTexture(GraphicsDevice& device, const ImageCodec::GreyImage& image)
{
    auto texture = std::make_unique<Texture2D>(device, image.Width, image.Height, false, SurfaceFormat::Coverage);
    texture->SetData(image.Pixels);
    return texture;
}

// A rounded square whose straight parts run between 8.5 and 22.5, the distance beyond them setting
// the coverage. Halfway down the left edge, x = 0 is 8.5 away, so 9 - 8.5 = 0.5 gives a byte of
// 127, and x = 1 is already full. The corner texel is about 12 away and stays empty. Panel relies
// on the middle slices being uniform along their length, since it stretches them.
std::unique_ptr<Texture2D> CornerMask(GraphicsDevice& device)
{
    ImageCodec::GreyImage mask{32, 32, std::vector<std::uint8_t>(32 * 32)};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float dx = std::max({8.5f - static_cast<float>(x), static_cast<float>(x) - 22.5f, 0.0f});
            const float dy = std::max({8.5f - static_cast<float>(y), static_cast<float>(y) - 22.5f, 0.0f});
            mask.Pixels[static_cast<std::size_t>(y * 32 + x)] = Coverage(9.0f - std::sqrt(dx * dx + dy * dy));
        }
    }
    return CoverageTexture(device, mask);
}

std::unique_ptr<Texture2D> Disc(GraphicsDevice& device)
{
    ImageCodec::GreyImage disc{256, 256, std::vector<std::uint8_t>(256 * 256)};
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Distances run from the texel's centre to the middle of the image at 128. Coverage
            // falls from full to none between 127 and 128, which gives the circle a soft edge one
            // texel wide. Circle relies on the radius of 128.
            const float dx = static_cast<float>(x) + 0.5f - 128.0f;
            const float dy = static_cast<float>(y) + 0.5f - 128.0f;
            disc.Pixels[static_cast<std::size_t>(y * 256 + x)] = Coverage(128.0f - std::sqrt(dx * dx + dy * dy));
        }
    }
    return CoverageTexture(device, disc);
}

ImageCodec::GreyImage LoadCoverage(const GraphicsDevice& device, const std::filesystem::path& path)
{
    // The smaller of both limits applies, so an image accepted here also fits the device's
    // textures.
    return ImageCodec::DecodeGrey(Files::ReadAllBytes(path),
                                  std::min(Texture2D::DefaultMaxSide, device.MaxTextureSize()));
}

// Where face pixels fall between the texels of a level, as a bilinear sample at each face pixel's
// centre finds them (a coordinate is the same fraction of either): the two texels and the second
// one's weight.
struct Between {
    // Both are kept inside the level, so at its borders they can be the same texel.
    int First, Second;
    float Weight;
};

std::vector<Between> Spacing(int faceSide, int levelSide)
{
    std::vector<Between> spacing(static_cast<std::size_t>(faceSide));
    const float reduction = static_cast<float>(levelSide) / static_cast<float>(faceSide);
    for (int i = 0; i < faceSide; ++i) {
        // The halves convert between pixel indices and centres. With 8 face pixels over 4 texels,
        // pixel 1 gives 1.5 * 0.5 - 0.5 = 0.25: texels 0 and 1, with a quarter of the second.
        const float at = (static_cast<float>(i) + 0.5f) * reduction - 0.5f;
        const float first = std::floor(at);
        const int texel = static_cast<int>(first);
        // Pixel 0 of the same example gives -0.25, so texel -1 is clamped to 0. Both texels are
        // then the same and the weight has no effect.
        spacing[static_cast<std::size_t>(i)] = {std::clamp(texel, 0, levelSide - 1),
                                                std::clamp(texel + 1, 0, levelSide - 1), at - first};
    }
    return spacing;
}

// The face with a reduced level drawn over it, as the layered sprite shows them, at the face's own size.
ImageCodec::GreyImage Blended(const ImageCodec::GreyImage& face, const ImageCodec::GreyImage& level)
{
    const std::vector<Between> columns = Spacing(face.Width, level.Width);
    const std::vector<Between> rows = Spacing(face.Height, level.Height);
    const auto width = static_cast<std::size_t>(face.Width);
    // A level row widened to the face's width, for the two level rows the current face row lies between.
    std::array<std::vector<float>, 2> widened{std::vector<float>(width), std::vector<float>(width)};
    // No level row is numbered -1, so the first request for either slot fills it.
    std::array<int, 2> widenedRow{-1, -1};
    const auto widen = [&](int row) -> const float* {
        // Neighbouring rows differ in parity and so never share a slot. Going from rows 0 and 1 to
        // rows 1 and 2 keeps row 1 and widens only row 2, so each level row is widened once on the
        // way down.
        const std::size_t slot = static_cast<std::size_t>(row) % 2;
        if (widenedRow[slot] != row) {
            const std::uint8_t* texels =
                level.Pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(level.Width);
            for (std::size_t x = 0; x < width; ++x) {
                const Between& c = columns[x];
                const auto a = static_cast<float>(texels[c.First]);
                widened[slot][x] = a + (static_cast<float>(texels[c.Second]) - a) * c.Weight;
            }
            widenedRow[slot] = row;
        }
        return widened[slot].data();
    };
    ImageCodec::GreyImage out{face.Width, face.Height, std::vector<std::uint8_t>(face.Pixels.size())};
    for (std::size_t y = 0; y < static_cast<std::size_t>(face.Height); ++y) {
        const Between& r = rows[y];
        // Both pointers stay valid together because the two rows are neighbours or the same row;
        // rows two apart would overwrite each other's slot.
        const float* upper = widen(r.First);
        const float* lower = widen(r.Second);
        const std::uint8_t* under = face.Pixels.data() + y * width;
        std::uint8_t* blended = out.Pixels.data() + y * width;
        const auto blend = [&](std::size_t i) {
            const float over = upper[i] + (lower[i] - upper[i]) * r.Weight;
            // The level covers the face in the usual "over" manner: a level value of 128 above a
            // face value of 200 gives 128 + 200 * (1 - 128 / 255), about 227.6. The half added
            // below rounds that to 228, and the minimum keeps a full 255 from exceeding the byte.
            const float value = over + static_cast<float>(under[i]) * (1.0f - over * (1.0f / 255.0f));
            return static_cast<std::uint8_t>(std::min(value + 0.5f, 255.0f));
        };
        // In runs of a fixed length into a buffer of their own, which the compiler turns into vector
        // code: bytes written straight to the image might alias the rows read.
        constexpr std::size_t Run = 32;
        std::size_t x = 0;
        for (; x + Run <= width; x += Run) {
            std::array<std::uint8_t, Run> run;
            for (std::size_t i = 0; i < Run; ++i) run[i] = blend(x + i);
            std::memcpy(blended + x, run.data(), Run);
        }
        // Finishes what the runs leave over: a width of 70 takes two runs of 32 and then 6 single
        // pixels.
        for (; x < width; ++x) blended[x] = blend(x);
    }
    return out;
}

} // namespace

std::string NativeUi::Glyph::ToString() const
{
    return "Glyph { Source = " + Source.ToString() + ", Offset = " + Offset.ToString() +
           ", Advance = " + Numbers::RoundTrip(Advance, Culture::Current()) + " }";
}

// Defined here, where Texture2D is a complete type, which destroying the owned textures requires.
NativeUi::Face::Face() = default;
NativeUi::Face::~Face() = default;
NativeUi::Face::Face(Face&&) noexcept = default;
NativeUi::Face& NativeUi::Face::operator=(Face&&) noexcept = default;

void NativeUi::Face::Dispose()
{
    // Slots can be empty, for a face read without textures or too small for a blended level. The
    // pointers stay set, so Texture2D::Dispose must accept a second call when the destructor
    // follows an explicit Dispose.
    for (Texture2D* texture : {Texture.get(), SmallTexture.get(), Blended[0].get(), Blended[1].get()})
        if (texture != nullptr) texture->Dispose();
}

// Fills in only the size and glyphs and needs no graphics device; the face has no textures and so
// cannot be drawn.
NativeUi::Face NativeUi::ReadFaceDescription(const std::filesystem::path& description)
{
    Face face;
    FillGlyphs(face, *ReadDescription(description));
    return face;
}

std::map<std::string, Rectangle, std::less<>> NativeUi::ReadIconDescription(const std::filesystem::path& description)
{
    std::map<std::string, Rectangle, std::less<>> icons;
    // Held in a variable because the entries below point into it. Without an "icons" member the
    // map comes back empty.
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
        // The decoded pixels are kept past the upload: unstacking needs their size, and the
        // blended textures are computed from them.
        const ImageCodec::GreyImage image = LoadCoverage(device, folder / (std::string(name) + ".png"));
        face->Texture = CoverageTexture(device, image);
        const std::vector<ImageCodec::GreyImage> levels = CoverageLevels::Unstack(
            LoadCoverage(device, folder / (std::string(name) + ".levels.png")), image.Width, image.Height);
        // This texture starts at the first reduced level, not at the full face, so its level 0 is
        // already smaller than face->Texture.
        face->SmallTexture = std::make_unique<Texture2D>(device, levels.front().Width, levels.front().Height, true,
                                                         SurfaceFormat::Coverage);
        for (std::size_t level = 0; level < levels.size(); ++level)
            face->SmallTexture->SetData(static_cast<int>(level), std::nullopt, levels[level].Pixels);
        // A face too small to have a level leaves its texts to the layered sprites.
        for (std::size_t level = 0; level < face->Blended.size() && level < levels.size(); ++level)
            face->Blended[level] = CoverageTexture(device, Blended(image, levels[level]));
        FillGlyphs(*face, *ReadDescription(folder / (std::string(name) + ".json")));
    }
    atlas_ = CoverageTexture(device, LoadCoverage(device, folder / "icons.png"));
    icons_ = ReadIconDescription(folder / "icons.json");
    mask_ = CornerMask(device);
    disc_ = Disc(device);
}

NativeUi::~NativeUi() { Dispose(); }

void NativeUi::Dispose()
{
    body_.Dispose();
    title_.Dispose();
    // pixel_ is left alone, since it was handed in by the caller.
    for (Texture2D* texture : {mask_.get(), disc_.get(), atlas_.get()})
        if (texture != nullptr) texture->Dispose();
}

// The view returned leads into the text or into storage, so the caller must keep both alive while
// using it. Callers pass the result on to the methods that do not translate, so a text is
// translated once.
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
    // Looked up first, even when the character has its own glyph, so a face without "?" fails at
    // the first character drawn and not at some later rare one.
    const auto question = face.Glyphs.find(u'?');
    if (question == face.Glyphs.end()) throw InvalidDataError("The interface face has no \"?\" glyph.");
    const auto found = face.Glyphs.find(character);
    return found != face.Glyphs.end() ? found->second : question->second;
}

} // namespace

float NativeUi::MeasureShown(std::string_view text, float size, const Face& face) const
{
    float width = 0.0f;
    // Works by UTF-16 unit, so a character outside the basic plane counts as two glyphs, here as
    // in DrawShown.
    for (char16_t character : Text::ToUtf16(text)) width += GlyphOf(face, character).Advance;
    // Advances are given at the face's own size: a sum of 200 at size 64 is 50 at size 16. This
    // proportion is what lets callers shrink a text to fit with one division.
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
    // Only shrinks: a text of width 300 with a maximum of 200 goes from size 30 to 20. An empty
    // text measures 0 and so does not reach the division.
    if (measured > maximumWidth) size = size * maximumWidth / measured;
    const float scale = size / face.Size;
    // The batch's transform tells how many pixels the text really covers.
    const Matrix& transform = batch_.TransformMatrix();
    // The lengths of the matrix rows are the scales along both axes, and the smaller one counts:
    // size 20 under a scale of 1.5 covers 30 pixels.
    const float pixels =
        size * std::min(std::hypot(transform.M11, transform.M12), std::hypot(transform.M21, transform.M22));
    // A small text is drawn from the face with its reduced levels over it: the face keeps the strokes
    // its samples hit at full colour, the levels keep the ones they miss. Down to an eighth of the
    // face they come blended at the face's size, one sample a pixel from the level a sampler would
    // pick as the nearest; smaller texts sample the face and the levels in one layered sprite, each
    // taking the share of the colour's opacity that makes two full covers together what one would be.
    Texture2D* blended = nullptr;
    bool layered = false;
    if (pixels < SmallTextPixels) {
        // Layered drawing is assumed until a blended level fits; an empty slot ends the search and
        // leaves it so.
        layered = true;
        const float texelsPerPixel = face.Size / pixels;
        for (std::size_t level = 0; level < face.Blended.size() && face.Blended[level] && layered; ++level) {
            // The half added to the exponent puts the switch midway between two levels, each
            // halving the last: a reduction of 4 serves up to 2^2.5, about 5.7 texels a pixel,
            // beyond which 8 is nearer.
            if (texelsPerPixel <= std::exp2(static_cast<float>(CoverageLevels::FirstLevel + level) + 0.5f)) {
                blended = face.Blended[level].get();
                layered = false;
            }
        }
    }
    const float opacity = static_cast<float>(color.A) / 255.0f;
    // At opacity 0.75 each pass gets 1 - sqrt(0.25) = 0.5, and two such covers leave 0.5 * 0.5 =
    // 0.25 uncovered, which makes 0.75 again. The test for 0 guards the division.
    const Color pass = layered && opacity > 0.0f ? color * ((1.0f - std::sqrt(1.0f - opacity)) / opacity) : color;
    Texture2D& texture = blended != nullptr ? *blended : *face.Texture;
    float pen = x;
    for (char16_t character : Text::ToUtf16(text)) {
        const Glyph& glyph = GlyphOf(face, character);
        // The offset moves only this glyph's sprite; the pen advances separately, so an offset
        // does not push the following characters.
        const Vector2 at(pen + glyph.Offset.X * scale, y + glyph.Offset.Y * scale);
        if (layered)
            batch_.DrawLayered(*face.Texture, *face.SmallTexture, at, glyph.Source, pass, Vector2(scale, scale));
        else
            batch_.Draw(texture, at, glyph.Source, pass, 0.0f, Vector2::Zero, Vector2(scale, scale),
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
        // Measured again at the new size, because the left edge below is half this width from the
        // centre.
        width = MeasureShown(shown, size, face);
    }
    const Point center = rectangle.Center();
    // The y given is the top of the text, so it is raised from the centre by 0.68 of the size:
    // 13.6 pixels at size 20. The text already fits, so no maximum is passed.
    DrawShown(shown, static_cast<float>(center.X) - width / 2.0f, static_cast<float>(center.Y) - size * 0.68f, size,
              color, face, NoMaximum);
}

} // namespace kitmoor

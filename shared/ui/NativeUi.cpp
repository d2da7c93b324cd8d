#include "shared/ui/NativeUi.h"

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
#include <fstream>
#include <iterator>
#include <vector>

namespace kitmoor {

namespace {

ImageCodec::Image LoadImage(const GraphicsDevice& device, const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw IoError("Could not open the interface file " + path.string() + ".");
    return Texture2D::ReadImage(device, stream);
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

// One reduced level of a face: each texel averages a window of the face an eighth of a texel (at
// least one face pixel) wider on every side than the texel's own share.
class ReducedLevel {
public:
    ReducedLevel(int level, int faceWidth, int faceHeight)
        : level_(level), width_(std::max(1, faceWidth >> level)), height_(std::max(1, faceHeight >> level)),
          average_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_))
    {
        const int margin = ((1 << level) + 7) / 8;
        for (int x = 0; x < width_; ++x) {
            const int x0 = x * faceWidth / width_ - margin;
            const int x1 = (x + 1) * faceWidth / width_ + margin;
            columns_.push_back({std::clamp(x0, 0, faceWidth), std::clamp(x1, 0, faceWidth), x1 - x0});
        }
        for (int y = 0; y < height_; ++y) {
            const int y0 = y * faceHeight / height_ - margin;
            const int y1 = (y + 1) * faceHeight / height_ + margin;
            rows_.push_back({std::clamp(y0, 0, faceHeight), std::clamp(y1, 0, faceHeight), y1 - y0});
        }
        for (auto& sums : open_) sums.assign(static_cast<std::size_t>(width_), 0);
    }

    int Level() const { return level_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<float>& Average() const { return average_; }

    // Takes face row `row` (rows in order), given as the running sums of its coverage, one zero first.
    // A face row falls in at most two texel rows' windows, which are each under twice the texels'
    // spacing, so two texel rows are summed at a time.
    void Add(int row, const std::uint32_t* coverage)
    {
        Finish(row);
        std::array<std::uint64_t*, 2> into{};
        std::size_t count = 0;
        for (int y = next_; y < height_ && count < into.size() && rows_[static_cast<std::size_t>(y)].First <= row; ++y)
            if (row < rows_[static_cast<std::size_t>(y)].Last)
                into[count++] = open_[static_cast<std::size_t>(y) % open_.size()].data();
        const Window* columns = columns_.data();
        const std::size_t width = columns_.size();
        if (count == 1) {
            for (std::size_t x = 0; x < width; ++x)
                into[0][x] += coverage[columns[x].Last] - coverage[columns[x].First];
        } else if (count == 2) {
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint32_t sum = coverage[columns[x].Last] - coverage[columns[x].First];
                into[0][x] += sum;
                into[1][x] += sum;
            }
        }
    }

    // Completes the texel rows whose windows end at or before face row `row`.
    void Finish(int row)
    {
        for (; next_ < height_ && rows_[static_cast<std::size_t>(next_)].Last <= row; ++next_) {
            const Window& window = rows_[static_cast<std::size_t>(next_)];
            std::vector<std::uint64_t>& sums = open_[static_cast<std::size_t>(next_) % open_.size()];
            float* out = average_.data() + static_cast<std::size_t>(next_) * columns_.size();
            for (std::size_t x = 0; x < columns_.size(); ++x) {
                out[x] = static_cast<float>(sums[x]) / (255.0f * static_cast<float>(columns_[x].Span * window.Span));
                sums[x] = 0;
            }
        }
    }

private:
    struct Window {
        // Ends within the face, then the whole width.
        int First, Last, Span;
    };

    int level_;
    int width_;
    int height_;
    std::vector<Window> columns_;
    std::vector<Window> rows_;
    std::array<std::vector<std::uint64_t>, 2> open_;
    int next_ = 0;
    std::vector<float> average_;
};

// The face's levels from a quarter of its size down, drawn over the face by texts at a fraction of
// its size. A plain average turns a stem thinner than a texel into a faint smear that can fall
// between the pixels sampling it; so each texel averages a window wider than its share, and coverage
// is raised where the strongest texel around is weak, up to the level's gain: a thin stroke comes
// back to full, while thick strokes and their edges stay as averaged. The larger levels are left
// out: texts under SmallTextPixels, from a 64-pixel face, sample none of them.
std::unique_ptr<Texture2D> SmallTextTexture(GraphicsDevice& device, const ImageCodec::Image& face)
{
    constexpr int FirstLevel = 2;
    // By level of the face; deeper levels take the last.
    constexpr float LevelGain[] = {1.0f, 1.0f, 1.5f, 3.0f};
    auto texture = std::make_unique<Texture2D>(device, std::max(1, face.Width >> FirstLevel),
                                               std::max(1, face.Height >> FirstLevel), true, SurfaceFormat::Color);
    std::vector<ReducedLevel> levels;
    for (int reduced = 0; reduced < texture->LevelCount(); ++reduced)
        levels.emplace_back(reduced + FirstLevel, face.Width, face.Height);
    // One pass down the face feeds every level: nothing the face's size is allocated, whose fresh
    // pages would cost more than the sums.
    const auto width = static_cast<std::size_t>(face.Width);
    std::vector<std::uint32_t> coverage(width + 1, 0);
    for (int row = 0; row < face.Height; ++row) {
        const std::uint8_t* alpha = face.Rgba.data() + static_cast<std::size_t>(row) * width * 4 + 3;
        std::uint32_t sum = 0;
        for (std::size_t x = 0; x < width; ++x) {
            sum += alpha[x * 4];
            coverage[x + 1] = sum;
        }
        for (ReducedLevel& level : levels) level.Add(row, coverage.data());
    }

    std::vector<float> column;
    std::vector<Color> pixels;
    for (std::size_t reduced = 0; reduced < levels.size(); ++reduced) {
        ReducedLevel& level = levels[reduced];
        level.Finish(face.Height);
        const std::vector<float>& average = level.Average();
        const auto w = static_cast<std::size_t>(level.Width());
        const int h = level.Height();
        const float gain =
            LevelGain[std::min<std::size_t>(static_cast<std::size_t>(level.Level()), std::size(LevelGain) - 1)];
        column.resize(w);
        pixels.resize(average.size());
        for (int y = 0; y < h; ++y) {
            const float* above = average.data() + static_cast<std::size_t>(std::max(y - 1, 0)) * w;
            const float* middle = average.data() + static_cast<std::size_t>(y) * w;
            const float* below = average.data() + static_cast<std::size_t>(std::min(y + 1, h - 1)) * w;
            // The strongest texel around: down the three rows, then across three columns.
            for (std::size_t x = 0; x < w; ++x) column[x] = std::max(std::max(above[x], middle[x]), below[x]);
            Color* out = pixels.data() + static_cast<std::size_t>(y) * w;
            for (std::size_t x = 0; x < w; ++x) {
                float strongest = column[x];
                if (x > 0) strongest = std::max(strongest, column[x - 1]);
                if (x + 1 < w) strongest = std::max(strongest, column[x + 1]);
                const float lift = strongest > 0.0f ? std::clamp(1.0f / strongest, 1.0f, gain) : 1.0f;
                out[x] = Coverage(middle[x] * lift);
            }
        }
        texture->SetData(static_cast<int>(reduced), std::nullopt, pixels);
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
        const ImageCodec::Image image = LoadImage(device, folder / (std::string(name) + ".png"));
        face->Texture = Texture2D::FromImage(device, image);
        face->SmallTexture = SmallTextTexture(device, image);
        FillGlyphs(*face, *ReadDescription(folder / (std::string(name) + ".json")));
    }
    atlas_ = Texture2D::FromImage(device, LoadImage(device, folder / "icons.png"));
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
    // A small text is drawn from the face with its reduced levels over it, in one sprite: the face
    // keeps the strokes its samples hit at full colour, the levels keep the ones they miss. Each
    // takes the share of the colour's opacity that makes two full covers together what one would be.
    Texture2D* const reduced = pixels < SmallTextPixels ? face.SmallTexture.get() : nullptr;
    const float opacity = static_cast<float>(color.A) / 255.0f;
    const Color pass =
        reduced != nullptr && opacity > 0.0f ? color * ((1.0f - std::sqrt(1.0f - opacity)) / opacity) : color;
    float pen = x;
    for (char16_t character : Text::ToUtf16(text)) {
        const Glyph& glyph = GlyphOf(face, character);
        const Vector2 at(pen + glyph.Offset.X * scale, y + glyph.Offset.Y * scale);
        if (reduced != nullptr)
            batch_.DrawLayered(*face.Texture, *reduced, at, glyph.Source, pass, Vector2(scale, scale));
        else
            batch_.Draw(*face.Texture, at, glyph.Source, pass, 0.0f, Vector2::Zero, Vector2(scale, scale),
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

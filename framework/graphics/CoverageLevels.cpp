#include "framework/graphics/CoverageLevels.h"

#include "support/Errors.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace kitmoor {

namespace {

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

// The number of levels of a face, from FirstLevel down to one texel.
int LevelCount(int faceWidth, int faceHeight)
{
    int count = 1;
    for (int level = CoverageLevels::FirstLevel; (faceWidth >> level) > 1 || (faceHeight >> level) > 1; ++level) ++count;
    return count;
}

} // namespace

std::vector<ImageCodec::GreyImage> CoverageLevels::Reduce(const ImageCodec::GreyImage& face)
{
    // By level of the face; deeper levels take the last.
    constexpr float LevelGain[] = {1.0f, 1.0f, 1.5f, 3.0f};
    std::vector<ReducedLevel> levels;
    for (int level = 0; level < LevelCount(face.Width, face.Height); ++level)
        levels.emplace_back(FirstLevel + level, face.Width, face.Height);
    // One pass down the face feeds every level: nothing the face's size is allocated, whose fresh
    // pages would cost more than the sums.
    const auto width = static_cast<std::size_t>(face.Width);
    std::vector<std::uint32_t> coverage(width + 1, 0);
    for (int row = 0; row < face.Height; ++row) {
        const std::uint8_t* alpha = face.Pixels.data() + static_cast<std::size_t>(row) * width;
        std::uint32_t sum = 0;
        for (std::size_t x = 0; x < width; ++x) {
            sum += alpha[x];
            coverage[x + 1] = sum;
        }
        for (ReducedLevel& level : levels) level.Add(row, coverage.data());
    }

    std::vector<ImageCodec::GreyImage> reduced;
    std::vector<float> column;
    for (ReducedLevel& level : levels) {
        level.Finish(face.Height);
        const std::vector<float>& average = level.Average();
        const auto w = static_cast<std::size_t>(level.Width());
        const int h = level.Height();
        const float gain =
            LevelGain[std::min<std::size_t>(static_cast<std::size_t>(level.Level()), std::size(LevelGain) - 1)];
        column.resize(w);
        ImageCodec::GreyImage& out = reduced.emplace_back();
        out.Width = level.Width();
        out.Height = h;
        out.Pixels.resize(average.size());
        for (int y = 0; y < h; ++y) {
            const float* above = average.data() + static_cast<std::size_t>(std::max(y - 1, 0)) * w;
            const float* middle = average.data() + static_cast<std::size_t>(y) * w;
            const float* below = average.data() + static_cast<std::size_t>(std::min(y + 1, h - 1)) * w;
            // The strongest texel around: down the three rows, then across three columns.
            for (std::size_t x = 0; x < w; ++x) column[x] = std::max(std::max(above[x], middle[x]), below[x]);
            std::uint8_t* row = out.Pixels.data() + static_cast<std::size_t>(y) * w;
            for (std::size_t x = 0; x < w; ++x) {
                float strongest = column[x];
                if (x > 0) strongest = std::max(strongest, column[x - 1]);
                if (x + 1 < w) strongest = std::max(strongest, column[x + 1]);
                const float lift = strongest > 0.0f ? std::clamp(1.0f / strongest, 1.0f, gain) : 1.0f;
                // As the premultiplied white it is drawn as: 255 times the coverage, truncated.
                row[x] = static_cast<std::uint8_t>(255.0f * std::clamp(middle[x] * lift, 0.0f, 1.0f));
            }
        }
    }
    return reduced;
}

ImageCodec::GreyImage CoverageLevels::Stack(const std::vector<ImageCodec::GreyImage>& levels)
{
    ImageCodec::GreyImage stack;
    for (const ImageCodec::GreyImage& level : levels) {
        stack.Width = std::max(stack.Width, level.Width);
        stack.Height += level.Height;
    }
    stack.Pixels.assign(static_cast<std::size_t>(stack.Width) * static_cast<std::size_t>(stack.Height), 0);
    const auto stride = static_cast<std::size_t>(stack.Width);
    std::size_t top = 0;
    for (const ImageCodec::GreyImage& level : levels) {
        const auto width = static_cast<std::size_t>(level.Width);
        for (std::size_t y = 0; y < static_cast<std::size_t>(level.Height); ++y)
            std::copy_n(level.Pixels.data() + y * width, width, stack.Pixels.data() + (top + y) * stride);
        top += static_cast<std::size_t>(level.Height);
    }
    return stack;
}

std::vector<ImageCodec::GreyImage> CoverageLevels::Unstack(const ImageCodec::GreyImage& stack, int faceWidth,
                                                           int faceHeight)
{
    std::vector<ImageCodec::GreyImage> levels;
    int height = 0;
    for (int level = 0; level < LevelCount(faceWidth, faceHeight); ++level) {
        ImageCodec::GreyImage& out = levels.emplace_back();
        out.Width = std::max(1, faceWidth >> (FirstLevel + level));
        out.Height = std::max(1, faceHeight >> (FirstLevel + level));
        height += out.Height;
    }
    if (stack.Width != levels.front().Width || stack.Height != height)
        throw InvalidDataError("The reduced levels are " + std::to_string(stack.Width) + "x" +
                               std::to_string(stack.Height) + ", not those of a face of " + std::to_string(faceWidth) +
                               "x" + std::to_string(faceHeight) + ".");
    const auto stride = static_cast<std::size_t>(stack.Width);
    std::size_t top = 0;
    for (ImageCodec::GreyImage& level : levels) {
        const auto width = static_cast<std::size_t>(level.Width);
        level.Pixels.resize(width * static_cast<std::size_t>(level.Height));
        for (std::size_t y = 0; y < static_cast<std::size_t>(level.Height); ++y)
            std::copy_n(stack.Pixels.data() + (top + y) * stride, width, level.Pixels.data() + y * width);
        top += static_cast<std::size_t>(level.Height);
    }
    return levels;
}

} // namespace kitmoor

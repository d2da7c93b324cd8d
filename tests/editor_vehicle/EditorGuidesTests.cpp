/*
 * Checks the editor's guide drawing without a graphics device. Line, Box and Circle queue vertices
 * in a buffer of fixed capacity, and Flush hands them to a sink, here a Recorder that copies them
 * for inspection. Count is in vertices while the recorded Lines are pairs of them, so the expected
 * numbers differ by a factor of two. Grid and Draw do their own flushing and must leave the buffer
 * empty.
 */
#include "editor/vehicle/EditorGuides.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

namespace kitmoor {
namespace {

struct Flushed {
    int Lines = 0;
    bool Through = false;
};

struct Recorder {
    std::vector<Flushed> flushes;
    std::vector<VertexPositionColor> vertices;

    // The lambda keeps a pointer to this recorder, so the recorder must stay in place and outlive
    // the guides using it; the tests declare it first for that reason.
    EditorGuides::LineSink Sink()
    {
        return [this](std::span<const VertexPositionColor> lines, const Matrix&, const Matrix&, bool through) {
            flushes.push_back({static_cast<int>(lines.size() / 2), through});
            // Copied because a span does not own its vertices.
            vertices.insert(vertices.end(), lines.begin(), lines.end());
        };
    }
};

using Edge = std::tuple<float, float, float, float, float, float>;

// Puts the smaller end first, so an edge drawn from either end gives the same tuple. Without this,
// a reversed duplicate would count as a second edge in the set.
Edge Ordered(Vector3 a, Vector3 b)
{
    if (std::tie(b.X, b.Y, b.Z) < std::tie(a.X, a.Y, a.Z)) std::swap(a, b);
    return {a.X, a.Y, a.Z, b.X, b.Y, b.Z};
}

TEST(EditorGuides, BoxDrawsTheTwelveAxisAlignedEdges)
{
    Recorder recorder;
    EditorGuides guides(recorder.Sink());
    const Vector3 min{-1.0f, 0.0f, -2.0f};
    const Vector3 max{1.0f, 0.5f, 2.0f};
    guides.Box(Color::White, min, max);
    guides.Flush(Matrix::Identity, Matrix::Identity, true);
    ASSERT_EQ(recorder.vertices.size(), 24u);
    std::set<Edge> edges;
    for (std::size_t i = 0; i < recorder.vertices.size(); i += 2) {
        const Vector3 a = recorder.vertices[i].Position;
        const Vector3 b = recorder.vertices[i + 1].Position;
        // Exactly one differing coordinate means the line runs along an axis; a face diagonal
        // would give 2 and a body diagonal 3.
        const int differing = (a.X != b.X) + (a.Y != b.Y) + (a.Z != b.Z);
        EXPECT_EQ(differing, 1) << i;
        for (const Vector3 p : {a, b}) {
            EXPECT_TRUE(p.X == min.X || p.X == max.X);
            EXPECT_TRUE(p.Y == min.Y || p.Y == max.Y);
            EXPECT_TRUE(p.Z == min.Z || p.Z == max.Z);
        }
        edges.insert(Ordered(a, b));
    }
    // 24 vertices make 12 lines, and 12 distinct edges among them mean that none was drawn twice.
    EXPECT_EQ(edges.size(), 12u);
    EXPECT_TRUE(recorder.flushes[0].Through);
}

TEST(EditorGuides, GridDrawsAllItsLinesInTwoDepthTestedFlushes)
{
    Recorder recorder;
    int most = 0;
    EditorGuides guides([&](std::span<const VertexPositionColor> lines, const Matrix& v, const Matrix& p, bool t) {
        most = std::max(most, static_cast<int>(lines.size()));
        EXPECT_LE(lines.size(), static_cast<std::size_t>(EditorGuides::Capacity));
        recorder.Sink()(lines, v, p, t);
    });
    // Queued first to see that Grid leaves nothing behind: the first vertex received is still a
    // transparent grid one, and Count ends at 0.
    guides.Line(Color::White, {}, {1.0f, 0.0f, 0.0f});
    guides.Grid(Matrix::Identity, Matrix::Identity);
    ASSERT_EQ(recorder.flushes.size(), 2u);
    // 4704 lines are 9408 vertices, which have to be split so that neither flush exceeds Capacity.
    EXPECT_EQ(recorder.flushes[0].Lines + recorder.flushes[1].Lines, 4704);
    EXPECT_FALSE(recorder.flushes[0].Through);
    EXPECT_FALSE(recorder.flushes[1].Through);
    EXPECT_LE(most, EditorGuides::Capacity);
    EXPECT_EQ(guides.Count(), 0);
    // Lines at the rim fade out completely; the centre ones do not.
    EXPECT_EQ(recorder.vertices.front().Color, Color(0, 0, 0, 0));
}

TEST(EditorGuides, LineNeverWritesPastTheArrayAndAnEmptyFlushDrawsNothing)
{
    Recorder recorder;
    EditorGuides guides(recorder.Sink());
    guides.Flush(Matrix::Identity, Matrix::Identity, false);
    EXPECT_TRUE(recorder.flushes.empty());
    // Each line takes two vertices, so this asks for twice what fits. The excess is dropped: Count
    // stops at Capacity, and a full buffer does not flush by itself, as the single flush below
    // shows.
    for (int i = 0; i < EditorGuides::Capacity; ++i) guides.Line(Color::White, {}, {1.0f, 1.0f, 1.0f});
    EXPECT_EQ(guides.Count(), EditorGuides::Capacity);
    guides.Flush(Matrix::Identity, Matrix::Identity, false);
    ASSERT_EQ(recorder.flushes.size(), 1u);
    EXPECT_EQ(recorder.flushes[0].Lines, EditorGuides::Capacity / 2);
}

TEST(EditorGuides, CircleClosesWithSeventyTwoLines)
{
    Recorder recorder;
    EditorGuides guides(recorder.Sink());
    guides.Circle(Color::White, {0.0f, 1.0f, 0.0f}, 0.5f, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    EXPECT_EQ(guides.Count(), 144);
    guides.Flush(Matrix::Identity, Matrix::Identity, false);
    const Vector3 first = recorder.vertices.front().Position;
    const Vector3 last = recorder.vertices.back().Position;
    // The circle starts at the centre plus the radius along the first axis, 1 + 0.5 = 1.5 in Y,
    // and the last vertex must come back there. That end has a wider tolerance because a full turn
    // is not exact in floats.
    EXPECT_NEAR(first.Y, 1.5f, 1e-6f);
    EXPECT_NEAR(last.Y, 1.5f, 1e-5f);
    EXPECT_NEAR(last.Z, 0.0f, 1e-5f);
}

TEST(EditorGuides, GuidesFollowTheSwitchesAndFlushOnce)
{
    CarGuides data;
    data.ColliderSize = {1.0f, 0.5f, 2.0f};
    data.ColliderOffset = {0.0f, 0.5f, 0.0f};
    data.Front = {-1.2f, 0.3f, 1.4f, 0.3f, 0.2f};
    data.Rear = {1.2f, 0.3f, 1.4f, 0.3f, 0.2f};
    const BoundingBox body{{-0.8f, 0.0f, -2.0f}, {0.8f, 0.95f, 2.0f}};
    struct Case {
        bool Collider;
        bool Guides;
        int Lines;
    };
    // Per axle: one across, two circles of 72 and two boxes of 12; mounts 4 each; ruler 1 + 11 ticks
    // (0 to 1.0 under the top 1.05) + 2 marks.
    const int axle = 1 + 2 * 72 + 2 * 12;
    // An axle comes to 1 + 144 + 24 = 169 lines, so the guides alone give 338 + 8 + 1 + 11 + 2 =
    // 360. The collider alone is one box of 12.
    const Case cases[] = {{false, false, 0}, {true, false, 12}, {false, true, 2 * axle + 8 + 1 + 11 + 2}};
    for (const Case& c : cases) {
        Recorder recorder;
        EditorGuides guides(recorder.Sink());
        guides.Draw(Matrix::Identity, Matrix::Identity, data, body, c.Collider, c.Guides, true);
        const int lines = static_cast<int>(recorder.vertices.size() / 2);
        EXPECT_EQ(lines, c.Lines) << c.Collider << c.Guides;
        // At most one rather than exactly one, because with both switches off the empty flush
        // never reaches the sink.
        EXPECT_LE(recorder.flushes.size(), 1u);
        EXPECT_EQ(guides.Count(), 0);
    }
}

} // namespace
} // namespace kitmoor

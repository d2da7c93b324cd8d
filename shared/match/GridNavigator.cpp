/*
 * Turns the world's obstacles into a flat array of walkable flags and answers movement queries
 * from it. The constructor first picks the obstacles that matter, then runs the continuous test
 * PointWalkable on each cell centre. Queries that start from a position go through NearestCell to
 * the grid, while sight lines and random points use the continuous test directly. FindPath joins
 * both: it searches over cells, then shortens the result with Sight.
 */
#include "shared/match/GridNavigator.h"

#include "support/Culture.h"
#include "support/Errors.h"
#include "support/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace kitmoor {

namespace {

// One step to a neighbouring cell, with its cost counted in cell widths.
struct Move {
    double Cost;
    int Column;
    int Row;
};

// The square root of 2, the length of a step across a cell's corner.
constexpr double Diagonal = 1.4142135623730951;

// Tried in this order; ties between equal scores depend on it.
constexpr Move Moves[] = {
    {1.0, 1, 0},       {1.0, -1, 0},       {1.0, 0, 1},        {1.0, 0, -1},
    {Diagonal, 1, 1},  {Diagonal, 1, -1},  {Diagonal, -1, 1},  {Diagonal, -1, -1},
};

// Counted in cells, so with a cell size of 1.7 the search reaches about 20 units out.
constexpr int RingLimit = 12;
constexpr int RandomAttempts = 48;

bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

std::string Text(double value) { return Numbers::RoundTrip(value, Culture::Current()); }

// At least three cells along an axis; the caller checks that the count fits.
double CellCount(double extent, double cellSize)
{
    // Rounded up so the cells cover the whole extent: 60 / 1.7 is 35.3 and gives 36, the last cell
    // reaching past the edge.
    const double count = std::ceil(extent / cellSize);
    return count >= 3.0 ? count : 3.0;
}

// A floor of a coordinate clamped to a grid axis; NaN lands on the first cell.
int ClampedCell(double value, int count)
{
    const double cell = std::floor(value);
    // Written as a negation so NaN takes this branch too; both clamps come before the cast, which
    // is undefined for values an int cannot hold.
    if (!(cell > 0.0)) return 0;
    if (cell >= count - 1) return count - 1;
    return static_cast<int>(cell);
}

} // namespace

bool GridNavigator::Point2::operator==(const Point2& other) const
{
    return SameDouble(X, other.X) && SameDouble(Z, other.Z);
}

std::string GridNavigator::Point2::ToString() const
{
    return "Point2 { X = " + Text(X) + ", Z = " + Text(Z) + ", Vector = " + Vector().ToString() + " }";
}

bool GridNavigator::Node::operator==(const Node& other) const
{
    return Index == other.Index && SameDouble(Cost, other.Cost) && SameDouble(Score, other.Score);
}

std::string GridNavigator::Node::ToString() const
{
    return "Node { Index = " + std::to_string(Index) + ", Cost = " + Text(Cost) + ", Score = " + Text(Score) + " }";
}

void GridNavigator::Heap::Push(Node node)
{
    items_.push_back(node);
    std::size_t k = items_.size() - 1;
    while (k > 0) {
        const std::size_t parent = (k - 1) / 2;
        // A new item climbs while its parent scores higher; an equal parent stops it.
        if (!(items_[parent].Score > items_[k].Score)) break;
        std::swap(items_[parent], items_[k]);
        k = parent;
    }
}

GridNavigator::Node GridNavigator::Heap::Pop()
{
    const Node root = items_.front();
    const Node last = items_.back();
    items_.pop_back();
    // The item just removed was the root itself, so there is nothing to put back in order.
    if (items_.empty()) return root;
    // The last item fills the gap at the top, then sinks by swapping with its smaller child until
    // neither child scores less.
    items_.front() = last;
    std::size_t k = 0;
    const std::size_t count = items_.size();
    while (true) {
        const std::size_t left = 2 * k + 1;
        if (left >= count) break;
        const std::size_t right = left + 1;
        const std::size_t child = right < count && items_[right].Score < items_[left].Score ? right : left;
        if (!(items_[child].Score < items_[k].Score)) break;
        std::swap(items_[child], items_[k]);
        k = child;
    }
    return root;
}

GridNavigator::GridNavigator(const PhysicsWorld& world, double cellSize, double clearance)
    : width_(world.Width), depth_(world.Depth), cellSize_(cellSize), clearance_(clearance)
{
    const double columns = CellCount(width_, cellSize_);
    const double rows = CellCount(depth_, cellSize_);
    // The product is checked as a double, before the narrowing below, because the counts and every
    // cell index must fit an int.
    if (!(columns * rows <= static_cast<double>(std::numeric_limits<int>::max()))) {
        throw InvalidArgumentError("Navigation grid too large for the world's extents and cell size.");
    }
    columns_ = static_cast<int>(columns);
    rows_ = static_cast<int>(rows);

    // Single-precision limits, so a bottom of exactly 0.9 or a top of exactly 0.04 stays out.
    for (const PhysicsObstacle& obstacle : world.Obstacles) {
        if (obstacle.Bounds.Min.Y < 0.9f && obstacle.Bounds.Max.Y > 0.04f) blocking_.push_back(obstacle);
    }

    walkable_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            const Point2 centre = ExactPoint(column, row);
            // PointWalkable reads blocking_ and clearance_, so the obstacles have to be collected
            // before this loop.
            walkable_[static_cast<std::size_t>(IndexOf(column, row))] = PointWalkable(centre.X, centre.Z, 0.0) ? 1 : 0;
        }
    }
}

bool GridNavigator::PointWalkable(double x, double z, double margin) const
{
    // With a clearance of 0.78, a margin of 0.35 tests a radius of 1.13 and a margin of -0.08 one
    // of 0.70.
    const double r = clearance_ + margin;
    // The negated range test also turns away a NaN coordinate, which fails both comparisons.
    if (!(-width_ / 2.0 + r < x && x < width_ / 2.0 - r)) return false;
    if (!(-depth_ / 2.0 + r < z && z < depth_ / 2.0 - r)) return false;
    for (const PhysicsObstacle& obstacle : blocking_) {
        if (obstacle.IsCircle) {
            const double reach = static_cast<double>(obstacle.Radius) + r;
            const double dx = x - obstacle.X;
            const double dz = z - obstacle.Z;
            // Squares are compared to avoid a root; a car that exactly touches the circle still
            // fits.
            if (reach * reach > dx * dx + dz * dz) return false;
        } else {
            const BoundingBox& b = obstacle.Bounds;
            // The box grows by r on each side and keeps square corners, so it is stricter there
            // than a round car needs: with r = 0.78, a point 0.7 out on both axes is blocked
            // although the corner is 0.99 away.
            if (b.Min.X - r < x && x < b.Max.X + r && b.Min.Z - r < z && z < b.Max.Z + r) return false;
        }
    }
    return true;
}

bool GridNavigator::Cell(int column, int row) const
{
    // Callers rely on this test to pass neighbour offsets that may fall off the grid.
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return false;
    return walkable_[static_cast<std::size_t>(IndexOf(column, row))] != 0;
}

Vector3 GridNavigator::Point(int column, int row) const { return ExactPoint(column, row).Vector(); }

GridNavigator::Point2 GridNavigator::ExactPoint(int column, int row) const
{
    // The half puts the point in the middle of the cell: for a width of 60 and cells of 1.7,
    // column 0 lies at -30 + 0.85 = -29.15.
    return {-width_ / 2.0 + (column + 0.5) * cellSize_, -depth_ / 2.0 + (row + 0.5) * cellSize_};
}

std::optional<GridNavigator::CellPosition> GridNavigator::NearestCell(Vector3 point) const
{
    // A point outside the grid is clamped, so its search starts from a cell on the border.
    const int column = ClampedCell((point.X + width_ / 2.0) / cellSize_, columns_);
    const int row = ClampedCell((point.Z + depth_ / 2.0) / cellSize_, rows_);
    if (Cell(column, row)) return CellPosition{column, row};

    for (int d = 1; d <= RingLimit; ++d) {
        std::optional<CellPosition> best;
        double bestDistance = 0.0;
        for (int dr = -d; dr <= d; ++dr) {
            for (int dc = -d; dc <= d; ++dc) {
                // Skips the inside of the square, which smaller rings have covered: d = 2 looks at
                // 16 cells of 25.
                if (std::abs(dc) != d && std::abs(dr) != d) continue;
                if (!Cell(column + dc, row + dr)) continue;
                const Point2 centre = ExactPoint(column + dc, row + dr);
                const double dx = centre.X - point.X;
                // The height adds the same term for every candidate, so it favours none of them.
                const double dy = 0.0 - point.Y;
                const double dz = centre.Z - point.Z;
                const double distance = dx * dx + dy * dy + dz * dz;
                // Equal distances keep the first in visiting order.
                if (!best || distance < bestDistance) {
                    best = CellPosition{column + dc, row + dr};
                    bestDistance = distance;
                }
            }
        }
        // The first ring with a free cell decides, and distances are compared only within that
        // ring.
        if (best) return best;
    }
    return std::nullopt;
}

std::optional<Vector3> GridNavigator::NearestPoint(Vector3 point) const
{
    if (PointWalkable(point.X, point.Z, 0.0)) return Vector3(point.X, 0.0f, point.Z);
    const std::optional<CellPosition> cell = NearestCell(point);
    if (!cell) return std::nullopt;
    return Point(cell->Column, cell->Row);
}

bool GridNavigator::LineOfSight(Vector3 a, Vector3 b) const { return Sight(a.X, a.Z, b.X, b.Z); }

bool GridNavigator::Sight(double x0, double z0, double x1, double z1) const
{
    const double dx = x1 - x0;
    const double dz = z1 - z0;
    const double length = std::sqrt(dx * dx + dz * dz);
    // For cells of 1.7 the samples are at most 0.714 apart, so a segment of 10 units takes 15.
    double steps = std::ceil(length / (cellSize_ * 0.42));
    // A zero length would divide by zero below; one step samples just the end point.
    if (!(steps >= 1.0)) steps = 1.0;
    // Counted in 64 bits: a segment this long leaves the world long before the count matters.
    const std::int64_t n = steps < 9.0e18 ? static_cast<std::int64_t>(steps) : std::numeric_limits<std::int64_t>::max();
    for (std::int64_t i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        // The slightly smaller radius keeps a line from failing where it merely grazes the
        // clearance that cell centres were tested with.
        if (!PointWalkable(x0 + t * dx, z0 + t * dz, -0.08)) return false;
    }
    return true;
}

std::optional<Vector3> GridNavigator::RandomPoint(const std::function<double()>& random) const
{
    for (int attempt = 0; attempt < RandomAttempts; ++attempt) {
        // x is drawn before z, so the same number sequence gives the same points. A width of 60
        // yields x from -28 up to 28.
        const double x = -width_ / 2.0 + 2.0 + (width_ - 4.0) * random();
        const double z = -depth_ / 2.0 + 2.0 + (depth_ - 4.0) * random();
        if (PointWalkable(x, z, 0.35)) return Point2{x, z}.Vector();
    }
    return std::nullopt;
}

std::vector<Vector3> GridNavigator::FindPath(Vector3 from, Vector3 to, std::int64_t* pops) const
{
    // Set at once so that the early returns below report 0.
    if (pops) *pops = 0;
    const std::optional<CellPosition> start = NearestCell(from);
    const std::optional<CellPosition> goal = NearestCell(to);
    if (!start || !goal) return {};
    if (*start == *goal) {
        const std::optional<Vector3> end = NearestPoint(to);
        return {end ? *end : Point(goal->Column, goal->Row)};
    }

    const std::size_t count = walkable_.size();
    std::vector<double> best(count, std::numeric_limits<double>::infinity());
    // -1 marks a cell the search has not reached; the start keeps it as well.
    std::vector<int> parent(count, -1);
    std::vector<unsigned char> closed(count, 0);
    const int startIndex = IndexOf(start->Column, start->Row);
    const int goalIndex = IndexOf(goal->Column, goal->Row);
    best[static_cast<std::size_t>(startIndex)] = 0.0;
    Heap heap;
    heap.Push({startIndex, 0.0, 0.0});

    // A cell can be pushed again each time a cheaper way to it turns up, so pops may outnumber
    // cells; this bounds the work.
    const std::int64_t popLimit = 3 * static_cast<std::int64_t>(count);
    std::int64_t popped = 0;
    while (heap.Count() > 0 && popped < popLimit) {
        const Node node = heap.Pop();
        ++popped;
        const auto at = static_cast<std::size_t>(node.Index);
        // Cheaper entries do not replace old ones in the heap, so outdated ones are dropped here.
        // Exact comparison works because best and the node were given the same double.
        if (closed[at] || node.Cost != best[at]) continue;
        // The search stops when the goal is popped, not when it is first seen, since a cheaper way
        // could still turn up until then.
        if (node.Index == goalIndex) break;
        closed[at] = 1;
        const int column = node.Index % columns_;
        const int row = node.Index / columns_;
        for (const Move& move : Moves) {
            const int nextColumn = column + move.Column;
            const int nextRow = row + move.Row;
            if (!Cell(nextColumn, nextRow)) continue;
            // No corner cutting: a diagonal needs both cells it passes between.
            if (move.Column != 0 && move.Row != 0 && (!Cell(nextColumn, row) || !Cell(column, nextRow))) continue;
            const auto next = static_cast<std::size_t>(IndexOf(nextColumn, nextRow));
            if (closed[next]) continue;
            const double cost = node.Cost + move.Cost;
            if (!(cost < best[next])) continue;
            best[next] = cost;
            parent[next] = node.Index;
            const double dc = std::abs(nextColumn - goal->Column);
            const double dr = std::abs(nextRow - goal->Row);
            // The cost on an empty grid: 5 columns and 2 rows away take 2 diagonal and 3 straight
            // steps, 5 + 0.414 * 2 = 5.83. Obstacles can only lengthen that, so the estimate does
            // not exceed the real cost.
            const double h = std::max(dc, dr) + 0.41421356237309515 * std::min(dc, dr);
            heap.Push({static_cast<int>(next), cost, cost + h});
        }
    }
    if (pops) *pops = popped;
    // Start and goal differ here, so a missing parent means the goal was never reached. If the pop
    // limit ended the search after reaching it, the path found so far is still used.
    if (parent[static_cast<std::size_t>(goalIndex)] < 0) return {};

    std::vector<Point2> points;
    // Walks the parents back from the goal and leaves out the start cell, hence the reversal
    // afterwards.
    for (int at = goalIndex; at != startIndex; at = parent[static_cast<std::size_t>(at)]) {
        points.push_back(ExactPoint(at % columns_, at / columns_));
    }
    std::reverse(points.begin(), points.end());

    const Point2 end = PointWalkable(to.X, to.Z, 0.0) ? Point2{to.X, to.Z} : ExactPoint(goal->Column, goal->Row);
    // The exact target replaces the last centre only when it can be reached in a straight line
    // from there; otherwise the path ends at the centre.
    if (Sight(points.back().X, points.back().Z, end.X, end.Z)) points.back() = end;

    std::vector<Vector3> path;
    if (points.size() < 2) {
        for (const Point2& point : points) path.push_back(point.Vector());
        return path;
    }
    // Smoothing starts at the caller's real position, not at the centre of the start cell.
    Point2 cursor{from.X, from.Z};
    std::size_t i = 0;
    while (i < points.size()) {
        // Tries the farthest waypoint first and jumps to it when visible: from point 0, a clear
        // line to point 3 drops 0 to 2. If none is visible, i stays and the next waypoint is taken
        // without a check, so the loop always advances.
        for (std::size_t j = points.size() - 1; j > i; --j) {
            if (Sight(cursor.X, cursor.Z, points[j].X, points[j].Z)) {
                i = j;
                break;
            }
        }
        path.push_back(points[i].Vector());
        cursor = points[i];
        ++i;
    }
    return path;
}

} // namespace kitmoor

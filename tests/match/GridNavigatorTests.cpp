/*
 * Checks how GridNavigator lays cells over a PhysicsWorld, decides which cells and points are
 * free, and finds ways between them. Tests draw a world as text through Maze or take a plain
 * rectangle from Open, build a navigator with a cell size and a clearance, and compare its answers
 * with values worked out by hand. In mazes, At turns a text column and row into the X and Z of a
 * cell centre, so walls and query points share one layout. The later tests cover smoothing,
 * sampled sight lines, random points, the heap and the printed records.
 */
#include "MatchFixtures.h"

#include "shared/match/GridNavigator.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using Cell = GridNavigator::CellPosition;
using testing::Box;
using testing::Cylinder;
using testing::Maze;

constexpr double ArenaCell = 1.7;
constexpr double ArenaClearance = 0.78;
// Maze worlds: unit cells, and a clearance that lets a wall block only its own cell.
constexpr double MazeClearance = 0.3;

GridNavigator MazeNavigator(const std::vector<std::string>& rows)
{
    return GridNavigator(Maze(rows), 1.0, MazeClearance);
}

// The centre of a maze cell.
Vector3 At(const std::vector<std::string>& rows, int column, int row)
{
    const float width = static_cast<float>(rows.front().size());
    const float depth = static_cast<float>(rows.size());
    // The world is centred on zero, and this must mirror the way Maze places its walls. In a maze
    // 9 wide and 5 deep, column 8 and row 4 give X = -4.5 + 8 + 0.5 = 4 and Z = -2.5 + 4 + 0.5 =
    // 2.
    return {-width / 2.0f + static_cast<float>(column) + 0.5f, 0.0f, -depth / 2.0f + static_cast<float>(row) + 0.5f};
}

PhysicsWorld Open(float width, float depth, std::vector<PhysicsObstacle> obstacles = {})
{
    return PhysicsWorld(width, depth, 0.0f, std::move(obstacles), {}, {});
}

TEST(GridNavigator, GridSizeIsACeilingOfAtLeastThree)
{
    struct Row {
        float Width;
        float Depth;
        double CellSize;
        int Columns;
        int Rows;
    };
    // 60 / 1.7 is 35.3, so 36 rows. 10.2f is stored slightly below 10.2, which keeps its quotient
    // just under 6 and the ceiling at 6, while 10.3f passes 6 and gives 7. Zero and negative sizes
    // fall back to three, and 9 / 1.0 divides exactly, so no extra column appears.
    const Row rows[] = {{4, 4, 1.7, 3, 3},        {2, 60, 1.7, 3, 36},    {50, 50, 1.7, 30, 30}, {0, 0, 1.7, 3, 3},
                        {10.2f, 10.3f, 1.7, 6, 7}, {-8, 5.2f, 1.7, 3, 4}, {9, 5, 1.0, 9, 5}};
    for (const Row& row : rows) {
        const GridNavigator grid(Open(row.Width, row.Depth), row.CellSize, ArenaClearance);
        EXPECT_EQ(grid.Columns(), row.Columns) << row.Width << " x " << row.Depth;
        EXPECT_EQ(grid.Rows(), row.Rows) << row.Width << " x " << row.Depth;
    }
}

TEST(GridNavigator, CellsNearOrPastTheEdgeAreBlocked)
{
    // 4 x 4 at 1.7: centres at -1.15, 0.55 and 2.25; a car needs 0.78 from the edge at ±2.
    const GridNavigator grid(Open(4, 4), ArenaCell, ArenaClearance);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(grid.Cell(column, row), column < 2 && row < 2) << column << "," << row;
        }
    }
    // A blocked cell still has a centre: column 2 lies at 2.25, outside the world's edge at 2, and
    // is reported without clamping.
    EXPECT_EQ(grid.ExactPoint(2, 0), (GridNavigator::Point2{-2.0 + 2.5 * 1.7, -2.0 + 0.5 * 1.7}));
    EXPECT_EQ(grid.Point(1, 1), Vector3(static_cast<float>(-2.0 + 1.5 * 1.7), 0.0f, static_cast<float>(-2.0 + 1.5 * 1.7)));
    // Indices just outside the grid on each side must read as blocked rather than reach past the
    // stored cells.
    for (const Cell outside : {Cell{-1, 0}, Cell{0, -1}, Cell{3, 0}, Cell{0, 3}}) {
        EXPECT_FALSE(grid.Cell(outside.Column, outside.Row));
    }
    // Narrower than three cells still gives three columns, the first one free.
    const GridNavigator narrow(Open(2, 20), ArenaCell, ArenaClearance);
    EXPECT_EQ(narrow.Columns(), 3);
    // The first centre is -1 + 0.85 = -0.15, and adding 0.78 gives 0.93, inside the edge at 1. The
    // second centre, 1.55, is already outside.
    EXPECT_TRUE(narrow.Cell(0, 5));
    EXPECT_FALSE(narrow.Cell(1, 5));
}

TEST(GridNavigator, OnlyObstaclesInTheDrivingLayerBlock)
{
    struct Row {
        float Bottom;
        float Top;
        bool Blocks;
    };
    // The rows bracket both limits of the layer: a bottom at 0.89 blocks but one at 0.9 does not,
    // and a top at 0.05 blocks but one at 0.04 does not. Boxes and cylinders must agree on them.
    const Row rows[] = {{0.0f, 1.5f, true},  {0.9f, 2.0f, false}, {0.89f, 2.0f, true},
                        {-1.0f, 0.04f, false}, {-1.0f, 0.05f, true}, {-1.0f, 0.9f, true}};
    for (const Row& row : rows) {
        for (const bool circle : {false, true}) {
            const PhysicsObstacle obstacle =
                circle ? Cylinder(0, 0, 1, row.Bottom, row.Top) : Box(-1, -1, 1, 1, row.Bottom, row.Top);
            const GridNavigator grid(Open(20, 20, {obstacle}), ArenaCell, ArenaClearance);
            EXPECT_EQ(grid.PointWalkable(0, 0, 0), !row.Blocks) << row.Bottom << ".." << row.Top << " " << circle;
            EXPECT_EQ(grid.BlockingObstacles().size(), row.Blocks ? 1u : 0u);
        }
    }
}

TEST(GridNavigator, PointWalkableUsesStrictBoundsAndTheMargin)
{
    const GridNavigator grid(Open(20, 20, {Box(-1, -1, 1, 1), Cylinder(6, 0, 1)}), 1.0, 0.5);
    struct Row {
        double X;
        double Z;
        double Margin;
        bool Walkable;
    };
    // The margin is added to the clearance of 0.5. Standing exactly at the limit of an obstacle is
    // allowed (1 + 0.5 = 1.5 for the box, 6 + 1 + 0.5 = 7.5 for the cylinder), but exactly at the
    // limit of the edge, 10 - 0.5 = 9.5, is refused. A margin of -0.3 leaves 0.2, so 1.15 is still
    // too close to the box, and a margin of 0.2 moves the edge limit to 9.3, which shuts out 9.4.
    const Row rows[] = {
        {1.5, 0, 0, true},      {1.49, 0, 0, false},  {0, -1.5, 0, true},   {1.2, 0, -0.5, true},
        {1.15, 0, -0.3, false}, {7.5, 0, 0, true},     {7.49, 0, 0, false},  {6, 1.4, 0, false},
        {6, 1.6, 0, true},      {9.4, 5, 0, true},     {9.4, 5, 0.2, false}, {9.5, 0, 0, false},
        {-9.51, 0, 0, false},   {0, 9.49, 0, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(grid.PointWalkable(row.X, row.Z, row.Margin), row.Walkable)
            << row.X << "," << row.Z << " margin " << row.Margin;
    }
}

TEST(GridNavigator, RingSearchTakesTheNearestInVisitingOrder)
{
    struct Row {
        const char* Name;
        std::vector<Cell> Free; // offsets from the blocked middle cell (3, 3) on ring 1
        bool OpenRingTwo;
        Cell Expected;          // offset
    };
    // Distance decides first, and only equal distances fall back to visiting order, by row and
    // then by column. In the fourth row the corner (-1, -1) is visited first but lies 1.41 away,
    // so (1, 0) at distance 1 wins.
    const Row rows[] = {
        {"smaller row offset first", {{1, 0}, {0, 1}}, false, {1, 0}},
        {"then smaller column offset", {{1, 0}, {-1, 0}}, false, {-1, 0}},
        {"upper before left", {{-1, 0}, {0, -1}}, false, {0, -1}},
        {"a nearer cell beats an earlier corner", {{-1, -1}, {1, 0}}, false, {1, 0}},
        {"a corner alone", {{1, 1}}, false, {1, 1}},
        {"ring two when ring one is closed", {}, true, {0, -2}},
    };
    for (const Row& row : rows) {
        // The background decides whether ring two is open. The loops below then close the middle
        // cell and all of ring one in both cases, so that only the cells listed in Free open it
        // again.
        std::vector<std::string> maze(7, std::string(7, row.OpenRingTwo ? '.' : '#'));
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) maze[3 + dr][3 + dc] = '#';
        }
        for (const Cell& free : row.Free) maze[3 + free.Row][3 + free.Column] = '.';
        const GridNavigator grid = MazeNavigator(maze);
        const std::optional<Cell> nearest = grid.NearestCell(At(maze, 3, 3));
        ASSERT_TRUE(nearest) << row.Name;
        EXPECT_EQ(*nearest, (Cell{3 + row.Expected.Column, 3 + row.Expected.Row})) << row.Name;
    }
}

TEST(GridNavigator, RingSearchStopsAfterTwelveRings)
{
    // Unit cells of a 40 x 40 world: the middle cell is (20, 20) and ring 12 reaches centres at ±12.5.
    const GridNavigator reached(Open(40, 40, {Box(-12, -12, 12, 12)}), 1.0, MazeClearance);
    const std::optional<Cell> found = reached.NearestCell(Vector3(0.1f, 0, 0.1f));
    ASSERT_TRUE(found);
    EXPECT_EQ(std::max(std::abs(found->Column - 20), std::abs(found->Row - 20)), 12);

    // Blocked ground now reaches 14.3, beyond ring 12. The search must report nothing even though
    // free cells exist further out, and FindPath must return empty because its start cannot be
    // moved to a free cell, although its goal stands in the open.
    const GridNavigator walled(Open(40, 40, {Box(-14, -14, 14, 14)}), 1.0, MazeClearance);
    EXPECT_FALSE(walled.NearestCell(Vector3(0.1f, 0, 0.1f)));
    EXPECT_FALSE(walled.NearestPoint(Vector3(0.1f, 0, 0.1f)));
    EXPECT_TRUE(walled.FindPath(Vector3(0.1f, 0, 0.1f), Vector3(18, 0, 18)).empty());
}

TEST(GridNavigator, FarPointsClampToTheBorder)
{
    const std::vector<std::string> maze(7, ".......");
    const GridNavigator grid = MazeNavigator(maze);
    EXPECT_EQ(grid.NearestCell(Vector3(1000, 0, -1000)), (Cell{6, 0}));
    // Values this large do not fit an int, and converting them directly would be undefined
    // behaviour, so the clamp has to come before the conversion. NaN must also end at a valid
    // index, here cell (0, 0).
    EXPECT_EQ(grid.NearestCell(Vector3(-1e30f, 5, 1e30f)), (Cell{0, 6}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(grid.NearestCell(Vector3(nan, 0, nan)), (Cell{0, 0}));
    EXPECT_EQ(grid.NearestPoint(Vector3(1000, 0, 0)), grid.Point(6, 3));
    // A walkable point is kept as it is instead of snapping to its cell's centre; only its height
    // becomes 0.
    EXPECT_EQ(grid.NearestPoint(Vector3(1.25f, 4, -0.5f)), Vector3(1.25f, 0, -0.5f));
}

// Corridors one cell wide, so the smoothed path keeps every corner and its length is the grid's.
const std::vector<std::string> TwoRoutes = {
    "S....#...",
    "####.#.#.",
    "####...#.",
    "####.###.",
    "####....G",
};

std::vector<std::string> WithWalls(std::vector<std::string> rows, std::vector<Cell> walls)
{
    // Both lists are taken by value, so the shared TwoRoutes stays unchanged for the next row or
    // test. The S and G in it are only labels, as Maze builds walls from '#' alone.
    for (const Cell& wall : walls) rows[wall.Row][wall.Column] = '#';
    return rows;
}

TEST(GridNavigator, FindPathTakesTheShortestRouteThroughAMaze)
{
    struct Row {
        const char* Name;
        std::vector<Cell> ExtraWalls;
        std::vector<Cell> Corners; // waypoints before the goal
    };
    // Column 4 leads straight down to the bottom row. A wall at (4, 3) shuts it, and the only way
    // left turns at (4, 2), climbs column 6 to the top row and comes down column 8.
    const Row rows[] = {
        {"down the middle", {}, {{4, 0}, {4, 4}}},
        {"round the top when the middle is shut", {{4, 3}}, {{4, 0}, {4, 2}, {6, 2}, {6, 0}, {8, 0}}},
    };
    for (const Row& row : rows) {
        const std::vector<std::string> maze = WithWalls(TwoRoutes, row.ExtraWalls);
        const GridNavigator grid = MazeNavigator(maze);
        const Vector3 from = At(maze, 0, 0);
        const Vector3 to = At(maze, 8, 4);
        std::vector<Vector3> expected;
        for (const Cell& corner : row.Corners) expected.push_back(At(maze, corner.Column, corner.Row));
        // The starting point is not part of a path, and the goal is its last waypoint. Here the
        // goal is a cell centre, so the exact comparison holds.
        expected.push_back(to);
        EXPECT_EQ(grid.FindPath(from, to), expected) << row.Name;
    }
}

TEST(GridNavigator, UnreachableGoalGivesUpWithinThePopLimit)
{
    // The two extra walls shut both entrances to the bottom row, so the goal's cell is free but
    // cut off.
    const std::vector<std::string> maze = WithWalls(TwoRoutes, {{4, 3}, {8, 3}});
    const GridNavigator grid = MazeNavigator(maze);
    // Starting at -1 shows that FindPath wrote the count even though it found no path.
    std::int64_t pops = -1;
    EXPECT_TRUE(grid.FindPath(At(maze, 0, 0), At(maze, 8, 4), &pops).empty());
    EXPECT_GT(pops, 0);
    EXPECT_LE(pops, 3 * grid.Columns() * grid.Rows());

    // A goal boxed in on an open arena: the whole arena is searched, and still within the limit.
    const GridNavigator arena(Open(120, 120, {Box(30, 30, 31, 50), Box(49, 30, 50, 50), Box(30, 30, 50, 31),
                                              Box(30, 49, 50, 50)}),
                              ArenaCell, ArenaClearance);
    EXPECT_TRUE(arena.FindPath(Vector3(-50, 0, -50), Vector3(40, 0, 40), &pops).empty());
    // The arena has 71 x 71 = 5041 cells, so more than 2520 pops show that the search really
    // spread out, and 15123 is the ceiling. The pen's walls are 1 thick and grow by 0.78 on each
    // side to 2.56, more than one cell, so no gap opens between cell centres.
    EXPECT_GT(pops, arena.Columns() * arena.Rows() / 2);
    EXPECT_LE(pops, 3 * arena.Columns() * arena.Rows());
}

// From the left end of `Row` to its right end: over the top corridor, whose cost is its cell count, or
// down the valley of diagonal steps. Each maze switches routes at the diagonal cost its name gives, so
// the pair tells the square root of two from 1.4 or 1.5; both legs of the valley are straight, so the
// smoothed path keeps the grid's octile length.
struct Valley {
    const char* Name;
    std::vector<std::string> Rows;
    int Row;
    bool TakesTheValley;
    double GridLength; // of the route taken, in cells
    std::int64_t Pops;
};

// In the first maze the valley is 7 diagonals down, 2 straight steps and 7 diagonals up, 14 x
// 1.4142 + 2 = 21.80, against 3 + 16 + 3 = 22 over the top. In the second it costs 10 x 1.4142 + 2
// = 16.14, against 2 + 12 + 2 = 16, so the top wins narrowly.
const Valley Valleys[] = {
    {"valley wins below 1.4286",
     {
         ".................",
         ".###############.",
         ".###############.",
         "..#############..",
         "...###########...",
         "#...#########...#",
         "##...#######...##",
         "###...#####...###",
         "####...###...####",
         "#####...#...#####",
         "######.....######",
         "#######...#######",
         "#######...#######",
     },
     3, true, 14 * std::numbers::sqrt2 + 2, 48},
    {"top wins above 1.3858",
     {
         ".............",
         ".###########.",
         "..#########..",
         "...#######...",
         "#...#####...#",
         "##...###...##",
         "###...#...###",
         "####.....####",
         "#####...#####",
         "#####...#####",
     },
     2, false, 16, 30},
};

double Length(Vector3 from, const std::vector<Vector3>& path)
{
    double length = 0.0;
    for (const Vector3& point : path) {
        // The path leaves out its start, so `from` supplies the first leg and then moves along as
        // the previous point. Height is ignored.
        length += std::hypot(static_cast<double>(point.X) - from.X, static_cast<double>(point.Z) - from.Z);
        from = point;
    }
    return length;
}

TEST(GridNavigator, ADiagonalStepCostsTheSquareRootOfTwo)
{
    for (const Valley& valley : Valleys) {
        SCOPED_TRACE(valley.Name);
        const GridNavigator grid = MazeNavigator(valley.Rows);
        const int last = static_cast<int>(valley.Rows.front().size()) - 1;
        const Vector3 from = At(valley.Rows, 0, valley.Row);
        const Vector3 to = At(valley.Rows, last, valley.Row);
        std::int64_t pops = -1;
        const std::vector<Vector3> path = grid.FindPath(from, to, &pops);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.back(), to);
        // Z grows with the row number, so only the valley has waypoints beyond the starting row.
        // The goal has the same Z as the start and does not count.
        const bool valleyTaken = std::any_of(path.begin(), path.end(), [&](Vector3 p) { return p.Z > from.Z; });
        EXPECT_EQ(valleyTaken, valley.TakesTheValley);
        EXPECT_NEAR(Length(from, path), valley.GridLength, 1e-4);
        // The exact count pins the search itself and not just its result: a change to the
        // estimate, to the order of equal scores or to the handling of repeated nodes can alter it
        // while the path stays the same.
        EXPECT_EQ(pops, valley.Pops);
    }
}

TEST(GridNavigator, NoCornerCutting)
{
    // The only way out of the corner is the diagonal between two walls, with open ground beyond it.
    const std::vector<std::string> closed = {".#...", "#....", ".....", "....."};
    // Both ends are free cells, so neither is moved elsewhere before the search. Searching both
    // ways checks the rule for leaving the corner and for entering it.
    EXPECT_TRUE(MazeNavigator(closed).FindPath(At(closed, 0, 0), At(closed, 4, 3)).empty());
    EXPECT_TRUE(MazeNavigator(closed).FindPath(At(closed, 4, 3), At(closed, 0, 0)).empty());

    // One side open: the path goes round that side, never through the gap.
    const std::vector<std::string> oneSide = {"..#", "#..", "..."};
    const std::vector<Vector3> path = MazeNavigator(oneSide).FindPath(At(oneSide, 0, 0), At(oneSide, 1, 1));
    // The waypoint at (1, 0) also has to survive smoothing, since the direct line to the goal
    // touches the corner of the wall at (0, 1).
    EXPECT_EQ(path, (std::vector<Vector3>{At(oneSide, 1, 0), At(oneSide, 1, 1)}));
}

TEST(GridNavigator, SameCellGivesOneWaypoint)
{
    const GridNavigator grid(Open(30, 30), ArenaCell, ArenaClearance);
    // Both points fall in column 8 and row 8, since 15.1, 14.8 and 15.2 divided by 1.7 all round
    // down to 8. The single waypoint is the goal itself at height 0, not the cell's centre.
    EXPECT_EQ(grid.FindPath(Vector3(0.1f, 2, 0.1f), Vector3(-0.2f, 5, 0.2f)),
              (std::vector<Vector3>{Vector3(-0.2f, 0, 0.2f)}));
}

TEST(GridNavigator, GoalInsideAnObstacleEndsAtAFreeCentre)
{
    const std::vector<std::string> maze = {".........", ".........", "......#..", ".........", "........."};
    const GridNavigator grid = MazeNavigator(maze);
    const Vector3 from = At(maze, 0, 2);

    // Inside the wall: its own cell is blocked, so the nearest free cell's centre.
    const Vector3 inWall = At(maze, 6, 2) + Vector3(0.3f, 0, 0.1f);
    const std::optional<Vector3> free = grid.NearestPoint(inWall);
    ASSERT_TRUE(free);
    std::vector<Vector3> path = grid.FindPath(from, inWall);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), *free);
    // Distance is measured from the point, not from the middle of its blocked cell. The point is
    // at (2.3, 0.1), so the centre at (3, 0) is 0.71 away, and the one at (2, 1) is 0.95 away.
    EXPECT_EQ(path.back(), At(maze, 7, 2));

    // Within the clearance of the wall but in a free cell: that cell's centre.
    const Vector3 nearWall = At(maze, 5, 2) + Vector3(0.3f, 0, 0);
    // The point's X is 1.3 and the wall begins at 1.5, which leaves 0.2 where 0.3 is needed.
    ASSERT_FALSE(grid.PointWalkable(nearWall.X, nearWall.Z, 0));
    path = grid.FindPath(from, nearWall);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), At(maze, 5, 2));
}

TEST(GridNavigator, StraightCorridorCollapses)
{
    const GridNavigator grid(Open(40, 8), ArenaCell, ArenaClearance);
    const std::vector<Vector3> path = grid.FindPath(Vector3(-15, 0.5f, 0.3f), Vector3(15, 0.5f, -0.2f));
    ASSERT_GE(path.size(), 1u);
    // Start and goal share a grid row but lie 18 columns apart, so without smoothing there would
    // be a waypoint for each cell crossed.
    EXPECT_LE(path.size(), 2u);
    EXPECT_EQ(path.back(), Vector3(15, 0, -0.2f));
}

TEST(GridNavigator, SightSamplesTheEndButNotTheStart)
{
    const GridNavigator grid(Open(20, 20, {Box(-1, -1, 1, 1)}), 1.0, 0.3);
    // Margin -0.08: blocked within 0.22 of the box.
    EXPECT_TRUE(grid.Sight(1.1, 0, 1.3, 0));
    EXPECT_FALSE(grid.Sight(1.3, 0, 1.1, 0));
    EXPECT_TRUE(grid.Sight(-5, 2, 5, 2));
    EXPECT_FALSE(grid.Sight(-5, 0, 5, 0));
    EXPECT_TRUE(grid.LineOfSight(Vector3(-5, 3, 1.3f), Vector3(5, -3, 1.3f)));
    // A thin post between samples 0.42 apart is missed: sampling, not sweeping.
    const GridNavigator post(Open(20, 20, {Cylinder(0.21f, 5, 0.01f)}), 1.0, 0.1);
    EXPECT_TRUE(post.Sight(0, 5, 0.42, 5));
    // The post blocks within 0.01 + 0.02 = 0.03 of its centre. A line ending on it is caught,
    // because the end is always a sample.
    EXPECT_FALSE(post.Sight(0, 5, 0.21, 5));
}

TEST(GridNavigator, RandomPointDrawsXThenZInsideTheEdge)
{
    const GridNavigator grid(Open(30, 20, {Cylinder(0, 0, 1)}), ArenaCell, ArenaClearance);
    // The first pair gives (0, 0), inside the cylinder, and is thrown away. The second gives X =
    // -13 + 26 x 0.25 = -6.5 and Z = -8 + 16 x 0.75 = 4, so four draws are used and a swap of X
    // and Z would show.
    std::vector<double> draws = {0.5, 0.5, 0.25, 0.75};
    std::size_t next = 0;
    const std::optional<Vector3> point = grid.RandomPoint([&] { return draws[next++]; });
    EXPECT_EQ(next, 4u);
    EXPECT_EQ(point, Vector3(static_cast<float>(-15.0 + 2.0 + 26.0 * 0.25), 0, static_cast<float>(-10.0 + 2.0 + 16.0 * 0.75)));

    EXPECT_EQ(grid.RandomPoint([] { return 0.0; }), Vector3(-13, 0, -8));
    const double top = 0.99999999;
    const std::optional<Vector3> high = grid.RandomPoint([&] { return top; });
    ASSERT_TRUE(high);
    // The exact result, 12.99999974, rounds to 13 as a float, so the check needs a small allowance
    // above the limit.
    EXPECT_LT(high->X, 13.0f + 1e-5f);
    EXPECT_LT(high->Z, 8.0f + 1e-5f);
}

TEST(GridNavigator, RandomPointGivesUpAfterFortyEightAttempts)
{
    const GridNavigator grid(Open(30, 30, {Box(-20, -20, 20, 20)}), ArenaCell, ArenaClearance);
    int draws = 0;
    EXPECT_FALSE(grid.RandomPoint([&] {
        ++draws;
        return 0.5;
    }));
    // Each of the 48 attempts draws two numbers, even when the point is refused.
    EXPECT_EQ(draws, 96);
}

TEST(GridNavigator, HeapOrdersByScoreAlone)
{
    GridNavigator::Heap heap;
    for (const double score : {5.0, 3.0, 8.0, 1.0, 4.0, 3.0}) heap.Push({static_cast<int>(score * 10), 0.0, score});
    std::vector<double> order;
    while (heap.Count() > 0) order.push_back(heap.Pop().Score);
    EXPECT_EQ(order, (std::vector<double>{1, 3, 3, 4, 5, 8}));

    // Equal scores: the last node moves to the root and stays there, so age is not kept.
    for (int index = 1; index <= 3; ++index) heap.Push({index, static_cast<double>(index), 1.0});
    // After 1 is popped, 3 takes the root, and 2 does not rise above it because its score is
    // equal, not lower. Path results depend on this order, so a stable heap would be a change of
    // behaviour.
    EXPECT_EQ(heap.Pop().Index, 1);
    EXPECT_EQ(heap.Pop().Index, 3);
    EXPECT_EQ(heap.Pop().Index, 2);
}

TEST(GridNavigator, RecordsCompareAndPrint)
{
    // The text forms print numbers in the current culture: pin the invariant one.
    const char* previous = std::getenv("LC_ALL");
    // The text is copied because a later setenv may overwrite the storage that getenv points to.
    // Afterwards `previous` is only tested for null, to tell an unset variable from an empty one.
    const std::string saved = previous ? previous : "";
    setenv("LC_ALL", "C", 1);
    const GridNavigator::Point2 point{1.5, -2};
    EXPECT_EQ(point.ToString(), "Point2 { X = 1.5, Z = -2, Vector = {X:1.5 Y:0 Z:-2} }");
    EXPECT_EQ((GridNavigator::Node{3, 1, 2.5}).ToString(), "Node { Index = 3, Cost = 1, Score = 2.5 }");
    if (previous) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Records treat NaN as equal to NaN, unlike the == operator on doubles, so a plain comparison
    // of the fields would fail here.
    EXPECT_EQ((GridNavigator::Point2{nan, 1}), (GridNavigator::Point2{nan, 1}));
    EXPECT_NE((GridNavigator::Point2{0, 1}), (GridNavigator::Point2{0, 2}));
    EXPECT_EQ((GridNavigator::Node{1, nan, 2}), (GridNavigator::Node{1, nan, 2}));
    EXPECT_NE((GridNavigator::Node{1, 1, 2}), (GridNavigator::Node{2, 1, 2}));
}

TEST(GridNavigator, RefusesAGridTooLargeToIndex)
{
    // 1e30 / 1.7 is far beyond the range of int, so the constructor has to refuse the size before
    // it converts it or allocates cells.
    EXPECT_THROW(GridNavigator(Open(1e30f, 10), ArenaCell, ArenaClearance), InvalidArgumentError);
    EXPECT_THROW(GridNavigator(Open(std::numeric_limits<float>::infinity(), 10), ArenaCell, ArenaClearance),
                 InvalidArgumentError);
}

} // namespace
} // namespace kitmoor

#pragma once

#include "core/PhysicsObstacle.h"
#include "core/PhysicsWorld.h"
#include "framework/math/Vector3.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

// Where a car can drive on one arena, as a fixed grid of walkable cells over the world's static
// obstacles, with nearest-cell queries, sampled sight lines, random free points and an eight-way A*
// search with smoothing. Immutable once built, so one navigator serves every bot of an arena.
// Coordinates are the ground plane (x across the width, z across the depth, centred on the origin);
// points handed out always have y = 0.
class GridNavigator {
public:
    // The grid of an arena's bots; the offline maps check their points on the same one.
    static constexpr double ArenaCellSize = 1.7;
    static constexpr double ArenaClearance = 0.78;

    struct Point2 {
        double X = 0.0;
        double Z = 0.0;

        Vector3 Vector() const { return {static_cast<float>(X), 0.0f, static_cast<float>(Z)}; }
        // Equal NaNs compare equal, as record equality does.
        bool operator==(const Point2& other) const;
        // "Point2 { X = 1, Z = 2, Vector = {X:1 Y:0 Z:2} }".
        std::string ToString() const;
    };

    struct Node {
        int Index = 0;
        double Cost = 0.0;
        double Score = 0.0;

        bool operator==(const Node& other) const;
        // "Node { Index = 3, Cost = 1, Score = 2.5 }".
        std::string ToString() const;
    };

    // A min-heap ordered by Score alone; equal scores keep no particular order.
    class Heap {
    public:
        void Push(Node node);
        // The least Score; the heap must not be empty.
        Node Pop();
        int Count() const { return static_cast<int>(items_.size()); }

    private:
        std::vector<Node> items_;
    };

    // A grid position.
    struct CellPosition {
        int Column = 0;
        int Row = 0;

        bool operator==(const CellPosition&) const = default;
    };

    // A grid whose cell count does not fit an int is an InvalidArgumentError.
    GridNavigator(const PhysicsWorld& world, double cellSize, double clearance);

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    double CellSize() const { return cellSize_; }
    double Clearance() const { return clearance_; }
    // The obstacles that reach the driving layer, in world order.
    const std::vector<PhysicsObstacle>& BlockingObstacles() const { return blocking_; }

    // Whether a car of radius clearance + margin centred at (x, z) fits; the margin may be negative.
    bool PointWalkable(double x, double z, double margin) const;
    // The stored flag; false outside the grid.
    bool Cell(int column, int row) const;
    // The cell centre.
    Vector3 Point(int column, int row) const;
    Point2 ExactPoint(int column, int row) const;
    // The walkable cell nearest to the point, searched out to 12 rings.
    std::optional<CellPosition> NearestCell(Vector3 point) const;
    // The point itself (y = 0) when it is walkable, else the centre of its nearest cell.
    std::optional<Vector3> NearestPoint(Vector3 point) const;
    bool LineOfSight(Vector3 a, Vector3 b) const;
    // Whether the straight segment is drivable, sampled every 0.42 cells; the start is not sampled.
    bool Sight(double x0, double z0, double x1, double z1) const;
    // A free point at least 2 units inside the edge, drawn with `random` (numbers in [0, 1)); nothing
    // after 48 misses.
    std::optional<Vector3> RandomPoint(const std::function<double()>& random) const;
    // Smoothed waypoints from near `from` to at or near `to`; empty when no path is known. `pops`, when
    // given, receives the number of nodes the search took off its heap.
    std::vector<Vector3> FindPath(Vector3 from, Vector3 to, std::int64_t* pops = nullptr) const;

private:
    int IndexOf(int column, int row) const { return row * columns_ + column; }

    double width_;
    double depth_;
    double cellSize_;
    double clearance_;
    int columns_;
    int rows_;
    std::vector<PhysicsObstacle> blocking_;
    std::vector<unsigned char> walkable_;
};

} // namespace kitmoor

/*
 * Plain value types for 2D geometry in points: Point, Size, EdgeInsets, Rect and a row-vector
 * AffineTransform. Rect measures itself through its standardised form, so a negative width or
 * height counts as extending left or up from the origin, while equality compares the stored fields
 * as they are. AffineTransform composes by concat, where the receiver acts first. Its scaled,
 * rotated and translated helpers prepend the new step instead. Transforming a Rect yields the
 * axis-aligned bounding box of its four transformed corners.
 */
#pragma once

// Points, sizes, rectangles, edge insets and affine transforms in points, shared by the
// UI model and the drawing code. Rectangles follow the original platform's rules: a
// rectangle with a negative size is standardised before it is measured or compared.

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace platform {

struct Point {
    double x { 0 };
    double y { 0 };
    bool operator==(const Point&) const = default;
};

struct Size {
    double width { 0 };
    double height { 0 };
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top { 0 };
    double left { 0 };
    double bottom { 0 };
    double right { 0 };
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) { }
    Rect(double x, double y, double width, double height) : origin { x, y }, size { width, height } { }

    // Moves the origin to the near corner and makes both sizes positive: Rect(10, 10, -4, 6)
    // becomes Rect(6, 10, 4, 6).
    Rect standardized() const
    {
        Rect r = *this;
        if (r.size.width < 0) {
            r.origin.x += r.size.width;
            r.size.width = -r.size.width;
        }
        if (r.size.height < 0) {
            r.origin.y += r.size.height;
            r.size.height = -r.size.height;
        }
        return r;
    }
    double minX() const { return standardized().origin.x; }
    double minY() const { return standardized().origin.y; }
    double maxX() const { return minX() + std::abs(size.width); }
    double maxY() const { return minY() + std::abs(size.height); }
    double midX() const { return minX() + std::abs(size.width) / 2; }
    double midY() const { return minY() + std::abs(size.height) / 2; }
    double width() const { return std::abs(size.width); }
    double height() const { return std::abs(size.height); }
    // Only a zero side counts as empty; a negative size is a real area.
    bool isEmpty() const { return size.width == 0 || size.height == 0; }

    // Half-open, as the original: the far edges are outside.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // Intersection returns a zero rect when there is no overlap, so rects that only share an edge
    // do not intersect.
    bool intersects(const Rect& other) const { return !intersection(other).isEmpty(); }
    Rect intersection(const Rect& other) const
    {
        double x1 = std::max(minX(), other.minX());
        double y1 = std::max(minY(), other.minY());
        double x2 = std::min(maxX(), other.maxX());
        double y2 = std::min(maxY(), other.maxY());
        // Touching or disjoint rects give the all-zero rect, not an empty rect placed at the
        // overlap.
        if (x2 <= x1 || y2 <= y1)
            return Rect();
        return Rect(x1, y1, x2 - x1, y2 - y1);
    }
    Rect united(const Rect& other) const
    {
        // An empty operand is ignored whatever its origin, so uniting with a default Rect does not
        // pull the result towards (0, 0).
        if (isEmpty())
            return other.standardized();
        if (other.isEmpty())
            return standardized();
        double x1 = std::min(minX(), other.minX());
        double y1 = std::min(minY(), other.minY());
        return Rect(x1, y1, std::max(maxX(), other.maxX()) - x1, std::max(maxY(), other.maxY()) - y1);
    }
    Rect insetBy(double dx, double dy) const
    {
        Rect r = standardized();
        // Positive amounts shrink the rect on both sides and negative ones grow it. An inset
        // larger than half the size leaves a negative size, which later standardising flips.
        return Rect(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
    }
    // Unlike the other operations this keeps the size as stored, sign included.
    Rect offsetBy(double dx, double dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }
    Rect integral() const
    {
        Rect r = standardized();
        // Floors the near edges and ceils the far ones, so the result covers every touched whole
        // point: (0.5, 1.2, 2, 2) becomes (0, 1, 3, 3).
        double x1 = std::floor(r.minX()), y1 = std::floor(r.minY());
        return Rect(x1, y1, std::ceil(r.maxX()) - x1, std::ceil(r.maxY()) - y1);
    }
    // Field-wise, so Rect(10, 10, -4, 6) and its standardised form (6, 10, 4, 6) compare unequal
    // although they cover the same area.
    bool operator==(const Rect& other) const { return origin == other.origin && size == other.size; }
};

// The smallest rectangle holding every point.
template<std::size_t N>
Rect boundingRect(const Point (&points)[N])
{
    // Seeds the extremes with the first point. N cannot be zero because a zero-length array type
    // is ill-formed.
    double x1 = points[0].x, x2 = points[0].x, y1 = points[0].y, y2 = points[0].y;
    for (const Point& q : points) {
        x1 = std::min(x1, q.x);
        x2 = std::max(x2, q.x);
        y1 = std::min(y1, q.y);
        y2 = std::max(y2, q.y);
    }
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

// [ a  b  0 ]
// [ c  d  0 ]   points are rows: x' = a*x + c*y + tx, y' = b*x + d*y + ty
// [ tx ty 1 ]
struct AffineTransform {
    double a { 1 }, b { 0 }, c { 0 }, d { 1 }, tx { 0 }, ty { 0 };

    static AffineTransform identity() { return {}; }
    static AffineTransform makeScale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    static AffineTransform makeTranslation(double dx, double dy) { return { 1, 0, 0, 1, dx, dy }; }
    static AffineTransform makeRotation(double radians)
    {
        double cs = std::cos(radians), sn = std::sin(radians);
        // Positive angles turn the x axis towards the y axis: a quarter turn maps (1, 0) to (0,
        // 1).
        return { cs, sn, -sn, cs, 0, 0 };
    }

    bool isIdentity() const { return *this == AffineTransform(); }
    // This transform followed by `then`.
    AffineTransform concat(const AffineTransform& then) const
    {
        // Row-vector product this × then. For example, makeScale(2, 2).concat(makeTranslation(5,
        // 0)) maps (1, 0) to (7, 0), scaling first.
        return { a * then.a + b * then.c, a * then.b + b * then.d, c * then.a + d * then.c, c * then.b + d * then.d,
            tx * then.a + ty * then.c + then.tx, tx * then.b + ty * then.d + then.ty };
    }
    // The original's CGAffineTransformScale/Rotate/Translate: the new step applies first.
    AffineTransform scaled(double sx, double sy) const { return makeScale(sx, sy).concat(*this); }
    // The receiver stays the outer step: makeTranslation(5, 0).rotated(π/2) maps (1, 0) to (5, 1),
    // rotating before translating.
    AffineTransform rotated(double radians) const { return makeRotation(radians).concat(*this); }
    AffineTransform translated(double dx, double dy) const { return makeTranslation(dx, dy).concat(*this); }
    AffineTransform inverted() const
    {
        // A singular transform has no inverse and is returned unchanged, so callers get a usable
        // value rather than infinities.
        double det = a * d - b * c;
        if (det == 0)
            return *this;
        return { d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det };
    }
    Point apply(Point p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    // Sizes are vectors, so translation is ignored, and a rotation or flip can make a component
    // negative.
    Size apply(Size s) const { return { a * s.width + c * s.height, b * s.width + d * s.height }; }
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const
    {
        Point corners[4] = { apply(Point { r.minX(), r.minY() }), apply(Point { r.maxX(), r.minY() }), apply(Point { r.minX(), r.maxY() }),
            apply(Point { r.maxX(), r.maxY() }) };
        // The bounding box of the four corners, so a 45 degree rotation of a 10 by 10 square gives
        // a box about 14.1 points wide.
        return boundingRect(corners);
    }
    bool operator==(const AffineTransform&) const = default;
};

}

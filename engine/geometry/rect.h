#pragma once
// Axis-aligned rectangles in single precision, origin bottom left, and the overlap and
// containment tests the collision natives are built from.
namespace velmora::geometry {

struct Rect {
    float x;
    float y;
    float w;
    float h;
};

// The tolerance intersect_rect? uses when the caller gives none.
inline constexpr float kDefaultTolerance = 0.1f;

// The game-facing collision test: each rect is shrunk by `tolerance` on every side and the
// shrunk rects must overlap or touch. So with the default tolerance two rects that merely
// share an edge do not intersect, and they must overlap by more than twice the tolerance.
// Any NaN makes the answer false.
inline bool intersect_rect(const Rect &a, const Rect &b, float tolerance) {
    const float t = tolerance;
    return a.x + a.w - t >= t + b.x && t + a.x <= b.x + b.w - t && a.y + a.h - t >= t + b.y &&
           t + a.y <= b.y + b.h - t;
}

// Overlap with no tolerance, where edges that touch count: the collision tree's test.
inline bool overlaps(const Rect &a, const Rect &b) {
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

// Whether `inner` lies wholly within `outer`, edges included.
inline bool contains(const Rect &outer, const Rect &inner) {
    return inner.x >= outer.x && inner.x + inner.w <= outer.x + outer.w && inner.y >= outer.y &&
           inner.y + inner.h <= outer.y + outer.h;
}

}  // namespace velmora::geometry

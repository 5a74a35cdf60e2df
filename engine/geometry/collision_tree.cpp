#include "geometry/collision_tree.h"

#include <cmath>
#include <limits>

namespace velmora::geometry {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The quarters in search order: (x, y), (x + w/2, y), (x, y + h/2), (x + w/2, y + h/2).
Rect quarter(const Rect &box, int which) {
    const float hw = box.w / 2;
    const float hh = box.h / 2;
    return Rect{(which & 1) ? box.x + hw : box.x, (which & 2) ? box.y + hh : box.y, hw, hh};
}

// Only finite values count: an infinite or NaN rect would make the root's box infinite or
// NaN and its quarters NaN, so that nothing could descend. Such a rect fits no quarter and
// stays at the root, where every search still meets it.
Rect root_box(std::span<const CollisionEntry> entries) {
    float min_x = kInf;
    float min_y = kInf;
    float max_right = -kInf;
    float max_top = -kInf;
    for (const CollisionEntry &e : entries) {
        const float right = e.box.x + e.box.w;
        const float top = e.box.y + e.box.h;
        if (std::isfinite(e.box.x) && e.box.x < min_x) min_x = e.box.x;
        if (std::isfinite(e.box.y) && e.box.y < min_y) min_y = e.box.y;
        if (std::isfinite(right) && right > max_right) max_right = right;
        if (std::isfinite(top) && top > max_top) max_top = top;
    }
    return Rect{min_x, min_y, std::fabs(min_x) + std::fabs(max_right),
                std::fabs(min_y) + std::fabs(max_top)};
}

// Which group of its node an entry joins: across the vertical middle, across the
// horizontal middle, or neither (kept there by the depth bound, or not finite).
int group_of(const Rect &node, const Rect &box) {
    const float mid_x = node.x + node.w / 2;
    const float mid_y = node.y + node.h / 2;
    if (box.x < mid_x && box.x + box.w > mid_x) return 0;
    if (box.y < mid_y && box.y + box.h > mid_y) return 1;
    return 2;
}

constexpr Rect kEmptyBounds{kInf, kInf, -kInf, -kInf};

}  // namespace

CollisionTree::CollisionTree(std::span<const CollisionEntry> entries) : entries_(entries) {
    if (entries.empty()) return;
    auto new_node = [](const Rect &box) {
        Node n{box, -1, {}};
        for (Group &g : n.groups) g = Group{0, 0, kEmptyBounds};
        return n;
    };
    nodes_.reserve(entries.size() / 2 + 1);
    nodes_.push_back(new_node(root_box(entries)));

    // Where each entry settles: its node and its group there.
    std::vector<uint32_t> owner(entries.size());
    std::vector<uint8_t> group(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Rect &box = entries[i].box;
        int32_t node = 0;
        for (int depth = 0; depth < kCollisionTreeMaxDepth; ++depth) {
            const Rect parent = nodes_[node].box;
            int fit = -1;
            for (int q = 0; q < 4 && fit < 0; ++q) {
                if (contains(quarter(parent, q), box)) fit = q;
            }
            if (fit < 0) break;
            if (nodes_[node].first_child < 0) {
                const auto first = static_cast<int32_t>(nodes_.size());
                for (int q = 0; q < 4; ++q) nodes_.push_back(new_node(quarter(parent, q)));
                nodes_[node].first_child = first;
            }
            node = nodes_[node].first_child + fit;
            if (depth + 1 > depth_) depth_ = depth + 1;
        }
        owner[i] = static_cast<uint32_t>(node);
        group[i] = static_cast<uint8_t>(group_of(nodes_[node].box, box));
        Group &g = nodes_[node].groups[group[i]];
        ++g.end;  // a count until the ranges are laid out below
        // NaN coordinates stay out of the bounds: such an entry overlaps nothing anyway.
        const float right = box.x + box.w;
        const float top = box.y + box.h;
        if (box.x < g.bounds.x) g.bounds.x = box.x;
        if (box.y < g.bounds.y) g.bounds.y = box.y;
        if (right > g.bounds.w) g.bounds.w = right;
        if (top > g.bounds.h) g.bounds.h = top;
    }

    // Lay the groups out one after another, then fill them in insertion order.
    uint32_t at = 0;
    for (Node &n : nodes_) {
        for (Group &g : n.groups) {
            g.begin = at;
            at += g.end;
            g.end = g.begin;
        }
    }
    members_.entry.resize(entries.size());
    members_.x.resize(entries.size());
    members_.y.resize(entries.size());
    members_.right.resize(entries.size());
    members_.top.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        Group &g = nodes_[owner[i]].groups[group[i]];
        const Rect &box = entries[i].box;
        const uint32_t k = g.end++;
        members_.entry[k] = static_cast<uint32_t>(i);
        members_.x[k] = box.x;
        members_.y[k] = box.y;
        members_.right[k] = box.x + box.w;
        members_.top[k] = box.y + box.h;
    }
}

int32_t CollisionTree::first_in_group(const Group &group, size_t index, const Rect &query) const {
    const float qx = query.x, qy = query.y, qr = query.x + query.w, qt = query.y + query.h;
    // The same test as overlaps(): each member's right and top were summed the same way.
    for (uint32_t k = group.begin; k < group.end; ++k) {
        if (qx <= members_.right[k] && members_.x[k] <= qr && qy <= members_.top[k] &&
            members_.y[k] <= qt) {
            const uint32_t other = members_.entry[k];
            if (entries_[other].identity != entries_[index].identity) {
                return static_cast<int32_t>(other);
            }
        }
    }
    return -1;
}

int32_t CollisionTree::search(int32_t node_index, size_t index) const {
    if (!overlaps(nodes_[node_index].box, entries_[index].box)) return -1;
    return scan(node_index, index);
}

int32_t CollisionTree::scan(int32_t node_index, size_t index) const {
    const Node &node = nodes_[node_index];
    const Rect &query = entries_[index].box;
    const float qr = query.x + query.w, qt = query.y + query.h;
    int32_t best = -1;
    for (const Group &g : node.groups) {
        if (g.begin == g.end) continue;
        if (!(query.x <= g.bounds.w && g.bounds.x <= qr && query.y <= g.bounds.h &&
              g.bounds.y <= qt)) {
            continue;
        }
        const int32_t hit = first_in_group(g, index, query);
        if (hit >= 0 && (best < 0 || hit < best)) best = hit;
    }
    if (best >= 0) return best;
    if (node.first_child >= 0) {
        for (int q = 0; q < 4; ++q) {
            const int32_t hit = search(node.first_child + q, index);
            if (hit >= 0) return hit;
        }
    }
    return -1;
}

int32_t CollisionTree::find_partner(size_t index) const {
    if (nodes_.empty() || index >= entries_.size()) return -1;
    // The root holds every finite entry by construction, so its box is not tested: that
    // test could only fail for entries that are not finite, which the lists still meet.
    return scan(0, index);
}

void find_collision_partners(std::span<const CollisionEntry> entries, std::span<int32_t> partners) {
    const CollisionTree tree(entries);
    for (size_t i = 0; i < entries.size() && i < partners.size(); ++i) {
        partners[i] = tree.find_partner(i);
    }
}

}  // namespace velmora::geometry

#include "geometry/collision_tree.h"

#include <cmath>
#include <limits>

namespace velmora::geometry {

namespace {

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
    float min_x = std::numeric_limits<float>::infinity();
    float min_y = min_x;
    float max_right = -min_x;
    float max_top = -min_x;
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

}  // namespace

CollisionTree::CollisionTree(std::span<const CollisionEntry> entries) : entries_(entries) {
    if (entries.empty()) return;
    nodes_.reserve(entries.size() / 2 + 1);
    nodes_.push_back(Node{root_box(entries), -1, 0, 0});

    // Where each entry settles.
    std::vector<uint32_t> owner(entries.size());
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
                for (int q = 0; q < 4; ++q) nodes_.push_back(Node{quarter(parent, q), -1, 0, 0});
                nodes_[node].first_child = first;
            }
            node = nodes_[node].first_child + fit;
            if (depth + 1 > depth_) depth_ = depth + 1;
        }
        owner[i] = static_cast<uint32_t>(node);
    }

    // Group the entries by node, keeping insertion order within each node.
    for (uint32_t node : owner) ++nodes_[node].end;
    uint32_t at = 0;
    for (Node &n : nodes_) {
        n.begin = at;
        at += n.end;
        n.end = n.begin;
    }
    members_.resize(entries.size());
    member_boxes_.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        Node &n = nodes_[owner[i]];
        members_[n.end] = static_cast<uint32_t>(i);
        member_boxes_[n.end] = entries[i].box;
        ++n.end;
    }
}

int32_t CollisionTree::search(int32_t node_index, size_t index) const {
    if (!overlaps(nodes_[node_index].box, entries_[index].box)) return -1;
    return scan(node_index, index);
}

int32_t CollisionTree::scan(int32_t node_index, size_t index) const {
    const Node &node = nodes_[node_index];
    const CollisionEntry &entry = entries_[index];
    for (uint32_t k = node.begin; k < node.end; ++k) {
        if (!overlaps(entry.box, member_boxes_[k])) continue;
        const uint32_t other = members_[k];
        if (entries_[other].identity != entry.identity) return static_cast<int32_t>(other);
    }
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

#pragma once
// The temporary quad tree find_collisions answers all pairs with: built from every entry,
// queried once per entry, then dropped.
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/rect.h"

namespace velmora::geometry {

struct CollisionEntry {
    Rect box;
    // Entries with equal identities are the same object listed more than once; an object
    // never collides with itself.
    uint64_t identity;
};

// How deep an entry may descend while the tree is built. A rect of zero size fits a child
// at every level (a child's box always holds a point on its corner), so without a bound
// such a rect would descend for ever. Twelve levels split the root 4096 times on each
// axis, far finer than the rects games collide.
inline constexpr int kCollisionTreeMaxDepth = 12;

class CollisionTree {
  public:
    // The root spans from the smallest x and y to |smallest x| + |largest right edge| and
    // |smallest y| + |largest top edge| (finite values only), which always holds every
    // finite entry. Entries go
    // in in order: each descends into the first of its node's four quarters that holds it
    // whole and stays at the node where none does.
    explicit CollisionTree(std::span<const CollisionEntry> entries);

    // The first entry that overlaps entry `index` (touching counts) and is another
    // object, searching from the root: at each node whose box overlaps the entry, the
    // node's own entries in insertion order, then its quarters in order. -1 when none.
    int32_t find_partner(size_t index) const;

    size_t node_count() const { return nodes_.size(); }
    int depth() const { return depth_; }

  private:
    struct Node {
        Rect box;
        int32_t first_child;  // four consecutive nodes, or -1
        uint32_t begin;       // this node's entries: members_[begin, end)
        uint32_t end;
    };

    // search tests the node's box first; scan looks at its entries and quarters.
    int32_t search(int32_t node, size_t index) const;
    int32_t scan(int32_t node, size_t index) const;

    std::span<const CollisionEntry> entries_;
    std::vector<Node> nodes_;
    // Entry indices grouped by node, each group in insertion order, with their boxes
    // alongside so that a node's list is scanned through contiguous memory.
    std::vector<uint32_t> members_;
    std::vector<Rect> member_boxes_;
    int depth_ = 0;
};

// For each entry, the index of its partner (see find_partner) or -1. `partners` holds one
// slot per entry.
void find_collision_partners(std::span<const CollisionEntry> entries, std::span<int32_t> partners);

}  // namespace velmora::geometry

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
    // finite entry. Entries go in in order: each descends into the first of its node's four
    // quarters that holds it whole and stays at the node where none does.
    explicit CollisionTree(std::span<const CollisionEntry> entries);

    // The first entry that overlaps entry `index` (touching counts) and is another
    // object, searching from the root: at each node whose box overlaps the entry, the
    // node's own entries in insertion order, then its quarters in order. -1 when none.
    int32_t find_partner(size_t index) const;

    size_t node_count() const { return nodes_.size(); }
    int depth() const { return depth_; }

  private:
    // A node's entries are kept in three groups (those across its vertical middle, those
    // across its horizontal middle only, and the rest), each in insertion order with the
    // box that bounds it. A search skips a group whose box it misses, which is most of
    // them: the entries across a middle line lie in a narrow strip. The first match in
    // insertion order is the smallest index any group finds.
    static constexpr int kGroups = 3;
    struct Group {
        uint32_t begin;  // members [begin, end)
        uint32_t end;
        Rect bounds;  // x, y, right, top of the members (not width and height)
    };
    struct Node {
        Rect box;
        int32_t first_child;  // four consecutive nodes, or -1
        Group groups[kGroups];
    };
    // Members of every group of every node, grouped, in structure-of-arrays form so that
    // a group is scanned through contiguous memory.
    struct Members {
        std::vector<uint32_t> entry;
        std::vector<float> x, y, right, top;
    };

    int32_t search(int32_t node, size_t index) const;
    int32_t scan(int32_t node, size_t index) const;
    int32_t first_in_group(const Group &group, size_t index, const Rect &query) const;

    std::span<const CollisionEntry> entries_;
    std::vector<Node> nodes_;
    Members members_;
    int depth_ = 0;
};

// For each entry, the index of its partner (see find_partner) or -1. `partners` holds one
// slot per entry.
void find_collision_partners(std::span<const CollisionEntry> entries, std::span<int32_t> partners);

}  // namespace velmora::geometry

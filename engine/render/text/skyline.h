#pragma once
// Skyline rectangle packing for one glyph-atlas page: the free space is described by a
// left-to-right list of segments, each the height already used over a span of columns.
#include <optional>
#include <vector>

namespace velmora {

class Skyline {
  public:
    struct Segment {
        int x;
        int y;
        int width;
    };
    struct Position {
        int x;
        int y;
    };

    Skyline(int page_width, int page_height);

    // Finds the spot for a cell that ends lowest (smallest bottom edge), ties going to the
    // narrower starting segment, claims it and returns its top-left corner; nothing when
    // the cell fits nowhere on the page.
    std::optional<Position> insert(int cell_width, int cell_height);

    const std::vector<Segment> &segments() const { return segments_; }

  private:
    struct Candidate {
        size_t index;
        int y;
    };
    std::optional<Candidate> find(int cell_width, int cell_height) const;
    void claim(size_t index, int x, int y, int cell_width, int cell_height);

    int page_width_;
    int page_height_;
    std::vector<Segment> segments_;
};

}  // namespace velmora

/*
 * Packs cells into one page: insert rejects empty cells, find scores every starting segment by the
 * bottom edge a cell would reach there, and claim raises the skyline over the chosen span.
 * Segments stay sorted by x and cover the page width without gaps, and after a claim no two
 * neighbours share a height.
 */
#include "render/text/skyline.h"

#include <algorithm>

namespace velmora {

Skyline::Skyline(int page_width, int page_height)
    : page_width_(page_width), page_height_(page_height) {
    segments_.push_back({0, 0, page_width});
}

std::optional<Skyline::Candidate> Skyline::find(int cell_width, int cell_height) const {
    std::optional<Candidate> best;
    int best_bottom = 0;
    int best_width = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
        const int left = segments_[i].x;
        if (left + cell_width > page_width_) break;  // segments only move further right
        int top = 0;
        int covered = 0;
        // The cell rests on the highest segment it spans: with segments (x 0, y 10, w 4) and (x 4,
        // y 6, w 8), a 6-wide cell starting at 0 spans both and sits at y 10.
        for (size_t j = i; j < segments_.size() && covered < cell_width; ++j) {
            top = std::max(top, segments_[j].y);
            covered = segments_[j].x + segments_[j].width - left;
        }
        if (top + cell_height > page_height_) continue;
        const int bottom = top + cell_height;
        // Lower bottoms win; equal bottoms go to the narrower starting segment, and on a full tie
        // the first one found is kept.
        if (!best || bottom < best_bottom ||
            (bottom == best_bottom && segments_[i].width < best_width)) {
            best = Candidate{i, top};
            best_bottom = bottom;
            best_width = segments_[i].width;
        }
    }
    return best;
}

void Skyline::claim(size_t index, int x, int y, int cell_width, int cell_height) {
    // The new segment is inserted before the one it starts on; that one, now at index + 1, begins
    // at the same x and is trimmed by the loop below.
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(index),
                     Segment{x, y + cell_height, cell_width});
    const int right = x + cell_width;
    // Shorten or remove the segments now under the new one.
    size_t i = index + 1;
    while (i < segments_.size() && segments_[i].x < right) {
        Segment &s = segments_[i];
        const int end = s.x + s.width;
        if (end <= right) {
            segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            s.width = end - right;
            s.x = right;
            break;
        }
    }
    // Merge neighbours of equal height.
    for (size_t k = 0; k + 1 < segments_.size();) {
        if (segments_[k].y == segments_[k + 1].y) {
            segments_[k].width += segments_[k + 1].width;
            segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(k + 1));
        } else {
            ++k;
        }
    }
}

std::optional<Skyline::Position> Skyline::insert(int cell_width, int cell_height) {
    // Zero or negative sizes are refused without changing the skyline.
    if (cell_width <= 0 || cell_height <= 0) return std::nullopt;
    const auto candidate = find(cell_width, cell_height);
    if (!candidate) return std::nullopt;
    const int x = segments_[candidate->index].x;
    claim(candidate->index, x, candidate->y, cell_width, cell_height);
    return Position{x, candidate->y};
}

}  // namespace velmora

// The six location features of a field hypothesis against a field model.
#pragma once

namespace Image::IDReader {

struct CLocationFeatures {
    // Intersection over union of the hypothesis and field polygons.
    double IoU = 0.0;
    // Intersection area over the hypothesis polygon's area (0 for a
    // hypothesis polygon without area).
    double CoveredShare = 0.0;
    // Over the grid cells whose centres lie in the hypothesis: the location
    // map value where it reaches the threshold, -1 where it does not.
    double LocationScore = 0.0;
    // Over the same cells: the sum of the neighbour map values.
    double NeighbourScore = 0.0;
    // Cells where inside-the-hypothesis and the location map agree (and
    // disagree), as shares of all cells.
    double AgreementShare = 0.0;
    double DisagreementShare = 0.0;

    friend bool operator==(const CLocationFeatures&, const CLocationFeatures&) = default;
};

} // namespace Image::IDReader

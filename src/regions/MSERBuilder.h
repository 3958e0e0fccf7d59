// The entry point of the MSER search: the flat list of regions of a gray
// image, none of which contains another.
#pragma once
#include "regions/MSERTreeBuilder.h"
#include "brioobj/Array.h"

namespace Image {

class CMSERBuilder {
public:
    // Empties `regions` and fills it with the selected regions. The image
    // must be gray; every failure is an internal error. An image without
    // stable regions gives an empty array.
    void BuildRegions(IImage* image, const CMSERBuilderParams& params,
        BObj::CArray<BObj::CPtr<IRegion>>& regions) const;
};

// Letter candidates: the largest width and height of a candidate's bounding
// box (200); the side a candidate must reach in width or in height (10);
// the cell size of the word-fragments grid (30).
int GetMaxLetterRegionSide();
int GetMinLetterRegionSide();
int GetWordFragmentsGridCellSize();

} // namespace Image

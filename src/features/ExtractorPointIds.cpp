/*
 * Packs a tag and a point index into one int: tag 2, index 5 gives 33554437.
 */
#include "features/ExtractorPointIds.h"
#include "brioobj/Errors.h"

namespace Image {

int MakeExtractorPointClassId(TExtractorPointTag tag, int index)
{
    BObjAssert(index >= 0 && index <= MaxExtractorPointIndex);
    return static_cast<int>(tag) * (MaxExtractorPointIndex + 1) + index;
}

} // namespace Image

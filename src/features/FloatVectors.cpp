/*
 * Joins float vectors in two passes: the first sums the sizes so the result is sized once, the
 * second copies elements through one running index.
 */
#include "features/FloatVectors.h"

namespace Image {

VexML::CFloatVector ConcatenateFloatVectors(const BObj::CArray<VexML::CFloatVector>& parts)
{
    int total = 0;
    for(const VexML::CFloatVector& part : parts) {
        total += part.Size();
    }
    VexML::CFloatVector result(total);
    int at = 0;
    for(const VexML::CFloatVector& part : parts) {
        for(int i = 0; i < part.Size(); ++i) {
            result.SetAt(at++, part[i]);
        }
    }
    return result;
}

} // namespace Image

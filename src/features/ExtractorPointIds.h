// The class ids of the points of extractors that describe only the points
// they found themselves: tag * 2^24 + the point's index in the extractor's
// own list, the tag naming the extractor.
#pragma once

namespace Image {

enum TExtractorPointTag {
    EPT_KAZE = 1,
    EPT_AKAZE = 2,
};

constexpr int MaxExtractorPointIndex = 0xFFFFFF;

// An index outside 0 ... MaxExtractorPointIndex is an internal error.
int MakeExtractorPointClassId(TExtractorPointTag tag, int index);
// The tag (the class id shifted right by 24 bits) and the index (its low 24 bits).
inline int GetExtractorPointTag(int classId)
{
    return classId >> 24;
}
inline int GetExtractorPointIndex(int classId)
{
    return classId & MaxExtractorPointIndex;
}

} // namespace Image

// The visual-words search of the feature points matcher. The matcher cannot
// depend on the retrieval subsystem that owns the visual-words assigner (it
// depends on this one), so retrieval installs a maker of this search from a
// static registration object of its own unit; a program without retrieval
// has no maker, and the matcher's visual-words kind then raises
// ERR_FEATURE_MATCHER_VISUAL_WORDS_UNAVAILABLE.
#pragma once
#include "image/Features.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

class IVisualWordsSearch : public virtual BObj::IObject {
public:
    // The words to search (shared, not copied): a word's index is its
    // position in the array.
    virtual void Initialize(const BObj::CArray<BObj::CPtr<IPointDescriptor>>& words) = 0;
    // Empties `indices` and fills it with at most `maxCount` words within
    // `maxDistance` of the query, nearest first.
    virtual void FindNearestWords(const IPointDescriptor& query, BObj::CArray<int>& indices, double maxDistance,
                                  int maxCount) const = 0;
};

using TVisualWordsSearchMaker = BObj::CPtr<IVisualWordsSearch> (*)();

// Process-wide. Installing a second, different maker is an internal error.
void InstallVisualWordsSearchMaker(TVisualWordsSearchMaker maker);
// The installed maker, or null.
TVisualWordsSearchMaker GetVisualWordsSearchMaker();

} // namespace Image

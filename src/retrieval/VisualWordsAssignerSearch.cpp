// The feature points matcher's visual-words search over the visual-words
// assigner with its search levels, installed when this unit starts.
#include "retrieval/VisualWordsAssigner.h"
#include "features/VisualWordsSearch.h"

namespace Image {

namespace {

class CVisualWordsAssignerSearch : public IVisualWordsSearch {
public:
    void Initialize(const BObj::CArray<BObj::CPtr<IPointDescriptor>>& words) override
    {
        assigner.Initialize(words, true);
    }
    void FindNearestWords(const IPointDescriptor& query, BObj::CArray<int>& indices, double maxDistance,
                          int maxCount) const override
    {
        assigner.FindNearestWords(query, indices, maxDistance, maxCount);
    }

private:
    CVisualWordsAssigner assigner;
};

BObj::CPtr<IVisualWordsSearch> MakeVisualWordsAssignerSearch()
{
    return BObj::CPtr<IVisualWordsSearch>(new CVisualWordsAssignerSearch);
}

// The static registration of the search.
const struct CVisualWordsSearchRegistration {
    CVisualWordsSearchRegistration() { InstallVisualWordsSearchMaker(MakeVisualWordsAssignerSearch); }
} visualWordsSearchRegistration;

} // namespace

} // namespace Image

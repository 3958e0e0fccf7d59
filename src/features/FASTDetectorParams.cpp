/*
 * Holds the limits and the threshold list of the FAST detector. Setters and loading share the same
 * predicates, and loading works on local copies that replace the members only after all of them
 * were read.
 */
#include "features/FASTDetectorParams.h"
#include "features/StoredSettings.h"
#include "brioobj/ArrayArchive.h"
#include "brioobj/Registration.h"
#include <algorithm>

namespace Image {

namespace {

bool IsPositive(int value)
{
    return value > 0;
}

// An empty list passes, as there is no element to fail.
bool AreThresholds(const BObj::CArray<int>& thresholds)
{
    // The cast folds both limits into one comparison: -1 becomes a huge unsigned number and fails,
    // as 256 does.
    return std::all_of(thresholds.begin(), thresholds.end(), [](int t) { return static_cast<unsigned>(t) <= 255u; });
}

} // namespace

class CFASTDetectorParams : public IFASTDetectorParams {
public:
    int GetMaxPointsCount() const override { return maxPointsCount; }
    void SetMaxPointsCount(int count) override
    {
        BObjAssert(IsPositive(count));
        maxPointsCount = count;
    }
    int GetMaxSideLength() const override { return maxSideLength; }
    void SetMaxSideLength(int length) override
    {
        BObjAssert(IsPositive(length));
        maxSideLength = length;
    }
    void GetThresholds(BObj::CArray<int>& result) const override
    {
        // The caller's array is replaced, not extended, and gets its own copy of the list.
        result.DeleteAll();
        result.Add(thresholds);
    }
    void SetThresholds(const BObj::CArray<int>& values) override
    {
        BObjAssert(AreThresholds(values));
        thresholds.DeleteAll();
        thresholds.Add(values);
    }

    // Version 1 (0 is read the same way): max side length, max points count
    // (ints), thresholds (int count, ints).
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(1, 0);
        int side = maxSideLength;
        int points = maxPointsCount;
        BObj::CArray<int> list;
        list.Add(thresholds);
        SerializeSetting(archive, side, IsPositive);
        SerializeSetting(archive, points, IsPositive);
        SerializeSetting(archive, list, AreThresholds);
        maxSideLength = side;
        maxPointsCount = points;
        // The members change only from here on, after every read has succeeded; the swap hands the
        // list over without copying it.
        thresholds.Swap(list);
    }

private:
    int maxSideLength = 640;
    int maxPointsCount = 2000;
    BObj::CArray<int> thresholds{50, 25, 10, 5};
};

BOBJ_REGISTER_CLASS(CFASTDetectorParams, u"Image.Analysis.FASTDetectorParams");

} // namespace Image

/*
 * Estimates one text size for a page of vector objects by collecting the heights and widths of
 * plausible bounding rectangles and taking the value that repeats most. The detector holds no
 * state; it creates its answer through the object factory, so it depends on the registration at
 * the end of the file. The filter also guarantees the positive sizes that the histogram needs for
 * its indexes.
 */
#include "pageclass/VectorImageTextSizeDetector.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <vector>

namespace Image {

namespace {

constexpr int MinLongerSide = 4;
constexpr double MaxElongation = 10.0;

bool isUsable(const BObj::CRect& rect)
{
    const int longer = std::max(rect.Width(), rect.Height());
    const int shorter = std::min(rect.Width(), rect.Height());
    // Multiplying the shorter side avoids a division by zero: a rectangle with no height fails
    // because its longer side of at least 4 exceeds 0. With a shorter side of 4, a longer side of
    // 40 passes and 41 does not.
    return longer >= MinLongerSide && longer <= static_cast<double>(shorter) * MaxElongation;
}

// The most frequent size and its count; the smallest size among equal counts.
struct CMode {
    int Size = 0;
    int Count = 0;
};

CMode modeOf(const std::vector<int>& sizes)
{
    // The sizes must be non-empty and not negative, since the largest one sets the length of the
    // histogram and each one indexes it.
    std::vector<int> histogram(static_cast<std::size_t>(*std::max_element(sizes.begin(), sizes.end())) + 1, 0);
    for(const int size : sizes) {
        ++histogram[static_cast<std::size_t>(size)];
    }
    CMode mode;
    for(std::size_t i = 0; i < histogram.size(); ++i) {
        // The strict comparison keeps the smaller size on equal counts: 12, 12, 9, 9, 30 gives
        // size 9 with count 2.
        if(histogram[i] > mode.Count) {
            mode = {static_cast<int>(i), histogram[i]};
        }
    }
    return mode;
}

class CVectorImageTextSize : public IVectorImageTextSize {
public:
    void SetSecondTextSize(int size) override { secondTextSize = size; }
    int GetSecondTextSize() const override { return secondTextSize; }
    void SetFirstTextSize(int size) override { firstTextSize = size; }
    int GetFirstTextSize() const override { return firstTextSize; }

private:
    int firstTextSize = -1;
    int secondTextSize = -1;
};

class CVectorImageTextSizeDetector : public IVectorImageTextSizeDetector {
public:
    BObj::CPtr<IVectorImageTextSize> Detect(const BObj::CArray<BObj::CPtr<IVectorImageObject>>& objects) const override;
};

BObj::CPtr<IVectorImageTextSize> CVectorImageTextSizeDetector::Detect(
    const BObj::CArray<BObj::CPtr<IVectorImageObject>>& objects) const
{
    BObj::CPtr<IVectorImageTextSize> result = BObj::CreateObject<IVectorImageTextSize>(VectorImageTextSizeClassName);
    std::vector<int> heights;
    std::vector<int> widths;
    for(const BObj::CPtr<IVectorImageObject>& object : objects) {
        BObjAssert(object != nullptr);
        const BObj::CRect rect = object->GetRect();
        if(isUsable(rect)) {
            heights.push_back(rect.Height());
            widths.push_back(rect.Width());
        }
    }
    // Without this exit modeOf would dereference the end of an empty vector. The result still
    // holds its initial -1 values.
    if(heights.empty()) {
        return result;
    }
    const CMode height = modeOf(heights);
    const CMode width = modeOf(widths);
    // Text on one line tends to share its height while widths vary: boxes of 8 x 12, 9 x 12 and 10
    // x 12 give height 12 three times and each width once, so the size is 12.
    const int size = height.Count > width.Count ? height.Size : width.Size;
    result->SetSecondTextSize(size);
    result->SetFirstTextSize(size);
    return result;
}

} // namespace

BOBJ_REGISTER_CLASS(CVectorImageTextSize, VectorImageTextSizeClassName);
BOBJ_REGISTER_CLASS(CVectorImageTextSizeDetector, VectorImageTextSizeDetectorClassName);

} // namespace Image

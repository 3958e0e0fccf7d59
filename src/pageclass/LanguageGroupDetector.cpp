/*
 * Finds the language groups of a page by cutting patches from a working image scale by scale,
 * classifying them and handing all scales to the postprocessor. The classifications of one scale
 * decide where the next smaller scale searches, so each scale must be cut and classified before
 * the one below it. Detect, GetNormalTextPatches and GetAllPatches share this cascade and differ
 * in how the image is prepared, how the classifier is called and which patches come out.
 * GetRegionPatches bypasses the cascade and works at scale 0 alone. The scales live in arrays
 * local to each call.
 */
#include "pageclass/LanguageGroupDetector.h"
#include "toolset/ImageHelpers.h"
#include "pageclass/LanguageGroupClassifier.h"
#include "pageclass/LanguageGroupPostprocessor.h"
#include "pageclass/LanguageGroupPreprocessor.h"
#include "features/ImageToGray.h"
#include "geometry/Numeric.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>
#include <utility>

namespace Image::LanguageGroup {

namespace {

// An "Unknown" text size this sure (spread below) sends the large scales' search to the whole image.
constexpr double LowUnknownSpread = 0.42;

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

// A quarter of the side rounded half away from zero.
int quarter(int side)
{
    // Integer division truncates towards zero, so 2 is added with the sign of the side to round:
    // 10 gives 12 / 4 = 3, 9 gives 11 / 4 = 2 and -10 gives -3.
    return side > 0 ? (side + 2) / 4 : (side - 2) / 4;
}

BObj::CPtr<ICompoundCoordinatesConverter> createConverter()
{
    BObj::CPtr<ICompoundCoordinatesConverter> converter =
        BObj::CreateObject<ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    BObjAssert(converter != nullptr);
    return converter;
}

// Where the scale after the entry looks: the whole image for an entry not
// set up, or for one of the two largest scales that mostly saw no text size;
// otherwise the patches that saw small text.
BObj::CPtr<IRegion> nextRegion(const CScalePatches& entry, const BObj::CSize& imageSize)
{
    const BObj::CRect whole(0, 0, imageSize.cx, imageSize.cy);
    // The largest scale, asked about before it is cut, and the spare entry of runCascade both
    // carry index -1 and rely on this branch to search everywhere.
    if(entry.ScaleIndex < 0) {
        return CreateRectRegion(whole);
    }
    int known = 0;
    bool sureUnknown = false;
    for(const CPatch& patch : entry.Patches) {
        const CPatchClassification& classification = patch.Classification;
        // Small, Normal and Large are 0 to 2, below Unknown (3), so this comparison counts the
        // patches with a recognised size.
        if(classification.TextSize < static_cast<int>(TTextSize::Unknown)) {
            ++known;
        } else if(classification.TextSize == static_cast<int>(TTextSize::Unknown) &&
                  classification.TextSizeSpread < LowUnknownSpread) {
            // One such patch is enough to set the flag, whatever the share of known patches.
            sureUnknown = true;
        }
    }
    // The empty case is answered with 0 to avoid dividing by zero; for indexes 3 and 4 that share
    // then selects the whole image.
    const double knownShare = entry.Patches.IsEmpty() ? 0.0 : static_cast<double>(known) / entry.Patches.Size();
    // With 10 patches at index 4, 5 known ones give 0.5 and the whole image, while 6 give 0.6 and
    // the search narrows unless sureUnknown is set. Indexes 0 to 2 skip this test and narrow in
    // every case.
    if(entry.ScaleIndex > 2 && (knownShare <= 0.5 || sureUnknown)) {
        return CreateRectRegion(whole);
    }
    // If no patch saw small text, the region stays empty instead of falling back to the whole
    // image.
    BObj::CPtr<IRegion> region = CreateRegion();
    for(const CPatch& patch : entry.Patches) {
        if(patch.Classification.TextSize == static_cast<int>(TTextSize::Small)) {
            region->UniteWithRect(patch.Rect);
        }
    }
    // Patch rectangles may extend past the right and bottom edges, so the union is cut back to the
    // image.
    region->ClipToRect(whole);
    return region;
}

// Filters only what is handed out: the cascade has already classified and used every patch,
// including those dropped here. The order follows the array, index 0 (the smallest scale) first.
void appendPatches(const BObj::CArray<CScalePatches>& scales, bool normalOnly, BObj::CArray<CPatch>& patches)
{
    for(const CScalePatches& entry : scales) {
        for(const CPatch& patch : entry.Patches) {
            if(!normalOnly || patch.Classification.TextSize == static_cast<int>(TTextSize::Normal)) {
                patches.Add(patch);
            }
        }
    }
}

// Lives in an unnamed namespace, so other source files get it through the registered class name
// and see only the two interfaces.
class CDetector : public IDetector, public IDebugDetector {
public:
    std::optional<CDetectionResult> Detect(IImage* image, const CLanguageGroupSet& allowed) const override;

    CPatchClassification ClassifyPatch(IImage* patchImage, Cnn::IStorage* model) const override;
    void ClassifyPatches(const BObj::CArray<BObj::CPtr<IImage>>& patchImages, BObj::CArray<CPatch>& patches,
                         Cnn::IStorage* model) const override;
    void GetNormalTextPatches(IImage* image, BObj::CArray<CPatch>& patches, Cnn::IStorage* model) const override;
    void GetAllPatches(IImage* image, BObj::CArray<CPatch>& patches, Cnn::IStorage* model,
                       bool takeAll) const override;
    void GetRegionPatches(IImage* image, int textHeight, BObj::CArray<CPatch>& patches, IRegion* region,
                          Cnn::IStorage* model) const override;
    BObj::CPtr<IImage> Preprocess(IImage* image) const override;
    BObj::CSize GetPatchGridSize(const BObj::CSize& imageSize, int scale) const override;

private:
    CClassifier classifier;
    CPreprocessor preprocessor;
    CPostprocessor postprocessor;

    void runCascade(IImage* image, Cnn::IStorage* model, BObj::CArray<CScalePatches>& scales, bool batch,
                    bool takeAll) const;
    void classifyEntry(CScalePatches& entry, Cnn::IStorage* model, bool batch) const;
};

BOBJ_REGISTER_CLASS(CDetector, DetectorClassName);

std::optional<CDetectionResult> CDetector::Detect(IImage* image, const CLanguageGroupSet& allowed) const
{
    BObjAssert(image != nullptr);
    // The empty set is widened before the groups are counted, so "allow all" counts 15 and does
    // not take the single-group path below.
    const CLanguageGroupSet groups = allowed.IsEmpty() ? CLanguageGroupSet::All() : allowed;
    if(groups.Count() == 1) {
        CDetectionResult single;
        single.Groups = groups;
        for(int i = 0; i < LanguageGroupsCount; ++i) {
            if(groups.Has(static_cast<TLanguageGroup>(i))) {
                single.Probabilities[i] = 1.0f;
            }
        }
        return single;
    }
    const BObj::CSize size = sizeOf(image);
    // Only a side strictly below a quarter of the patch side stops here, before the image is
    // prepared or a model is fetched.
    if(size.cx < quarter(preprocessor.PatchSize.cx) || size.cy < quarter(preprocessor.PatchSize.cy)) {
        return std::nullopt;
    }
    const BObj::CPtr<ICompoundCoordinatesConverter> converter = createConverter();
    const BObj::CPtr<IImage> working = preprocessor.Prepare(image, converter.Ptr());
    // Fetched once and passed down, so every patch of this cascade is classified with the same
    // storage.
    const BObj::CPtr<Cnn::IStorage> model = CClassifier::GetDefaultModel();
    BObj::CArray<CScalePatches> scales;
    runCascade(working.Ptr(), model.Ptr(), scales, false, false);
    int patchCount = 0;
    for(const CScalePatches& entry : scales) {
        patchCount += entry.Patches.Size();
    }
    // No patches means no features to postprocess. This differs from a result whose Groups is
    // empty, which means that patches were found but no allowed group passed its threshold.
    if(patchCount == 0) {
        return std::nullopt;
    }
    const CPostprocessingResult processed = postprocessor.Process(working.Ptr(), scales, groups);
    CDetectionResult result;
    result.Groups = processed.Groups;
    // Only 13 of the 15 probabilities are answered by the network; Symbols and Unknown keep the 0
    // from the array's initialiser.
    for(int i = 0; i < PostprocessedGroupsCount; ++i) {
        result.Probabilities[i] = processed.Probabilities[i];
    }
    return result;
}

// Fills `scales` from the largest scale down to the smallest. Array index k stands for scale k +
// MinScale, and MaxScale itself is excluded: with scales -1 to 3 the array has five entries and
// index 4 is scale 3. `batch` chooses how patches are classified, and `takeAll` turns off the
// narrowing between scales.
void CDetector::runCascade(IImage* image, Cnn::IStorage* model, BObj::CArray<CScalePatches>& scales, bool batch,
                           bool takeAll) const
{
    BObjAssert(image != nullptr);
    const int count = preprocessor.MaxScale - preprocessor.MinScale;
    BObjAssert(scales.IsEmpty() || scales.Size() == count);
    scales.SetSize(count);
    const BObj::CSize size = sizeOf(image);
    // Its ScaleIndex is never set, so with takeAll nextRegion returns the whole image for every
    // smaller scale.
    CScalePatches spare;
    spare.ImageSize = size;
    // The reference is taken after SetSize, as resizing the array could move its entries.
    CScalePatches& largest = scales[count - 1];
    largest.ImageSize = size;
    largest.SearchRegion = nextRegion(largest, size);
    for(int k = count - 1; k >= 0; --k) {
        CScalePatches& entry = scales[k];
        preprocessor.CutScalePatches(k + preprocessor.MinScale, image, entry, false);
        classifyEntry(entry, model, batch);
        // The region for k - 1 is derived from the classifications just made, so this must follow
        // classifyEntry. Index 0 has no smaller scale to prepare.
        if(k > 0) {
            scales[k - 1].SearchRegion = nextRegion(takeAll ? spare : entry, size);
        }
    }
}

// Both branches fill the Classification of each patch in place; the batch one hands all images of
// the scale to the classifier in a single call.
void CDetector::classifyEntry(CScalePatches& entry, Cnn::IStorage* model, bool batch) const
{
    if(batch) {
        BObj::CArray<BObj::CPtr<IImage>> images;
        // Images are gathered in patch order because result i is written to patch i.
        for(const CPatch& patch : entry.Patches) {
            images.Add(patch.Image);
        }
        ClassifyPatches(images, entry.Patches, model);
        return;
    }
    for(CPatch& patch : entry.Patches) {
        patch.Classification = ClassifyPatch(patch.Image.Ptr(), model);
    }
}

CPatchClassification CDetector::ClassifyPatch(IImage* patchImage, Cnn::IStorage* model) const
{
    if(model == nullptr) {
        return classifier.ClassifyWithDefaultModel(patchImage);
    }
    return classifier.Classify(patchImage, model);
}

void CDetector::ClassifyPatches(const BObj::CArray<BObj::CPtr<IImage>>& patchImages, BObj::CArray<CPatch>& patches,
                                Cnn::IStorage* model) const
{
    // Returning early also avoids fetching the default model for a scale on which no patch was
    // cut.
    if(patchImages.IsEmpty()) {
        return;
    }
    BObj::CPtr<Cnn::IStorage> storage(model);
    if(storage == nullptr) {
        storage = CClassifier::GetDefaultModel();
    }
    classifier.ClassifyBatch(patchImages, storage.Ptr(), patches);
}

// The default model is resolved before the cascade starts, so all scales use one storage. Large,
// Small and Unknown patches still steer the search but are left out of the output.
void CDetector::GetNormalTextPatches(IImage* image, BObj::CArray<CPatch>& patches, Cnn::IStorage* model) const
{
    BObjAssert(image != nullptr && patches.IsEmpty());
    BObj::CPtr<Cnn::IStorage> storage(model);
    if(storage == nullptr) {
        storage = CClassifier::GetDefaultModel();
    }
    const BObj::CPtr<IImage> gray = ConvertImageToGray(image);
    BObj::CArray<CScalePatches> scales;
    runCascade(gray.Ptr(), storage.Ptr(), scales, true, false);
    appendPatches(scales, true, patches);
}

void CDetector::GetAllPatches(IImage* image, BObj::CArray<CPatch>& patches, Cnn::IStorage* model,
                              bool takeAll) const
{
    BObjAssert(image != nullptr && patches.IsEmpty());
    const BObj::CPtr<IImage> gray = ConvertImageToGray(image);
    BObj::CArray<CScalePatches> scales;
    // A null model is passed on as it is; ClassifyPatch then takes the default-model path for each
    // patch.
    runCascade(gray.Ptr(), model, scales, false, takeAll);
    appendPatches(scales, false, patches);
}

void CDetector::GetRegionPatches(IImage* image, int textHeight, BObj::CArray<CPatch>& patches, IRegion* region,
                                 Cnn::IStorage* model) const
{
    BObjAssert(image != nullptr && patches.IsEmpty());
    const BObj::CSize sourceSize = sizeOf(image);
    // Only the bounding box of the region counts: for an irregular region, patches may also cover
    // parts of the box outside it.
    const BObj::CRect sourceBox =
        region != nullptr ? region->GetBoundingRect() : BObj::CRect(0, 0, sourceSize.cx, sourceSize.cy);
    const BObj::CPtr<ICompoundCoordinatesConverter> converter = createConverter();
    const BObj::CPtr<IImage> working = preprocessor.PrepareForTextHeight(image, textHeight, converter.Ptr());
    const BObj::CSize size = sizeOf(working.Ptr());

    // The box of the search region carried into the working image.
    double left = sourceBox.left;
    double top = sourceBox.top;
    double right = sourceBox.right;
    double bottom = sourceBox.bottom;
    // The converter received the image's transformation in PrepareForTextHeight, so points can be
    // carried over only after that call. Two opposite corners are enough to describe the box.
    converter->ConvertFloatPoint(left, top);
    converter->ConvertFloatPoint(right, bottom);
    BObj::CRect box(Zentrope::Round(left), Zentrope::Round(top), Zentrope::Round(right), Zentrope::Round(bottom));
    const BObj::CSize patchSize = preprocessor.PatchSize;
    // A box smaller than a patch in either direction is widened about its centre. Each side gets
    // half the difference, rounded up: for a patch side of 256, a box of 100 gets 157 / 2 = 78 on
    // both sides and becomes 256, while 101 also gets 78 and becomes 257. A side already large
    // enough gives 0, so it is never shrunk.
    if(box.Height() < patchSize.cy || box.Width() < patchSize.cx) {
        const auto widening = [](int patchSide, int boxSide) {
            const int difference = patchSide - boxSide;
            return std::max(0, (difference + (difference > 0 ? 1 : -1)) / 2);
        };
        box.InflateRect(widening(patchSize.cx, box.Width()), widening(patchSize.cy, box.Height()));
    }
    BObj::CRect clipped;
    // Clipping comes after the widening, so near an image edge the box may again be smaller than a
    // patch.
    clipped.IntersectRect(box, BObj::CRect(0, 0, size.cx, size.cy));

    CScalePatches entry;
    entry.SearchRegion = CreateRectRegion(clipped);
    preprocessor.CutScalePatches(0, working.Ptr(), entry, true);
    for(CPatch& patch : entry.Patches) {
        patch.Classification = ClassifyPatch(patch.Image.Ptr(), model);
        patches.Add(patch);
    }
}

BObj::CPtr<IImage> CDetector::Preprocess(IImage* image) const
{
    // No converter is needed, as the caller gets only the image and no coordinates are carried
    // over.
    return preprocessor.Prepare(image, nullptr);
}

BObj::CSize CDetector::GetPatchGridSize(const BObj::CSize& imageSize, int scale) const
{
    // For scale -1 the factor 0.5 rounds to 1, so the grid equals that of scale 0; for -2, 0.25
    // rounds to 0 and the assertion stops the division by zero below.
    const int f = Zentrope::Round(std::pow(2.0, scale));
    BObjAssert(f >= 1);
    // The reduced side is rounded to the nearest pixel, then the patches are counted rounding up.
    // For a patch side of 256, a width of 1000 at scale 1 becomes 1001 / 2 = 500 and needs 755 /
    // 256 = 2 columns.
    const auto reduce = [f](int side) { return side > 0 ? (side + f / 2) / f : (side - f / 2) / f; };
    const auto count = [](int side, int patchSide) {
        return side >= 1 ? (side + patchSide - 1) / patchSide : side / patchSide;
    };
    return BObj::CSize(count(reduce(imageSize.cx), preprocessor.PatchSize.cx),
                       count(reduce(imageSize.cy), preprocessor.PatchSize.cy));
}

} // namespace

} // namespace Image::LanguageGroup

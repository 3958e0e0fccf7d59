/*
 * Turns the three outputs of a segmentation network into instances, each with a class, a score and
 * a soft mask. CSoloInstanceSegmentator runs the network on one image and passes the output blobs
 * to Decode, which builds a mask per promising cell and class, rescores and filters the masks,
 * drops overlapping ones and resizes the rest. Inside Decode the candidates live in parallel lists
 * of masks, areas, scores and labels, so a step that drops or reorders candidates has to apply the
 * same index list to each list still in use.
 */
#include "cnn/SoloInstanceSegmentation.h"
#include "cnn/Runner.h"
#include "cnnservices/ColorImageFiller.h"
#include "brioobj/System.h"
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace Image::Cnn {

CInstance::CInstance(int instanceClass, BObj::CArray<float> instanceMask, float instanceScore) :
    classIndex(instanceClass), mask(std::move(instanceMask)), score(instanceScore)
{
}

// The count is a number promised in advance, and AddInstance refuses to go beyond it; zero is
// allowed, for an image without instances.
CInstanceSegmentationResult::CInstanceSegmentationResult(const BObj::CSize& maskSize, int classes, int count) :
    size(maskSize), classesCount(classes), instancesCount(count)
{
    BObjAssert(classes >= 1 && count >= 0 && size.cx >= 1 && size.cy >= 1);
}

BObj::CPtr<CInstance> CInstanceSegmentationResult::GetInstance(int index) const
{
    BObjAssert(index >= 0 && index < instances.Size());
    return instances[index];
}

void CInstanceSegmentationResult::AddInstance(CInstance* instance)
{
    BObjAssert(instance != nullptr && instances.Size() < instancesCount);
    instances.Add(BObj::CPtr<CInstance>(instance));
}

namespace {

// A list of masks of one size on the engine: `count` list items of
// height x width values (no blob when the list is empty).
struct CMasks {
    // Null when Count is 0, so code that touches it is guarded by Count or loops over it.
    BObj::CPtr<VexML::CDnnBlob> Blob;
    int Count = 0;
    int Height = 0;
    int Width = 0;
    VexML::TBlobType Type = VexML::CT_Float;

    int MaskSize() const { return Height * Width; }
};

CMasks createMasks(VexML::IMathEngine& engine, VexML::TBlobType type, int count, int height, int width)
{
    CMasks masks;
    masks.Count = count;
    masks.Height = height;
    masks.Width = width;
    masks.Type = type;
    if(count > 0) {
        VexML::CBlobDesc desc(type);
        desc.SetDimSize(VexML::BD_ListSize, count);
        desc.SetDimSize(VexML::BD_Height, height);
        desc.SetDimSize(VexML::BD_Width, width);
        masks.Blob = VexML::CDnnBlob::CreateBlob(engine, type, desc);
    }
    return masks;
}

template<class T>
std::vector<T> selectByIndices(const std::vector<T>& values, const std::vector<int>& indices)
{
    // The result follows the order of the indices, so the one function serves both to drop entries
    // and to sort them: values 5, 6, 7 with indices 2, 0 give 7, 5.
    std::vector<T> selected;
    selected.reserve(indices.size());
    for(const int index : indices) {
        BObjAssert(index >= 0 && index < static_cast<int>(values.size()));
        selected.push_back(values[static_cast<std::size_t>(index)]);
    }
    return selected;
}

// One vector copy on the engine per kept mask.
CMasks selectByIndices(VexML::IMathEngine& engine, const CMasks& masks, const std::vector<int>& indices)
{
    CMasks selected = createMasks(engine, masks.Type, static_cast<int>(indices.size()), masks.Height, masks.Width);
    const int size = masks.MaskSize();
    for(std::size_t k = 0; k < indices.size(); ++k) {
        const int index = indices[k];
        BObjAssert(index >= 0 && index < masks.Count);
        if(masks.Type == VexML::CT_Float) {
            engine.VectorCopy(selected.Blob->GetData<float>() + static_cast<std::ptrdiff_t>(k) * size,
                masks.Blob->GetData<float>() + static_cast<std::ptrdiff_t>(index) * size, size);
        } else {
            engine.VectorCopy(selected.Blob->GetData<int>() + static_cast<std::ptrdiff_t>(k) * size,
                masks.Blob->GetData<int>() + static_cast<std::ptrdiff_t>(index) * size, size);
        }
    }
    return selected;
}

// The indices 0 .. n - 1 by decreasing score, at most `limit` of them.
std::vector<int> orderByScore(const std::vector<float>& scores, int limit)
{
    std::vector<int> order(scores.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps equal scores in index order, so the result is repeatable: 0.2, 0.9, 0.9
    // with a limit of 2 gives 1, 2.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return scores[a] > scores[b]; });
    if(static_cast<int>(order.size()) > limit) {
        order.resize(static_cast<std::size_t>(limit));
    }
    return order;
}

// Host access to a blob's values for the duration of a scope; the buffer
// goes back without copying (the values are only read).
template<class T>
class CReadBuffer {
public:
    explicit CReadBuffer(VexML::CDnnBlob& source) :
        blob(source), data(source.GetBuffer<T>(0, source.GetDataSize(), true))
    {
    }
    ~CReadBuffer()
    {
        try {
            blob.ReleaseBuffer(data, false);
        } catch(const std::exception&) {
            // Giving a read buffer back changes nothing: report and go on.
            BObj::BrioBreakPoint();
        }
    }
    CReadBuffer(const CReadBuffer&) = delete;
    CReadBuffer& operator=(const CReadBuffer&) = delete;
    const T* Data() const { return data; }

private:
    VexML::CDnnBlob& blob;
    T* data;
};

} // namespace

CSoloInstanceSegmentationPostprocessor::CSoloInstanceSegmentationPostprocessor(VexML::IMathEngine& mathEngine,
    const BObj::CSize& targetSize) :
    MathEngine(mathEngine), TargetSize(targetSize)
{
}

// Reshapes the caller's blobs in place, so they must not be needed afterwards in their old shape;
// Segment passes copies. The scores need one entry per grid cell and class, the x masks one mask
// per grid column and the y masks one per grid row. With no candidate the result is empty, not
// null.
BObj::CPtr<CInstanceSegmentationResult> CSoloInstanceSegmentationPostprocessor::Decode(VexML::CDnnBlob* classScores,
    VexML::CDnnBlob* xMasks, VexML::CDnnBlob* yMasks) const
{
    // 1. Shapes.
    BObjAssert(classScores != nullptr && xMasks != nullptr && yMasks != nullptr);
    BObjAssert(xMasks->HasEqualDimensions(*yMasks));
    const int cells = classScores->DimSize(VexML::BD_BatchLength);
    const int classes = classScores->DimSize(VexML::BD_BatchWidth);
    VexML::CBlobDesc scoresDesc(VexML::CT_Float);
    scoresDesc.SetDimSize(VexML::BD_Height, cells);
    scoresDesc.SetDimSize(VexML::BD_Width, classes);
    classScores->ReinterpretDimensions(scoresDesc);
    // The number of x masks is the side of the grid; the y masks have the same number by the
    // equality check above.
    const int gridSize = xMasks->GetObjectCount();
    const int height = xMasks->GetHeight();
    const int width = xMasks->GetWidth();
    VexML::CBlobDesc masksDesc(VexML::CT_Float);
    masksDesc.SetDimSize(VexML::BD_ListSize, gridSize);
    masksDesc.SetDimSize(VexML::BD_Height, height);
    masksDesc.SetDimSize(VexML::BD_Width, width);
    xMasks->ReinterpretDimensions(masksDesc);
    yMasks->ReinterpretDimensions(masksDesc);
    BObjAssert(xMasks->HasEqualDimensions(*yMasks));
    BObjAssert(TargetSize.cx >= 1 && TargetSize.cy >= 1);

    // 2. Candidates: (cell, class) pairs whose score passes the threshold.
    std::vector<int> candidateCells;
    std::vector<float> scores;
    std::vector<int> labels;
    {
        // The score of class c lies at cell * classes + c. The block ends the host access before
        // the engine works on the masks.
        const CReadBuffer<float> values(*classScores);
        for(int cell = 0; cell < cells; ++cell) {
            for(int c = 0; c < classes; ++c) {
                const float score = values.Data()[static_cast<std::size_t>(cell) * classes + c];
                // A cell can become several candidates, one for each class above the threshold;
                // they start from the same soft mask.
                if(score > ScoreThreshold) {
                    candidateCells.push_back(cell);
                    scores.push_back(score);
                    // 4. Labels.
                    labels.push_back(c);
                }
            }
        }
    }

    // 3. Soft masks: x mask of the cell's column times y mask of its row.
    const int maskSize = height * width;
    CMasks soft = createMasks(MathEngine, VexML::CT_Float, static_cast<int>(candidateCells.size()), height, width);
    for(int k = 0; k < soft.Count; ++k) {
        const int cell = candidateCells[static_cast<std::size_t>(k)];
        // Cells are numbered row by row: with a grid of 40, cell 85 is column 5 of row 2.
        const int column = cell % gridSize;
        const int row = cell / gridSize;
        BObjAssert(column < xMasks->GetListSize() && row < yMasks->GetListSize());
        MathEngine.VectorEltwiseMultiply(xMasks->GetData<float>() + static_cast<std::ptrdiff_t>(column) * maskSize,
            yMasks->GetData<float>() + static_cast<std::ptrdiff_t>(row) * maskSize,
            soft.Blob->GetData<float>() + static_cast<std::ptrdiff_t>(k) * maskSize, maskSize);
    }

    // 5, 6. Binary masks and their areas.
    CMasks binary = createMasks(MathEngine, VexML::CT_Int, soft.Count, height, width);
    std::vector<int> areas(static_cast<std::size_t>(soft.Count), 0);
    if(soft.Count > 0) {
        const CReadBuffer<float> values(*soft.Blob);
        std::vector<int> bits(static_cast<std::size_t>(soft.Blob->GetDataSize()));
        for(std::size_t i = 0; i < bits.size(); ++i) {
            bits[i] = values.Data()[i] > MaskThreshold ? 1 : 0;
            // Integer division finds the mask a value belongs to: with masks of 6 values, value 13
            // counts for mask 2.
            areas[i / static_cast<std::size_t>(maskSize)] += bits[i];
        }
        binary.Blob->CopyFrom(bits.data());
    }

    // 7. Area filter.
    std::vector<int> kept;
    for(int k = 0; k < soft.Count; ++k) {
        // The kept areas are the divisors in step 8: with a MinMaskArea of 0 or more, none of them
        // is 0.
        if(areas[static_cast<std::size_t>(k)] > MinMaskArea) {
            kept.push_back(k);
        }
    }
    // candidateCells is left as it was, for the cells are not needed once the soft masks exist;
    // from here its positions need not match the other lists.
    soft = selectByIndices(MathEngine, soft, kept);
    binary = selectByIndices(MathEngine, binary, kept);
    scores = selectByIndices(scores, kept);
    labels = selectByIndices(labels, kept);
    areas = selectByIndices(areas, kept);

    // 8. Mask scores: the mean soft value inside the binary mask.
    BObjAssert(soft.Type == VexML::CT_Float && binary.Type == VexML::CT_Int);
    BObjAssert(soft.Count == static_cast<int>(areas.size()) && binary.Count == soft.Count);
    if(soft.Count > 0) {
        const CReadBuffer<float> values(*soft.Blob);
        const CReadBuffer<int> bits(*binary.Blob);
        for(int k = 0; k < soft.Count; ++k) {
            float sum = 0;
            for(int i = 0; i < maskSize; ++i) {
                const std::size_t at = static_cast<std::size_t>(k) * maskSize + i;
                if(bits.Data()[at] == 1) {
                    sum += values.Data()[at];
                }
            }
            // A score of 0.8 with soft values 0.9 and 0.7 inside the mask gets the factor 1.6 / 2
            // and becomes 0.64. The order below uses this product, not the class score alone.
            scores[static_cast<std::size_t>(k)] *= sum / static_cast<float>(areas[static_cast<std::size_t>(k)]);
        }
    }

    // 9. Order by score and keep the best candidates.
    std::vector<int> order = orderByScore(scores, MaxCandidates);
    // Suppression relies on this falling order: of two overlapping masks the earlier one scores at
    // least as high and is the one kept.
    binary = selectByIndices(MathEngine, binary, order);
    soft = selectByIndices(MathEngine, soft, order);
    areas = selectByIndices(areas, order);
    scores = selectByIndices(scores, order);
    labels = selectByIndices(labels, order);

    // 10. Suppression of overlapping candidates of the same class.
    BObjAssert(binary.Type == VexML::CT_Int);
    const int n = binary.Count;
    BObjAssert(static_cast<int>(labels.size()) == n && static_cast<int>(areas.size()) == n
        && static_cast<int>(scores.size()) == n);
    std::vector<bool> suppressed(static_cast<std::size_t>(n), false);
    if(n > 0) {
        const CReadBuffer<int> bits(*binary.Blob);
        for(int i = 0; i + 1 < n; ++i) {
            // A suppressed mask suppresses nothing: if A overlaps B and B overlaps C but A does
            // not overlap C, then B goes and C stays.
            if(suppressed[static_cast<std::size_t>(i)]) {
                continue;
            }
            const int* first = bits.Data() + static_cast<std::size_t>(i) * maskSize;
            for(int j = i + 1; j < n; ++j) {
                // Masks of different classes do not compete, even identical ones from one cell.
                if(suppressed[static_cast<std::size_t>(j)] || labels[static_cast<std::size_t>(j)] != labels[static_cast<std::size_t>(i)]) {
                    continue;
                }
                const int* second = bits.Data() + static_cast<std::size_t>(j) * maskSize;
                int intersection = 0;
                for(int p = 0; p < maskSize; ++p) {
                    intersection += first[p] & second[p];
                }
                const int unionArea = areas[static_cast<std::size_t>(i)] + areas[static_cast<std::size_t>(j)] - intersection;
                // Areas 10 and 8 sharing 6 pixels have a union of 12 and a ratio of 0.5. The test
                // for an empty union comes first, so the division never sees 0. MaskThreshold,
                // which also cut the soft masks to bits, is the limit here, so changing it moves
                // both.
                if(unionArea < 1 || static_cast<float>(intersection) / static_cast<float>(unionArea) > MaskThreshold) {
                    suppressed[static_cast<std::size_t>(j)] = true;
                }
            }
        }
    }
    std::vector<int> keep;
    for(int k = 0; k < n; ++k) {
        if(!suppressed[static_cast<std::size_t>(k)]) {
            keep.push_back(k);
        }
    }
    // 11.
    soft = selectByIndices(MathEngine, soft, keep);
    scores = selectByIndices(scores, keep);
    labels = selectByIndices(labels, keep);

    // 12. Order again and keep the best instances.
    order = orderByScore(scores, MaxInstances);
    soft = selectByIndices(MathEngine, soft, order);
    scores = selectByIndices(scores, order);
    labels = selectByIndices(labels, order);

    // 13. Resize the soft masks to the target size: rows, then columns.
    BObjAssert(soft.Type == VexML::CT_Float);
    const int targetHeight = TargetSize.cy;
    const int targetWidth = TargetSize.cx;
    CMasks resized = createMasks(MathEngine, VexML::CT_Float, soft.Count, targetHeight, targetWidth);
    if(soft.Count > 0) {
        const float heightScale = static_cast<float>(targetHeight) / static_cast<float>(height);
        const float widthScale = static_cast<float>(targetWidth) / static_cast<float>(width);
        // The engine derives the new length from the scale; it must give the
        // target exactly, or the passes would write past their blobs.
        BObjAssert(std::llround(static_cast<double>(height) * heightScale) == targetHeight
            && std::llround(static_cast<double>(width) * widthScale) == targetWidth);
        CMasks taller = createMasks(MathEngine, VexML::CT_Float, soft.Count, targetHeight, width);
        // For 2 masks of 3 x 4 going to 6 x 8, this pass treats each mask as 3 lines of 4 values
        // and makes 6 lines.
        MathEngine.LinearInterpolation(soft.Blob->GetData<float>(), taller.Blob->GetData<float>(), VexML::IC_HalfPixel,
            VexML::IR_None, soft.Count, height, width, heightScale);
        // Here a line counts as an object of its own with one value per point: the same 2 masks
        // are now 12 lines, each going from 4 to 8 values.
        MathEngine.LinearInterpolation(taller.Blob->GetData<float>(), resized.Blob->GetData<float>(),
            VexML::IC_HalfPixel, VexML::IR_None, soft.Count * targetHeight, width, 1, widthScale);
    }

    // 14. The result.
    BObjAssert(resized.Type == VexML::CT_Float && resized.Count == static_cast<int>(scores.size())
        && resized.Count == static_cast<int>(labels.size()));
    // TargetSize gives the layout of the masks below: the value at x, y is at y * TargetSize.cx +
    // x.
    const BObj::CPtr<CInstanceSegmentationResult> result(
        new CInstanceSegmentationResult(TargetSize, classes, resized.Count));
    const int targetSize = targetHeight * targetWidth;
    for(int k = 0; k < resized.Count; ++k) {
        BObj::CArray<float> mask;
        mask.SetSize(targetSize);
        // Masks leave as soft values; no threshold is applied after resizing.
        MathEngine.DataExchangeTyped(mask.GetPtr(), resized.Blob->GetData<float>() + static_cast<std::ptrdiff_t>(k) * targetSize,
            static_cast<std::size_t>(targetSize));
        result->AddInstance(new CInstance(labels[static_cast<std::size_t>(k)], std::move(mask),
            scores[static_cast<std::size_t>(k)]));
    }
    return result;
}

// The blob names have to match the source and sink layers of the model: an unknown source name
// fails when the image is set, and an unknown sink name gives a null blob that Segment asserts
// against.
CSoloInstanceSegmentator::CSoloInstanceSegmentator(IStorage* modelStorage) :
    storage(modelStorage), inputBlobName("input"), classesBlobName("pred_classes"), maskXBlobName("pred_mask_x"),
    maskYBlobName("pred_mask_y")
{
    BObjAssert(storage != nullptr);
}

BObj::CPtr<CInstanceSegmentationResult> CSoloInstanceSegmentator::Segment(IImage* image) const
{
    BObjAssert(image != nullptr);
    // A runner per call keeps the inputs and outputs of one image apart from the next; the network
    // itself is shared through the storage.
    CImageRunner runner(storage.Ptr());
    runner.SetInputImage(image, inputBlobName);
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> classes = runner.GetOutputBlob(classesBlobName);
    const BObj::CPtr<VexML::CDnnBlob> maskX = runner.GetOutputBlob(maskXBlobName);
    const BObj::CPtr<VexML::CDnnBlob> maskY = runner.GetOutputBlob(maskYBlobName);
    auto* filler = dynamic_cast<IColorImageResizeAndNormalizeDataFiller*>(storage->GetSourceBlobFiller(inputBlobName));
    BObjAssert(filler != nullptr);
    // Masks come out at the size in the filler's resize parameters, not at the image's own size.
    const BObj::CSize targetSize = filler->GetResizeParams().Size;
    BObjAssert(classes != nullptr && maskX != nullptr && maskY != nullptr);
    const CSoloInstanceSegmentationPostprocessor postprocessor(classes->GetMathEngine(), targetSize);
    return postprocessor.Decode(classes.Ptr(), maskX.Ptr(), maskY.Ptr());
}

} // namespace Image::Cnn

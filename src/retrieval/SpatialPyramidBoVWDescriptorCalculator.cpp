/*
 * Turns an image into word histograms over pyramid cells. SetImage just stores the image;
 * Calculate then makes a gray, rescaled working copy, obtains points by detection or from the
 * grid, describes them, finds the nearest word for each and counts the words per cell. Points and
 * cells are both in the working image's pixels, so the two must come from the same width and
 * height. The members share the working image and a flag telling whether the extractor in use
 * already holds it; Calculate resets both at its start.
 */
#include "retrieval/SpatialPyramidBoVWDescriptorCalculator.h"
#include "features/DetectorParams.h"
#include "features/ImageToGray.h"
#include "features/StretchImage.h"
#include "retrieval/VisualWordsAssigner.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace {

// Factors within this ratio of the target area leave the image as it is.
constexpr double AreaTolerance = 1.2;
constexpr int GridStep = 8;
constexpr double GridPointSize = 16.0;
// The radius a descriptor covers over the point size, per extractor.
constexpr double BriskScaleConstant = 31.0 / 12.0;
// The product is rounded to float and widened back, so it differs slightly from the double
// product; dropping the cast would slightly change the size of SIFT grid points.
constexpr double SiftScaleConstant = static_cast<float>(7.5 * 1.4142135623730951);

double scaleConstantOf(int extractorKind)
{
    BObjAssert(extractorKind == PEK_SIFT || extractorKind == PEK_BRISK);
    return extractorKind == PEK_BRISK ? BriskScaleConstant : SiftScaleConstant;
}

// v / k rounded half up, in integers.
int roundedShare(int value, int k)
{
    // Half of k is added before the truncating division. A width of 10 in 4 parts gives the edges
    // 0, 3, 5, 8 and 10, where 2.5 became 3 and 7.5 became 8.
    return value > 0 ? (value + k / 2) / k : 0;
}

} // namespace

BObj::CPtr<IImage> ScaleImageToArea(IImage* image, double area)
{
    BObjAssert(area >= 1);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const double a = static_cast<double>(info->GetWidth()) * info->GetHeight();
    // The ratio is one of areas, so each side is scaled by its square root: 1240000 pixels against
    // a target of 620000 give 2 and a factor of about 0.707. An image of 700000 pixels has a ratio
    // of about 1.13 and is returned as it is.
    if(a / area > AreaTolerance) {
        return StretchImage(image, 1.0 / std::sqrt(a / area), 0);
    }
    if(area / a > AreaTolerance) {
        return StretchImage(image, std::sqrt(area / a), 0);
    }
    return image;
}

void CreateDenseGridPoints(int width, int height, int extractorKind, BObj::CArray<CFeaturePoint>& points)
{
    const double size = GridPointSize / scaleConstantOf(extractorKind);
    // With the present constants the SIFT size is about 16 / 10.607 = 1.51, less than 3.2, so the
    // logarithm is negative and the octave is held at 0. The formula matters once the point size
    // grows.
    const int octave =
        extractorKind == PEK_BRISK ? 0 : static_cast<int>(std::floor(std::max(0.0, std::log2(size / 3.2))));
    points.DeleteAll();
    // A width or height of 8 or less yields no points at all; a width of 17 yields the columns 8
    // and 16.
    for(int y = GridStep; y < height; y += GridStep) {
        for(int x = GridStep; x < width; x += GridStep) {
            CFeaturePoint point;
            point.Position = CFloatPoint{static_cast<double>(x), static_cast<double>(y)};
            point.Size = size;
            point.Angle = -1;
            point.Response = 0;
            point.ClassId = 0;
            point.Octave = octave;
            points.Add(point);
        }
    }
}

// The order in which cells are added is the order of the histograms in the descriptor, so changing
// it makes descriptors incomparable with earlier ones. Level 0 comes first and adds the whole
// image, which BuildCellHistograms relies on. Neighbouring cells compute their shared edge with
// the same expression, so rounding leaves neither gaps nor overlaps.
void BuildPyramidCells(int width, int height, int levels, int layout, BObj::CArray<BObj::CRect>& cells)
{
    BObjAssert(layout == PCL_Grid || layout == PCL_BandsAndStrips);
    cells.DeleteAll();
    for(int level = 0; level < levels; ++level) {
        const int k = 1 << level;
        if(layout == PCL_Grid) {
            for(int i = 0; i < k; ++i) {
                // The vertical index runs fastest, so level 1 is added as top left, bottom left,
                // top right, bottom right.
                for(int j = 0; j < k; ++j) {
                    cells.Add(BObj::CRect(roundedShare(i * width, k), roundedShare(j * height, k),
                                          roundedShare((i + 1) * width, k), roundedShare((j + 1) * height, k)));
                }
            }
            continue;
        }
        for(int i = 0; i < k; ++i) {
            cells.Add(BObj::CRect(0, roundedShare(i * height, k), width, roundedShare((i + 1) * height, k)));
        }
        // At level 0 a strip would be the whole image again, the same as the band just added. Two
        // levels therefore give 1 + 2 + 2 = 5 cells.
        if(k >= 2) {
            for(int i = 0; i < k; ++i) {
                cells.Add(BObj::CRect(roundedShare(i * width, k), 0, roundedShare((i + 1) * width, k), height));
            }
        }
    }
}

void BuildCellHistograms(const BObj::CArray<CVisualWordRecord>& records, const BObj::CArray<BObj::CRect>& cells,
                         int vocabularySize, BObj::CArray<double>& histograms)
{
    histograms.DeleteAll();
    // Emptied first so that counts from an earlier use of the array do not carry over. Word w of
    // cell c is at c * vocabularySize + w.
    histograms.SetSize(cells.Size() * vocabularySize);
    // A point inside the image within half a pixel of its right or bottom
    // edge rounds onto the edge: it is held in the last column or row, so
    // that every point of the image falls in one cell of each level.
    const BObj::CRect whole = cells.IsEmpty() ? BObj::CRect() : cells[0];
    for(const CVisualWordRecord& record : records) {
        BObjAssert(record.Word >= 0 && record.Word < vocabularySize);
        long px = std::lround(record.X);
        long py = std::lround(record.Y);
        if(!cells.IsEmpty()) {
            // In an image 800 wide, X = 799.6 rounds to 800 and is held at 799. The inner maximum
            // keeps the upper bound from falling below the lower one when the first cell is empty,
            // which std::clamp does not allow.
            px = std::clamp<long>(px, whole.left, std::max<long>(whole.left, whole.right - 1));
            py = std::clamp<long>(py, whole.top, std::max<long>(whole.top, whole.bottom - 1));
        }
        for(int c = 0; c < cells.Size(); ++c) {
            const BObj::CRect& cell = cells[c];
            if(cell.left <= px && px < cell.right && cell.top <= py && py < cell.bottom) {
                histograms[c * vocabularySize + record.Word] += 1.0;
            }
        }
    }
    if(!records.IsEmpty()) {
        // Dividing by the number of points, not by the counts of a cell, keeps how the points are
        // spread over the cells: the bins of one grid level sum to 1. From level 1 on, bands and
        // strips sum to 2, as a point lies in one of each. Without points the bins stay as they
        // are and no division by zero occurs.
        const double share = 1.0 / records.Size();
        for(double& bin : histograms) {
            bin *= share;
        }
    }
}

CSpatialPyramidBoVWDescriptorCalculator::CSpatialPyramidBoVWDescriptorCalculator() :
    briskExtractor(BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.BRISKFeaturesExtractor")),
    siftExtractor(BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.SIFTFeaturesExtractor"))
{
    BObjAssert(briskExtractor != nullptr && siftExtractor != nullptr);
}

void CSpatialPyramidBoVWDescriptorCalculator::SetImage(IImage* newImage)
{
    BObjAssert(newImage != nullptr);
    // Dropping the working image here keeps one made from the previous image from being used with
    // the new one.
    image = newImage;
    workingImage = nullptr;
    extractorHasImage = false;
}

IFeaturesExtractor& CSpatialPyramidBoVWDescriptorCalculator::extractorOf(int kind) const
{
    BObjAssert(kind == PEK_SIFT || kind == PEK_BRISK);
    return kind == PEK_BRISK ? *briskExtractor : *siftExtractor;
}

void CSpatialPyramidBoVWDescriptorCalculator::detectPoints(int kind, BObj::CArray<CFeaturePoint>& points)
{
    IFeaturesExtractor& extractor = extractorOf(kind);
    extractor.SetImage(workingImage.Ptr(), nullptr);
    // Tells computeDescriptors that the extractor already holds the working image, so it is not
    // set a second time.
    extractorHasImage = true;
    points.DeleteAll();
    if(kind == PEK_BRISK) {
        const BObj::CPtr<IBriskDetectorParams> params =
            BObj::CreateObject<IBriskDetectorParams>(u"Image.Analysis.BRISKDetectorParams");
        params->SetMaxPointsCount(-1);
        params->SetMaxDetectedPointsCount(-1);
        params->SetOversampling(false);
        params->SetThreshold(20);
        extractor.DetectFeaturePoints(params.Ptr(), points);
    } else {
        const BObj::CPtr<ISIFTDetectorParams> params =
            BObj::CreateObject<ISIFTDetectorParams>(u"Image.Analysis.SIFTDetectorParams");
        params->SetMaxPointsCount(10000);
        params->SetContrastThreshold(0.04);
        extractor.DetectFeaturePoints(params.Ptr(), points);
    }
}

void CSpatialPyramidBoVWDescriptorCalculator::computeDescriptors(int kind, const BObj::CArray<CFeaturePoint>& points,
                                                                 BObj::CArray<CFeaturePointWithDescriptor>& features)
{
    IFeaturesExtractor& extractor = extractorOf(kind);
    // The flag does not say which extractor holds the image. That is enough because Calculate
    // clears it and then passes the same kind to both steps; calls with different kinds would
    // leave the second extractor without the image.
    if(!extractorHasImage) {
        extractor.SetImage(workingImage.Ptr(), nullptr);
        extractorHasImage = true;
    }
    BObj::CArray<CFeaturePoint> described = points;
    BObj::CArray<BObj::CPtr<IPointDescriptor>> descriptors;
    extractor.ComputeDescriptors(nullptr, described, descriptors);
    // Points and descriptors are paired by index below, so their numbers must agree. The pairs use
    // the local array that went through the extractor, not the caller's points.
    BObjAssert(descriptors.Size() == described.Size());
    features.DeleteAll();
    for(int i = 0; i < described.Size(); ++i) {
        features.Add(CFeaturePointWithDescriptor{described[i], descriptors[i]});
    }
}

void CSpatialPyramidBoVWDescriptorCalculator::Calculate(const CSpatialPyramidBoVWDescriptorParams& params,
                                                        CSpatialPyramidBoVWDescriptor& descriptor)
{
    BObjAssert(params.Vocabulary != nullptr && params.Levels >= 1);
    BObjAssert(params.CellLayout == PCL_Grid || params.CellLayout == PCL_BandsAndStrips);
    BObjAssert(params.PointSource == PPS_Detected || params.PointSource == PPS_DenseGrid);
    BObjAssert(params.ExtractorKind == PEK_SIFT || params.ExtractorKind == PEK_BRISK);
    BObjAssert(image != nullptr);
    // Done anew on each call, even for an unchanged image, which is why the flag is cleared with
    // it.
    workingImage = ScaleImageToArea(ConvertImageToGray(image.Ptr()).Ptr(), TargetArea);
    extractorHasImage = false;
    const BObj::CPtr<IImageInfo> info = workingImage->GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();

    BObj::CArray<CFeaturePoint> points;
    if(params.PointSource == PPS_Detected) {
        detectPoints(params.ExtractorKind, points);
    } else {
        CreateDenseGridPoints(width, height, params.ExtractorKind, points);
    }
    BObj::CArray<CFeaturePointWithDescriptor> features;
    computeDescriptors(params.ExtractorKind, points, features);

    const IDescriptorsClustersPattern& vocabulary = *params.Vocabulary;
    CVisualWordsAssigner assigner;
    assigner.InitializeFromPattern(vocabulary, false);
    BObj::CArray<CVisualWordRecord> records;
    for(const CFeaturePointWithDescriptor& feature : features) {
        BObjAssert(feature.Descriptor->IsBinary() == vocabulary.IsBinary());
        // The position is stored in working image pixels, the same coordinates the cells are built
        // in below.
        records.Add(CVisualWordRecord{feature.Point.Position.x, feature.Point.Position.y,
                                      assigner.FindNearestWord(*feature.Descriptor)});
    }

    BObj::CArray<BObj::CRect> cells;
    BuildPyramidCells(width, height, params.Levels, params.CellLayout, cells);
    // Readers need this number to split the flat histogram array into cells, so it is taken from
    // the same vocabulary that supplied the words.
    descriptor.VocabularySize = vocabulary.GetClusters().Size();
    descriptor.Levels = params.Levels;
    BuildCellHistograms(records, cells, descriptor.VocabularySize, descriptor.Histograms);
}

BOBJ_REGISTER_CLASS(CSpatialPyramidBoVWDescriptorCalculator, u"Image.Analysis.SpatialPyramidBoVWDescriptorCalculator");

} // namespace Image

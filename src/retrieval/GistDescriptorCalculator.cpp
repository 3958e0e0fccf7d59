/*
 * Computes a descriptor by averaging Gabor filter responses over a grid of cells. Each calculation
 * first runs prepare, which checks the parameters and rebuilds the gray working image from the one
 * given to SetImage; calculate then filters that image once per filter and appends the cell means
 * to one array. The drawn form and the point descriptor go through the same two steps, so the
 * array's layout, filter by filter and row by row, is shared by all outputs. SetImage must be
 * called before any calculation.
 */
#include "retrieval/GistDescriptorCalculator.h"
#include "features/ImageToGray.h"
#include "features/StretchImage.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/ToneFilters.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace {

// Filters whose first scales differ by at most this share a row of the
// descriptor image.
constexpr double SameScaleTolerance = 0.001;

BObj::CPtr<IImage> filterImage(IImage* image, const CGaborFilter& filter)
{
    // Parameters and algorithm are created anew for each filter, so nothing carries over from one
    // filter to the next. FirstScale sets the wavelength and SecondScale the sigma.
    const BObj::CPtr<IGaborFilteringParams> params =
        BObj::CreateObject<IGaborFilteringParams>(u"Image.GaborFilteringParams");
    BObjAssert(params != nullptr);
    params->SetSigma(filter.SecondScale);
    params->SetWavelength(filter.FirstScale);
    params->SetOrientation(filter.Orientation);
    params->SetAspectRatio(filter.Shape);
    BObj::CPtr<IAlgorithm> algorithm;
    CreateAlgorithm(algorithm, u"Image.GaborFilteringTransformer", params.Ptr());
    BObj::CPtr<IImage> result;
    ApplyAlgorithm(result, image, algorithm.Ptr(), nullptr);
    return result;
}

BObj::CArray<CGaborFilter> takeFilters(const CGistParams& params)
{
    BObj::CArray<CGaborFilter> filters;
    params.FilterBank->GetFilters(filters);
    BObjAssert(!filters.IsEmpty());
    return filters;
}

} // namespace

void SplitIntoCells(int length, int count, BObj::CArray<int>& cellOfPixel, BObj::CArray<int>& cellLengths)
{
    BObjAssert(count >= 1 && length >= count);
    // The remainder goes one pixel each to the first cells: 10 pixels in 4 cells give base 2 and
    // remainder 2, so the lengths are 3, 3, 2, 2 and the pixels map to 0 0 0 1 1 1 2 2 3 3.
    const int base = length / count;
    const int remainder = length % count;
    cellOfPixel.SetSize(length);
    cellLengths.SetSize(count);
    int pixel = 0;
    for(int cell = 0; cell < count; ++cell) {
        cellLengths[cell] = base + (cell < remainder ? 1 : 0);
        for(int i = 0; i < cellLengths[cell]; ++i) {
            cellOfPixel[pixel++] = cell;
        }
    }
}

void CGistDescriptorCalculator::SetImage(IImage* image)
{
    BObjAssert(image != nullptr);
    sourceImage = image;
    // The working image belongs to the previous source, so it is dropped; prepare makes a new one.
    workingImage = nullptr;
}

void CGistDescriptorCalculator::prepare(const CGistParams& params)
{
    BObjAssert(sourceImage != nullptr);
    BObjAssert(params.Width >= 1 && params.Height >= 1 && params.CellsAcross >= 1 && params.CellsDown >= 1);
    BObjAssert(params.Height % params.CellsDown == 0);
    BObjAssert(params.FilterBank != nullptr && params.FilterBank->GetFiltersCount() >= 1);
    targetWidth = params.Width;
    targetHeight = params.Height;
    cellsAcross = params.CellsAcross;
    cellsDown = params.CellsDown;

    const BObj::CPtr<IImageInfo> sourceInfo = sourceImage->GetInfo();
    // The smaller ratio fits both sides and keeps the proportions: 640 x 480 into 128 x 128 gives
    // min(0.2, 0.267) = 0.2, so about 128 x 96. A source smaller than the target gives a factor
    // above 1.
    const double scale = std::min(static_cast<double>(targetWidth) / sourceInfo->GetWidth(),
                                  static_cast<double>(targetHeight) / sourceInfo->GetHeight());
    workingImage = StretchImage(ConvertImageToGray(sourceImage.Ptr()).Ptr(), scale, 0);

    const BObj::CPtr<IImageInfo> info = workingImage->GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    BObjAssert(width <= targetWidth && height <= targetHeight);
    cellWidth = width / cellsAcross;
    widthRemainder = width % cellsAcross;
    cellHeight = height / cellsDown;
    heightRemainder = height % cellsDown;
    // A long, thin source can fail here although the parameters passed: 1000 x 20 into 128 x 128
    // scales by 0.128 to a height below 3, too little for 4 cells down.
    BObjAssert(cellWidth >= 1 && cellHeight >= 1);
}

void AppendCellMeans(IImage* filtered, int cellsAcross, int cellsDown, BObj::CArray<double>& values)
{
    const BObj::CPtr<IImageInfo> info = filtered->GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    BObj::CArray<int> columnCell;
    BObj::CArray<int> columnWidths;
    BObj::CArray<int> rowCell;
    BObj::CArray<int> rowHeights;
    // Cell sizes come from the filtered image's own sides, so its pixels are all covered even
    // where a side is not a multiple of the cell count.
    SplitIntoCells(width, cellsAcross, columnCell, columnWidths);
    SplitIntoCells(height, cellsDown, rowCell, rowHeights);

    const int first = values.Size();
    // Values already in the array are kept and the new cells follow them. The sums below add onto
    // the new elements, so these must start at zero; the pointer is taken after the resize because
    // growing may move the buffer.
    values.SetSize(first + cellsAcross * cellsDown);
    double* cells = values.GetPtr() + first;
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(filtered);
    for(int y = 0; y < height; ++y) {
        const BYTE* line = reader->GetLine(y);
        double* row = cells + rowCell[y] * cellsAcross;
        for(int x = 0; x < width; ++x) {
            row[columnCell[x]] += line[x] / 255.0;
        }
        reader->ReleaseLine(y);
    }
    for(int r = 0; r < cellsDown; ++r) {
        for(int c = 0; c < cellsAcross; ++c) {
            // Each sum is divided by its own cell's area, since cells can differ by a pixel per
            // side: a 3 x 2 cell of pixels all 255 sums to 6 and gives 1.
            cells[r * cellsAcross + c] /= static_cast<double>(rowHeights[r]) * columnWidths[c];
        }
    }
}

void CGistDescriptorCalculator::calculate(const BObj::CArray<CGaborFilter>& filters,
                                          BObj::CArray<double>& values) const
{
    values.DeleteAll();
    // Room for the whole descriptor is set aside at once, as AppendCellMeans enlarges the array
    // once per filter.
    values.SetBufferSize(filters.Size() * cellsAcross * cellsDown);
    for(const CGaborFilter& filter : filters) {
        AppendCellMeans(filterImage(workingImage.Ptr(), filter).Ptr(), cellsAcross, cellsDown, values);
    }
    BObjAssert(values.Size() == filters.Size() * cellsAcross * cellsDown);
}

void CGistDescriptorCalculator::CalculateDescriptor(const CGistParams& params, BObj::CArray<double>& values)
{
    prepare(params);
    calculate(takeFilters(params), values);
}

void CGistDescriptorCalculator::CreateDescriptorImage(BObj::CPtr<IImage>& image, const CGistParams& params)
{
    prepare(params);
    BObj::CArray<CGaborFilter> filters = takeFilters(params);
    // Sorting comes before calculate, so that filter i and its block of values share an index.
    // Scales are compared exactly here, as a comparison with a tolerance would not be a consistent
    // order for sorting.
    std::stable_sort(filters.begin(), filters.end(), [](const CGaborFilter& a, const CGaborFilter& b) {
        return a.FirstScale != b.FirstScale ? a.FirstScale < b.FirstScale : a.Orientation < b.Orientation;
    });
    BObj::CArray<double> values;
    calculate(filters, values);

    // The group of each filter and its place inside the group.
    BObj::CArray<int> group;
    BObj::CArray<int> place;
    int groups = 0;
    int longest = 0;
    for(int i = 0; i < filters.Size(); ++i) {
        // Each filter is compared with its neighbour and not with the start of its group, so the
        // scales 1.0, 1.0008 and 1.0016 form one group.
        const bool starts = i == 0 || std::abs(filters[i].FirstScale - filters[i - 1].FirstScale) > SameScaleTolerance;
        if(starts) {
            ++groups;
        }
        group.Add(groups - 1);
        place.Add(starts ? 0 : place.Last() + 1);
        longest = std::max(longest, place.Last() + 1);
    }

    const int resolution = GetImageResolution(*sourceImage->GetInfo());
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    // The width is that of the longest group; in shorter groups the pixels to the right of the
    // last filter are not written here.
    services->CreateGrayImage(image, longest * cellsAcross, groups * cellsDown, resolution, ICF_Writable);
    const BObj::CPtr<IGrayImageWriter> writer = GetGrayImageWriter(image.Ptr());
    const int cells = cellsAcross * cellsDown;
    for(int g = 0; g < groups; ++g) {
        for(int r = 0; r < cellsDown; ++r) {
            const int y = g * cellsDown + r;
            BYTE* line = writer->GetLine(y);
            for(int i = 0; i < filters.Size(); ++i) {
                if(group[i] != g) {
                    continue;
                }
                for(int c = 0; c < cellsAcross; ++c) {
                    // With 4 x 4 cells, filter 2, row 1 and column 3 read element 2 * 16 + 1 * 4 +
                    // 3 = 39.
                    const double value = values[i * cells + r * cellsAcross + c];
                    // The cast truncates: 0.5 * 255 = 127.5 is drawn as 127.
                    line[place[i] * cellsAcross + c] = static_cast<BYTE>(static_cast<int>(value * 255));
                }
            }
            writer->ReleaseLine(y);
        }
    }
}

void CGistDescriptorCalculator::CalculatePointDescriptor(BObj::CPtr<IPointDescriptor>& descriptor,
                                                         const CGistParams& params)
{
    BObj::CArray<double> values;
    CalculateDescriptor(params, values);
    const BObj::CPtr<CPointDescriptor> result = new CPointDescriptor();
    result->SetFloat(values.GetPtr(), values.Size());
    // The output is set last, so a failure in the calculation leaves the caller's pointer as it
    // was.
    descriptor = result.Ptr();
}

BOBJ_REGISTER_CLASS(CGistDescriptorCalculator, u"Image.Analysis.GistDescriptorCalculator");

} // namespace Image

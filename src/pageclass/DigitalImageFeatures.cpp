#include "pageclass/DigitalImageFeatures.h"
#include "features/ImageToGray.h"
#include "toolset/CodecBuffers.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include "brioobj/Errors.h"
#include "brioobj/ScopeExit.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace Image {

namespace {

using BObj::CPtr;

// The largest possible sum of a profile and so the largest step: 255 x 512.
constexpr double LargestStep = 255.0 * CDigitalFeaturesExtractor::GridSize;
constexpr float HighestFeature = 1.0001f;

bool isLightGrey(const BYTE* pixel)
{
    const auto [low, high] = std::minmax({pixel[0], pixel[1], pixel[2]});
    return low >= 200 && high - low < 30;
}

// The pixel indexes of the sampling grid along a side: positions from 0 by
// size / 512 added in single precision, each taken at its floor.
std::vector<int> samplePositions(int size)
{
    const float step = static_cast<float>(size) / CDigitalFeaturesExtractor::GridSize;
    std::vector<int> positions;
    float position = 0;
    for(int i = 0; i < CDigitalFeaturesExtractor::GridSize; ++i) {
        const double index = std::floor(position);
        if(index < 0 || index >= size) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        positions.push_back(static_cast<int>(index));
        position += step;
    }
    return positions;
}

// |p[i] - p[i - 1]| for i from 1, largest first, over the largest possible step.
std::vector<double> profileSteps(const std::vector<int>& profile)
{
    std::vector<double> steps;
    for(std::size_t i = 1; i < profile.size(); ++i) {
        steps.push_back(std::abs(static_cast<double>(profile[i]) - profile[i - 1]));
    }
    std::sort(steps.begin(), steps.end(), std::greater<>());
    for(double& step : steps) {
        step /= LargestStep;
    }
    return steps;
}

} // namespace

VexML::CFloatVector CDigitalFeaturesExtractor::Extract(IImage* image)
{
    if(image == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    const CPtr<IImageInfo> info = image->GetInfo();
    if(info.IsNull()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // All state anew, so that an extractor can serve several images.
    *this = CDigitalFeaturesExtractor();
    width = info->GetWidth();
    height = info->GetHeight();
    collectColorRuns(image);
    collectProfiles(image);
    return buildVector();
}

// Runs of one exact colour along the even rows, longer than 20 pixels; light
// grey and white pixels break them. The previous pixel carries over from one
// row to the next, the run counter does not.
void CDigitalFeaturesExtractor::collectColorRuns(IImage* image)
{
    if(image->GetKind() != IK_Color) {
        return;
    }
    const CPtr<IRGBImageReader> reader = GetRGBImageReader(image);
    std::vector<int> runs;
    const auto record = [&runs](int counter) {
        if(counter >= MinRecordedRun) {
            runs.push_back(counter);
        }
    };
    BYTE previous[3] = {0, 0, 0};
    for(int y = 0; y < height; y += 2) {
        const BYTE* line = reader->GetLine(y);
        const BObj::CScopeExit releaseLine([&]() noexcept { reader->ReleaseLine(y); });
        int counter = 0;
        for(int x = 0; x < width; ++x) {
            const BYTE* pixel = line + 3 * x;
            if(isLightGrey(pixel)) {
                record(counter);
                counter = 0;
                std::copy(pixel, pixel + 3, previous);
            } else if(std::equal(pixel, pixel + 3, previous)) {
                ++counter;
            } else {
                record(counter);
                counter = 1;
                std::copy(pixel, pixel + 3, previous);
            }
        }
        record(counter);
    }
    runCount = static_cast<int>(runs.size());
    if(runs.empty()) {
        return;
    }
    maxRun = *std::max_element(runs.begin(), runs.end());
    const long long sum = std::accumulate(runs.begin(), runs.end(), 0LL);
    meanRun = static_cast<double>(sum) / runCount;
    if(runCount == 1) {
        middleRun = runs.front();
    } else {
        std::sort(runs.begin(), runs.end());
        middleRun = runs[static_cast<std::size_t>(DivideRounded(runCount, 2))];
    }
}

namespace {

// The colour pixels of a sampling grid, as an image of the grid's size.
CPtr<IImage> sampledColors(IImage* image, const std::vector<int>& rows, const std::vector<int>& columns)
{
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    const CPtr<IImageInfo> info = image->GetInfo();
    CPtr<IImage> grid;
    services->CreateColorImage(grid, static_cast<int>(columns.size()), static_cast<int>(rows.size()),
        info->GetHorizontalResolution(), info->GetVerticalResolution());
    const CPtr<IRGBImageWriter> writer = dynamic_cast<IRGBImageWriter*>(grid->GetWriter().Ptr());
    BObjAssert(writer != nullptr);
    const CPtr<IRGBImageReader> reader = GetRGBImageReader(image);
    for(std::size_t r = 0; r < rows.size(); ++r) {
        const int y = rows[r];
        const BYTE* line = reader->GetLine(y);
        const BObj::CScopeExit releaseLine([&]() noexcept { reader->ReleaseLine(y); });
        BYTE* target = writer->GetLine(static_cast<int>(r));
        const BObj::CScopeExit releaseTarget([&]() noexcept { writer->ReleaseLine(static_cast<int>(r)); });
        for(std::size_t c = 0; c < columns.size(); ++c) {
            const BYTE* pixel = line + 3 * columns[c];
            BYTE* sample = target + 3 * c;
            sample[0] = pixel[0];
            sample[1] = pixel[1];
            sample[2] = pixel[2];
        }
    }
    return grid;
}

} // namespace

// The row and column sums of the gray image over the sampling grid, and their
// steps. A colour image has only the grid's pixels converted: the conversion
// goes pixel by pixel, so they are those of the whole image converted.
void CDigitalFeaturesExtractor::collectProfiles(IImage* image)
{
    std::vector<int> columns = samplePositions(width);
    std::vector<int> rows = samplePositions(height);
    CPtr<IImage> gray(image);
    if(image->GetKind() == IK_Color) {
        gray = ConvertImageToGray(sampledColors(image, rows, columns).Ptr());
        std::iota(columns.begin(), columns.end(), 0);
        std::iota(rows.begin(), rows.end(), 0);
    } else if(image->GetKind() != IK_Gray) {
        gray = ConvertImageToGray(image);
    }
    const CPtr<IGrayImageReader> reader = GetGrayImageReader(gray.Ptr());
    std::vector<int> rowProfile(GridSize, 0);
    std::vector<int> columnProfile(GridSize, 0);
    for(std::size_t r = 0; r < rows.size(); ++r) {
        const int y = rows[r];
        const BYTE* line = reader->GetLine(y);
        const BObj::CScopeExit releaseLine([&]() noexcept { reader->ReleaseLine(y); });
        for(std::size_t c = 0; c < columns.size(); ++c) {
            const int value = line[columns[c]];
            rowProfile[r] += value;
            columnProfile[c] += value;
        }
    }
    rowProfileSteps = profileSteps(rowProfile);
    columnProfileSteps = profileSteps(columnProfile);
    if(rowProfileSteps.size() != columnProfileSteps.size()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

VexML::CFloatVector CDigitalFeaturesExtractor::buildVector() const
{
    std::vector<double> values = {
        runCount / (std::ceil(width / 20.0) * std::ceil(height * 0.5)),
        static_cast<double>(maxRun) / width,
        static_cast<double>(middleRun) / width,
        meanRun / width,
    };
    values.insert(values.end(), rowProfileSteps.begin(), rowProfileSteps.end());
    values.insert(values.end(), columnProfileSteps.begin(), columnProfileSteps.end());
    if(values.size() != FeaturesCount) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    VexML::CFloatVector features(FeaturesCount);
    for(int i = 0; i < FeaturesCount; ++i) {
        const auto value = static_cast<float>(values[static_cast<std::size_t>(i)]);
        if(!(value >= 0.0f && value <= HighestFeature)) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        features.SetAt(i, value);
    }
    return features;
}

} // namespace Image

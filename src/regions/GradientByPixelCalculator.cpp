/*
 * Computes gray-level gradients from a window of three rows borrowed from the image's reader.
 * GetGradient moves the window through SelectRow, which gives the old rows back before taking new
 * ones, so calls that stay on one row reuse its pointers. The smoothing function is independent of
 * the class and hands its work to a named transformer.
 */
#include "regions/GradientByPixelCalculator.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/Algorithm.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cmath>

namespace Image {

CGradientByPixelCalculator::CGradientByPixelCalculator(IImage* source)
{
    BObjAssert(source != nullptr);
    image = source;
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    width = info->GetWidth();
    height = info->GetHeight();
    const BObj::CPtr<BObj::IObject> anyReader = image->GetReader();
    reader = CastToGrayImageReader(anyReader.Ptr());
}

CGradientByPixelCalculator::~CGradientByPixelCalculator()
{
    try {
        ReleaseRows();
    } catch(const std::exception& e) {
        BObj::TraceDestructorException("CGradientByPixelCalculator", e);
    }
}

void CGradientByPixelCalculator::SelectRow(int y)
{
    if(y == currentIndex) {
        return;
    }
    ReleaseRows();
    currentRow = reader->GetLine(y);
    currentIndex = y;
    // At the top or bottom edge the neighbour is only an alias of the current row, not a second
    // GetLine, so ReleaseRows must skip it under the same conditions.
    previousRow = y > 0 ? reader->GetLine(y - 1) : currentRow;
    nextRow = y != height - 1 ? reader->GetLine(y + 1) : currentRow;
}

void CGradientByPixelCalculator::ReleaseRows()
{
    if(currentIndex == -1) {
        return;
    }
    const int y = currentIndex;
    // Cleared before the releases, so that if one throws, a later call or the destructor does not
    // release the same rows again.
    currentIndex = -1;
    currentRow = previousRow = nextRow = nullptr;
    reader->ReleaseLine(y);
    if(y > 0) {
        reader->ReleaseLine(y - 1);
    }
    if(y != height - 1) {
        reader->ReleaseLine(y + 1);
    }
}

void CGradientByPixelCalculator::GetGradient(int x, int y, int& dx, int& dy)
{
    SelectRow(y);
    // Differences are not halved: levels 10, 20, 50 give dx = 40 at the middle pixel, and 10 at x
    // = 0, where the left index is clamped.
    dx = currentRow[std::min(width - 1, x + 1)] - currentRow[std::max(x - 1, 0)];
    dy = nextRow[x] - previousRow[x];
}

double CGradientByPixelCalculator::GetGradientMagnitude(int x, int y)
{
    int dx = 0;
    int dy = 0;
    GetGradient(x, y, dx, dy);
    // Each difference lies within -255 .. 255, so the sum is at most 130050 and fits an int.
    return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

BObj::CPtr<IImage>& SmoothImageByGauss(BObj::CPtr<IImage>& result, IImage* image, double sigma,
    BObj::IObject* callback)
{
    const BObj::CPtr<IGaussSmoothingParams> params =
        BObj::CreateObject<IGaussSmoothingParams>(u"Image.GaussSmoothingParams");
    BObjAssert(params != nullptr);
    params->SetSigma(sigma);
    ApplyTransformer(result, image, u"Image.GaussSmoothingTransformer", params.Ptr(), callback);
    return result;
}

} // namespace Image

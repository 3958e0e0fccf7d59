// Gradient magnitudes of a gray image at single pixels, from central
// differences of the raw gray levels, read row by row through the image's
// gray reader with a window of three rows. And the Gauss smoothing of an
// image by the image module's transformer.
#pragma once
#include "image/Image.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

class CGradientByPixelCalculator : public virtual BObj::IObject {
public:
    // The image must be given and its reader must be a gray reader
    // (internal errors otherwise). No row is read yet.
    explicit CGradientByPixelCalculator(IImage* image);
    ~CGradientByPixelCalculator() override;

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

    // Makes row y current: nothing when it already is; otherwise the old
    // rows are released and rows y - 1, y and y + 1 read (the current row
    // stands in for a missing neighbour at the top and the bottom).
    void SelectRow(int y);
    // Hands the current window back to the reader.
    void ReleaseRows();
    const BYTE* GetCurrentRow() const { return currentRow; }
    const BYTE* GetPreviousRow() const { return previousRow; }
    const BYTE* GetNextRow() const { return nextRow; }

    // sqrt(dx^2 + dy^2) with dx = c[min(w - 1, x + 1)] - c[max(x - 1, 0)] and
    // dy = n[x] - p[x]. The point must lie inside the image (not checked).
    double GetGradientMagnitude(int x, int y);
    // The central differences dx and dy of GetGradientMagnitude.
    void GetGradient(int x, int y, int& dx, int& dy);

private:
    BObj::CPtr<IImage> image;
    int width = 0;
    int height = 0;
    BObj::CPtr<IGrayImageReader> reader;
    int currentIndex = -1;
    const BYTE* currentRow = nullptr;
    const BYTE* previousRow = nullptr;
    const BYTE* nextRow = nullptr;
};

// A Gauss-smoothed copy of the image ("Image.GaussSmoothingTransformer" with
// "Image.GaussSmoothingParams" of the sigma), written into the result.
BObj::CPtr<IImage>& SmoothImageByGauss(BObj::CPtr<IImage>& result, IImage* image, double sigma,
    BObj::IObject* callback);

} // namespace Image

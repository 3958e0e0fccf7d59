// The GIST descriptor, "Image.Analysis.GistDescriptorCalculator": a whole
// image described by the mean responses of a bank of Gabor filters over a
// coarse grid of cells. The image is converted to gray, resized to fit the
// working size and filtered once per filter by "Image.GaborFilteringTransformer";
// each filtered image gives the mean of (pixel / 255) of every cell.
#pragma once
#include "features/GaborFilterBank.h"
#include "features/PointDescriptor.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

struct CGistParams {
    // At least one filter.
    BObj::CPtr<IGaborFilterBank> FilterBank;
    // The working image fits Width x Height; Height is a multiple of CellsDown.
    int Width = 0;
    int Height = 0;
    int CellsAcross = 0;
    int CellsDown = 0;
};

// Every broken precondition is an internal error: no image set, parameters
// out of range, an empty bank, cells smaller than one pixel.
class IGistDescriptorCalculator : public virtual BObj::IObject {
public:
    // Keeps the image (not null) and drops the working image.
    virtual void SetImage(IImage* image) = 0;
    // For each filter in bank order, each cell row from the top, each cell
    // column from the left: the cell's mean response in [0, 1]. The length is
    // filters x CellsAcross x CellsDown.
    virtual void CalculateDescriptor(const CGistParams& params, BObj::CArray<double>& values) = 0;
    // A gray image drawing the descriptor: filters sorted by first scale,
    // then orientation; one band of CellsDown rows per group of equal first
    // scale (within 0.001), the group's filters side by side, CellsAcross
    // columns each; a pixel is the cell's value x 255.
    virtual void CreateDescriptorImage(BObj::CPtr<IImage>& image, const CGistParams& params) = 0;
    // The descriptor as a new float point descriptor.
    virtual void CalculatePointDescriptor(BObj::CPtr<IPointDescriptor>& descriptor, const CGistParams& params) = 0;
};

class CGistDescriptorCalculator : public IGistDescriptorCalculator {
public:
    void SetImage(IImage* image) override;
    void CalculateDescriptor(const CGistParams& params, BObj::CArray<double>& values) override;
    void CreateDescriptorImage(BObj::CPtr<IImage>& image, const CGistParams& params) override;
    void CalculatePointDescriptor(BObj::CPtr<IPointDescriptor>& descriptor, const CGistParams& params) override;

private:
    int targetWidth = 0;
    int targetHeight = 0;
    int cellsAcross = 0;
    int cellsDown = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    BObj::CPtr<IImage> sourceImage;
    BObj::CPtr<IImage> workingImage;
    int widthRemainder = 0;
    int heightRemainder = 0;

    void prepare(const CGistParams& params);
    void calculate(const BObj::CArray<CGaborFilter>& filters, BObj::CArray<double>& values) const;
};

// The cell of each pixel along one side: `count` cells over `length` pixels,
// the first (length mod count) one pixel longer. The lengths of the cells
// go to `cellLengths`.
void SplitIntoCells(int length, int count, BObj::CArray<int>& cellOfPixel, BObj::CArray<int>& cellLengths);

// Appends the cells' means of (pixel / 255) of a gray image, row by row, in
// one pass over its lines; each side must hold at least one pixel per cell.
void AppendCellMeans(IImage* filtered, int cellsAcross, int cellsDown, BObj::CArray<double>& values);

} // namespace Image

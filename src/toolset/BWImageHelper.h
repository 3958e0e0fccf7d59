// Free functions on the image module's black-and-white images: line-by-line
// union and intersection, conversion between images and regions, the copy
// into a CRLEImageData and the connected areas. Broken preconditions (a
// wrong image kind, different sizes, a region outside the image, lines that
// break the run-length form) are internal errors; the result stays empty.
#pragma once
#include "toolset/RLEImageData.h"
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include <vector>

namespace Image::BWImageHelper {

using TLineOperation = DWORD* (*)(const DWORD* a, const DWORD* b, DWORD* destination, const DWORD* destinationEnd);

void CombineImages(BObj::CPtr<IImage>& result, IImage* a, IImage* b, TLineOperation operation);
void UniteImages(BObj::CPtr<IImage>& result, IImage* a, IImage* b);
void IntersectImages(BObj::CPtr<IImage>& result, IImage* a, IImage* b);

void CreateRLEImageData(BObj::CPtr<CRLEImageData>& result, IImage* image);
void CreateImageFromRegion(BObj::CPtr<IImage>& result, const IRegion* region, const BObj::CSize& size, int resolution);
void CreateRegionFromImage(BObj::CPtr<IRegion>& result, IImage* image);
// Run words of the whole image, terminators included.
int CalculateRLEWordCount(IImage* image);

// One region per connected area of black pixels, in raster order of each
// area's first run. Flag 0: pixels touching by a side or a corner join; 1:
// only by a side. The result is emptied just before the regions are added.
void FindConnectedAreas(IImage* image, BObj::CArray<BObj::CPtr<IRegion>>& result, BYTE connectivity);

// One connected area by its summary: bounds (right and bottom exclusive),
// pixel count and centroid, the running mean of its runs' integer middles
// ((start + end) div 2, weighted by length) and rows.
struct CConnectedAreaSummary {
    BObj::CRect Bounds;
    int PixelCount = 0;
    double CentroidX = 0.0;
    double CentroidY = 0.0;
};

// The areas of black pixels joined by a side or a corner, in the order of
// their creation (an area merged into an older one goes with it). The
// result is emptied first.
void SummarizeConnectedAreas(IImage* image, std::vector<CConnectedAreaSummary>& result);

} // namespace Image::BWImageHelper

// The parameters of the TARF features extractor,
// "Image.Analysis.TARFDetectorParams". A TARF feature is a triple of a
// central key point and two neighbour points around it, each with its
// descriptor. Detector kinds (neighbour points always come from BRISK):
//   0 SIFT points and descriptors, BRISK neighbours;
//   1 AKAZE points with binary descriptors;  2 AKAZE points, float descriptors;
//   3 SURF points of the image module's extractor;  4 of its detector;
//   5 SIFT points, SIFT descriptors for the neighbours too;
//   6 SURF points described and oriented by BRISK.
#pragma once
#include "image/Features.h"

namespace Image {

class ITARFDetectorParams : public IFeaturesDetectorParams {
public:
    // The max points count (2500) bounds the candidate triples of an image;
    // the central points count (1000) is what detection aims at; the max
    // neighbours count (7) is kept per central point. Setters with a check
    // (> 0, > 0, >= 2) raise an internal error and keep the old value.
    virtual int GetDetectorKind() const = 0;
    // Unchecked: a kind outside 0..6 fails when the extractor runs.
    virtual void SetDetectorKind(int kind) = 0;
    virtual int GetCentralPointsCount() const = 0;
    virtual void SetCentralPointsCount(int count) = 0;
    virtual int GetMaxNeighboursCount() const = 0;
    virtual void SetMaxNeighboursCount(int count) = 0;
    // The neighbour plane is the gray image smoothed with sigma 0.8 (true,
    // the default) or the gray image itself.
    virtual bool GetSmoothNeighbourPlane() const = 0;
    virtual void SetSmoothNeighbourPlane(bool smooth) = 0;
    // The gray image is padded by 100 pixels on every side (true, the default).
    virtual bool GetPadImageBorders() const = 0;
    virtual void SetPadImageBorders(bool pad) = 0;
};

} // namespace Image

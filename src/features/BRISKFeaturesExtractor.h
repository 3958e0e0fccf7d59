// "Image.Analysis.BRISKFeaturesExtractor": BRISK over the helper library,
// with its own control of the number of points: a threshold search for at
// least the maximum number of points, and thinning over a grid of cells when
// a detection gives more than the maximum detected count.
#pragma once
#include "features/OpenCvHelper.h"
#include <functional>

namespace Image {

class IBriskDetectorParams;

class CBRISKFeaturesExtractor : public IFeaturesExtractor {
public:
    void SetImage(IImage* image, BObj::IObject* params) override;
    void DetectFeaturePoints(IFeaturesDetectorParams* params, BObj::CArray<CFeaturePoint>& points) override;
    bool AreDescriptorsBinary() const override { return true; }
    int GetDescriptorSize() const override { return 512; }
    void ComputeDescriptors(BObj::IObject* params, BObj::CArray<CFeaturePoint>& points,
                            BObj::CArray<BObj::CPtr<IPointDescriptor>>& descriptors) override;
    double GetSupportRadiusFactor() const override { return 31.0 / 12.0; }

    // The points the helper can describe, with their orientation, on the
    // image the helper was given last, by DetectFeaturePoints or
    // ComputeDescriptors (SetImage alone hands it none). Before either the
    // helper has no image to describe a point on: the result is empty. An
    // empty input leaves the result as it was.
    void FilterPoints(const BObj::CArray<CFeaturePoint>& points, BObj::CArray<CFeaturePoint>& result);

    // Whether a detection describes every point it keeps (the default: a
    // description of just those points then costs nothing), or only
    // orients them, for a caller that describes a few of them (that halves
    // the cost of orienting and describing the points a detection keeps).
    void SetDescribeOnDetection(bool describe) { describeOnDetection = describe; }

private:
    COpenCvObjectHolder<cvHelper::IBRISKFeaturePointsDetector> helper;
    CCvHelperImage image;
    // Whether the helper was handed an image (it keeps the last one).
    bool helperHasImage = false;
    bool describeOnDetection = true;

    // Hands the gray copy of the image to the helper.
    void giveImageToHelper();
    // The size of the chosen list after Detect (threshold, octaves).
    int detect(int threshold, int octaves, bool filtered);
    // SearchBriskThreshold over the helper's detections.
    void searchThreshold(int target, int bound, int octaves, bool filtered);
    void takePoints(bool filtered, BObj::CArray<CFeaturePoint>& points) const;
};

// The threshold search: `detect` (threshold) detects and answers the number
// of points. Thresholds 100, 50, 10 and 7 in turn until one gives at least
// `target` points (upper bound 200, then the last step that gave too few);
// then, unless that detection has at most `target` points or at most
// `bound` (-1: none), halving between the two until they are one apart,
// ending early at exactly `target` points or at most `bound`. A halving that
// ends on too few points detects once more at the lower threshold, so the
// last detection holds at least `target` points (or the lowest step's when
// none does).
void SearchBriskThreshold(int target, int bound, const std::function<int(int threshold)>& detect);

// The grid thinning: the points spread over g x g cells of the image (g 10
// when maximum is 100 or more, else 5), each cell giving its strongest
// remaining point in turn, pass after pass over the cells until at least
// maximum points are taken (the last pass is completed). Points beyond the
// last full cells go to the last cell of their row or column; an image
// narrower or lower than g pixels has cells one pixel wide or high. Needs
// maximum >= 1; a point left of or above the image is an internal error.
void ThinPointsOverGrid(BObj::CArray<CFeaturePoint>& points, int maximum, int width, int height);

} // namespace Image

// Digital-image features for the image-source classifier: traits that set
// computer-made pictures apart from photographs and scans, namely long runs
// of one exact colour and how sharply the brightness profile changes from row
// to row and from column to column.
#pragma once
#include "image/Image.h"
#include "vexml/Problem.h"
#include <vector>

namespace Image {

class CDigitalFeaturesExtractor {
public:
    static constexpr int GridSize = 512;
    static constexpr int StepsCount = GridSize - 1;
    static constexpr int FeaturesCount = 4 + 2 * StepsCount;
    // Colour runs shorter than this (and light grey or white pixels) do not count.
    static constexpr int MinRecordedRun = 21;

    // 1026 values in [0, 1]:
    //   0  runs found / (ceil(width / 20) x ceil(height / 2)), the most the sampled rows can hold;
    //   1  longest run / width;  2  middle run / width;  3  mean run / width;
    //   4 to 514    the row-profile steps, largest first;
    //   515 to 1025 the column-profile steps, largest first.
    // Runs are counted on the even rows of colour images only (0 for others).
    // The profiles are sums over a 512 x 512 sampling grid of the gray image
    // (colour and black-and-white images are converted first); a step is the
    // difference of neighbouring sums over 255 x 512. A null image is an
    // internal error.
    VexML::CFloatVector Extract(IImage* image);

private:
    int runCount = 0;
    int maxRun = 0;
    int middleRun = 0;
    double meanRun = 0;
    std::vector<double> rowProfileSteps;
    std::vector<double> columnProfileSteps;
    int width = -1;
    int height = -1;

    void collectColorRuns(IImage* image);
    void collectProfiles(IImage* image);
    VexML::CFloatVector buildVector() const;
};

} // namespace Image

/*
 * Finds blob-like points in an image and describes the surroundings of a point by a vector of
 * gradient sums. All measurements are box sums over one integral image, so their cost does not
 * depend on the filter size. Detection fills response maps for growing filters, octave by octave,
 * keeps the local maxima in position and scale, and refines them between samples. Orientation and
 * description are separate steps for a given position and scale; passing the found orientation to
 * the description makes the vector follow the rotation of the image.
 */
#include "SurfCore.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace Image::Detail::Surf {

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

// The determinant-of-Hessian map of one filter side on a sampling grid.
struct CResponseMap {
    int FilterSide = 0;
    // Pixels between neighbouring samples: the sample at row r, column c belongs to the pixel (c *
    // Step, r * Step).
    int Step = 1;
    int Columns = 0;
    int Rows = 0;
    std::vector<float> Values;

    // There is no range check; callers stay inside the map by means of the margins.
    float At(int row, int column) const { return Values[static_cast<std::size_t>(row) * Columns + column]; }
};

int FilterSideOf(int octave, int layer)
{
    // Gives 9, 15, 21, 27 for octave 0 and 15, 27, 39, 51 for octave 1. The side is always an odd
    // multiple of 3, so the filter has a centre pixel and divides into three equal lobes.
    return 3 * ((1 << (octave + 1)) * (layer + 1) + 1);
}

// The approximated Hessian determinant at the pixel: box sums of the second
// derivatives (lobes of a third of the filter side), each divided by the
// filter's area, with 0.9 as the weight of the mixed one. `box` gives the
// sum over (top, left, rows, columns).
template<class TBox>
double Determinant(TBox box, int x, int y, int filterSide)
{
    const int lobe = filterSide / 3;
    const int half = (filterSide - 1) / 2;
    // The whole box minus three times its middle lobe weighs the three lobes 1, -2, 1, which is a
    // second difference. For side 9 the lobe is 3 and the box covers 5 rows and 9 columns.
    const double dxx = box(y - lobe + 1, x - half, 2 * lobe - 1, filterSide)
        - 3 * box(y - lobe + 1, x - lobe / 2, 2 * lobe - 1, lobe);
    const double dyy = box(y - half, x - lobe + 1, filterSide, 2 * lobe - 1)
        - 3 * box(y - lobe / 2, x - lobe + 1, lobe, 2 * lobe - 1);
    // Four square lobes around the centre, with the pixel's own row and column left out between
    // them.
    const double dxy = box(y - lobe, x + 1, lobe, lobe) + box(y + 1, x - lobe, lobe, lobe)
        - box(y - lobe, x - lobe, lobe, lobe) - box(y + 1, x + 1, lobe, lobe);
    const double norm = 1.0 / (static_cast<double>(filterSide) * filterSide);
    // 0.81 is the square of the weight 0.9. The norm is applied twice because each term is a
    // product of two sums; this makes responses of different filter sides comparable.
    return (dxx * dyy - 0.81 * dxy * dxy) * norm * norm;
}

CResponseMap ComputeResponses(const CIntegralImage& image, int filterSide, int step)
{
    CResponseMap map;
    map.FilterSide = filterSide;
    map.Step = step;
    // Rounded up, so the last partial step still gets a sample: 10 pixels with step 4 give samples
    // at 0, 4 and 8.
    map.Columns = (image.Width() + step - 1) / step;
    map.Rows = (image.Height() + step - 1) / step;
    map.Values.resize(static_cast<std::size_t>(map.Columns) * map.Rows);
    const int half = (filterSide - 1) / 2;
    auto clippedBox = [&](int top, int left, int rows, int cols) { return image.Box(top, left, rows, cols); };
    // Filters inside the image need no clipping.
    auto innerBox = [&](int top, int left, int rows, int cols) {
        return image.InnerBox(top, left, top + rows, left + cols);
    };
    for(int r = 0; r < map.Rows; ++r) {
        const int y = r * step;
        for(int c = 0; c < map.Columns; ++c) {
            const int x = c * step;
            // No box of the filter reaches further than `half` from its centre, so this test
            // covers all of them.
            const bool inside = x >= half && y >= half && x + half < image.Width() && y + half < image.Height();
            const double det = inside ? Determinant(innerBox, x, y, filterSide) : Determinant(clippedBox, x, y, filterSide);
            map.Values[static_cast<std::size_t>(r) * map.Columns + c] = static_cast<float>(det);
        }
    }
    return map;
}

// The maps of one octave: octave layers + 2 filter sides on the octave's grid.
struct COctave {
    int Index = 0;
    std::vector<CResponseMap> Maps;
};

std::vector<COctave> ComputeOctaves(const CIntegralImage& image, const CDetectionSettings& settings)
{
    std::vector<COctave> octaves;
    const int side = std::min(image.Width(), image.Height());
    for(int o = 0; o < settings.OctavesCount; ++o) {
        // The largest filter of the octave has to fit the shorter side of the image. Sides grow
        // with the octave, so no later octave can fit once one fails.
        if(FilterSideOf(o, settings.OctaveLayersCount + 1) > side) {
            break;
        }
        COctave octave;
        octave.Index = o;
        // The two extra maps, the first and the last, serve only as neighbours in scale for the
        // layers between them.
        for(int layer = 0; layer < settings.OctaveLayersCount + 2; ++layer) {
            octave.Maps.push_back(ComputeResponses(image, FilterSideOf(o, layer), 1 << o));
        }
        octaves.push_back(std::move(octave));
    }
    return octaves;
}

// The grid margin inside which a map of the octave's middle layer may hold
// a maximum: the next larger filter must lie inside the image.
int MarginOf(const COctave& octave, int layer)
{
    const CResponseMap& larger = octave.Maps[static_cast<std::size_t>(layer) + 1];
    // Gives the first sample whose pixel lies beyond half the filter side. For side 39 and step 2
    // this is (19 + 2) / 2 = 10, which is pixel 20. The result is at least 1, so the neighbours of
    // a sample also exist.
    return ((larger.FilterSide - 1) / 2 + larger.Step) / larger.Step;
}

bool IsLocalMaximum(const COctave& octave, int layer, int r, int c)
{
    const float value = octave.Maps[static_cast<std::size_t>(layer)].At(r, c);
    for(int l = layer - 1; l <= layer + 1; ++l) {
        const CResponseMap& map = octave.Maps[static_cast<std::size_t>(l)];
        for(int dr = -1; dr <= 1; ++dr) {
            for(int dc = -1; dc <= 1; ++dc) {
                // An equal neighbour is enough to reject the sample, so a flat top gives no point
                // at all.
                if((l != layer || dr != 0 || dc != 0) && map.At(r + dr, c + dc) >= value) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Fits a quadratic to the 3 x 3 x 3 neighbourhood; false when the peak lies
// half a sample or more away.
bool Interpolate(const COctave& octave, int layer, int r, int c, CDetectedPoint& point)
{
    const CResponseMap& below = octave.Maps[static_cast<std::size_t>(layer) - 1];
    const CResponseMap& map = octave.Maps[static_cast<std::size_t>(layer)];
    const CResponseMap& above = octave.Maps[static_cast<std::size_t>(layer) + 1];
    const double v = map.At(r, c);
    // Central differences along columns, rows and layers, in units of one sample.
    const double d[3] = {(map.At(r, c + 1) - map.At(r, c - 1)) / 2.0, (map.At(r + 1, c) - map.At(r - 1, c)) / 2.0,
        (above.At(r, c) - below.At(r, c)) / 2.0};
    const double hxx = map.At(r, c + 1) + map.At(r, c - 1) - 2 * v;
    const double hyy = map.At(r + 1, c) + map.At(r - 1, c) - 2 * v;
    const double hss = above.At(r, c) + below.At(r, c) - 2 * v;
    const double hxy = (map.At(r + 1, c + 1) - map.At(r + 1, c - 1) - map.At(r - 1, c + 1) + map.At(r - 1, c - 1)) / 4.0;
    const double hxs = (above.At(r, c + 1) - above.At(r, c - 1) - below.At(r, c + 1) + below.At(r, c - 1)) / 4.0;
    const double hys = (above.At(r + 1, c) - above.At(r - 1, c) - below.At(r + 1, c) + below.At(r - 1, c)) / 4.0;
    const cv::Matx33d h(hxx, hxy, hxs, hxy, hyy, hys, hxs, hys, hss);
    cv::Vec3d offset;
    // The peak of the quadratic lies where its gradient vanishes, so the offset solves h * offset
    // = -d. A singular matrix has no single peak.
    if(!cv::solve(h, -cv::Vec3d(d[0], d[1], d[2]), offset, cv::DECOMP_LU)) {
        return false;
    }
    if(std::fabs(offset[0]) >= 0.5 || std::fabs(offset[1]) >= 0.5 || std::fabs(offset[2]) >= 0.5) {
        return false;
    }
    // Back to image pixels: column 10 with offset 0.25 and step 2 gives 20.5.
    point.X = (c + offset[0]) * map.Step;
    point.Y = (r + offset[1]) * map.Step;
    // Sides are evenly spaced within an octave, so the step to the next larger map also serves
    // negative offsets. Side 15 with offset 0.25 gives 15 + 0.25 * 6 = 16.5.
    point.FilterSide = map.FilterSide + offset[2] * (above.FilterSide - map.FilterSide);
    point.Octave = octave.Index;
    // The strength is the value at the sample, not at the refined peak.
    point.Response = v;
    return true;
}

// Scans the same layers and margins as the detection, so the relative threshold refers to samples
// that can become points. Returns 0 when no response is positive.
float LargestResponse(const std::vector<COctave>& octaves)
{
    float largest = 0;
    for(const COctave& octave : octaves) {
        for(std::size_t layer = 1; layer + 1 < octave.Maps.size(); ++layer) {
            const CResponseMap& map = octave.Maps[layer];
            const int margin = MarginOf(octave, static_cast<int>(layer));
            for(int r = margin; r < map.Rows - margin; ++r) {
                for(int c = margin; c < map.Columns - margin; ++c) {
                    largest = std::max(largest, map.At(r, c));
                }
            }
        }
    }
    return largest;
}

// The Haar wavelet responses (right minus left, bottom minus top) of side
// `size` (even) centred at the pixel.
void HaarResponses(const CIntegralImage& image, int x, int y, int size, double& dx, double& dy)
{
    const int h = size / 2;
    // For size 4 at x = 10 this is the sum of columns 10 and 11 minus that of columns 8 and 9.
    dx = image.Box(y - h, x, size, h) - image.Box(y - h, x - h, size, h);
    dy = image.Box(y, x - h, h, size) - image.Box(y - h, x - h, h, size);
}

int EvenSide(double length)
{
    // Rounds half the length and doubles it, so the two halves of a wavelet are equally wide: 5
    // becomes 6, and lengths near zero become 2.
    return std::max(2, 2 * static_cast<int>(std::lround(length / 2)));
}

} // namespace

// The table has an extra first row and column of zeros, so a box touching the top or left edge
// needs no special case.
CIntegralImage::CIntegralImage(const cv::Mat& darkness) :
    width(darkness.cols), height(darkness.rows),
    sums(static_cast<std::size_t>(darkness.cols + 1) * (darkness.rows + 1), 0.0)
{
    const std::size_t stride = static_cast<std::size_t>(width) + 1;
    for(int y = 0; y < height; ++y) {
        const unsigned char* line = darkness.ptr<unsigned char>(y);
        double rowSum = 0;
        for(int x = 0; x < width; ++x) {
            // Values are inverted and scaled to 0..1: a pixel of 0 adds 1 and a pixel of 255 adds
            // nothing.
            rowSum += (255 - line[x]) / 255.0;
            sums[(y + 1) * stride + x + 1] = sums[y * stride + x + 1] + rowSum;
        }
    }
}

std::vector<CDetectedPoint> DetectPoints(const CIntegralImage& image, const CDetectionSettings& settings)
{
    const std::vector<COctave> octaves = ComputeOctaves(image, settings);
    double threshold = settings.Threshold;
    double scale = 1.0;
    if(settings.RelativeThreshold) {
        const float largest = LargestResponse(octaves);
        // Without a positive response there is nothing to relate the threshold to, so no points
        // are reported.
        if(largest <= 0) {
            return {};
        }
        // Strengths are reported relative to the largest one. With a largest response of 0.02 and
        // a threshold of 0.1, samples above 0.002 pass, and one of 0.005 is reported as 0.25.
        scale = 1.0 / largest;
        threshold *= largest;
    }
    std::vector<CDetectedPoint> points;
    for(const COctave& octave : octaves) {
        for(int layer = 1; layer <= settings.OctaveLayersCount; ++layer) {
            const CResponseMap& map = octave.Maps[static_cast<std::size_t>(layer)];
            const int margin = MarginOf(octave, layer);
            for(int r = margin; r < map.Rows - margin; ++r) {
                for(int c = margin; c < map.Columns - margin; ++c) {
                    CDetectedPoint point;
                    // The cheap threshold test comes first and spares most samples the neighbour
                    // search and the fit.
                    if(map.At(r, c) > threshold && IsLocalMaximum(octave, layer, r, c)
                        && Interpolate(octave, layer, r, c, point)) {
                        point.Response *= scale;
                        points.push_back(point);
                    }
                }
            }
        }
    }
    // Strongest first; points of equal strength keep their scan order, so the result is
    // repeatable.
    std::stable_sort(points.begin(), points.end(),
        [](const CDetectedPoint& a, const CDetectedPoint& b) { return a.Response > b.Response; });
    return points;
}

// Returns the direction, from 0 up to but not including 2 pi, of the longest summed gradient in
// any 60-degree window around the point.
double DominantOrientation(const CIntegralImage& image, double x, double y, double scale)
{
    // The window slides in steps of 5 degrees, so the responses are summed
    // per 5-degree sector of their angle and a window is 12 sectors.
    constexpr int Sectors = 72;
    constexpr int WindowSectors = Sectors / 6;
    double sectorX[Sectors] = {};
    double sectorY[Sectors] = {};
    const int haar = EvenSide(4 * scale);
    for(int i = -6; i <= 6; ++i) {
        for(int j = -6; j <= 6; ++j) {
            // Keeps the samples strictly inside a circle of radius 6 scales.
            if(i * i + j * j >= 36) {
                continue;
            }
            const int px = static_cast<int>(std::lround(x + i * scale));
            const int py = static_cast<int>(std::lround(y + j * scale));
            double dx = 0;
            double dy = 0;
            HaarResponses(image, px, py, haar, dx, dy);
            if(dx == 0 && dy == 0) {
                continue;
            }
            const double weight = std::exp(-(i * i + j * j) / 8.0); // sigma 2 scales
            double angle = std::atan2(dy, dx);
            if(angle < 0) {
                angle += TwoPi;
            }
            // An angle just below the full turn could round up to sector 72, so it is held at 71.
            // An angle of 90 degrees falls into sector 18.
            const int sector = std::min(Sectors - 1, static_cast<int>(angle * Sectors / TwoPi));
            sectorX[sector] += dx * weight;
            sectorY[sector] += dy * weight;
        }
    }
    double sumX = 0;
    double sumY = 0;
    // Sums the window that starts at sector 0; the loop below only updates it.
    for(int k = 0; k < WindowSectors; ++k) {
        sumX += sectorX[k];
        sumY += sectorY[k];
    }
    // Below any squared length, so the first window is always taken. Without any gradient the sums
    // are zero and the angle comes out as 0.
    double best = -1;
    double bestX = 1;
    double bestY = 0;
    for(int start = 0; start < Sectors; ++start) {
        const double length = sumX * sumX + sumY * sumY;
        if(length > best) {
            best = length;
            bestX = sumX;
            bestY = sumY;
        }
        const int leaving = start;
        // The window wraps around the circle: for start 70 the entering sector is 82 % 72 = 10.
        const int entering = (start + WindowSectors) % Sectors;
        sumX += sectorX[entering] - sectorX[leaving];
        sumY += sectorY[entering] - sectorY[leaving];
    }
    double angle = std::atan2(bestY, bestX);
    if(angle < 0) {
        angle += TwoPi;
    }
    // Adding a full turn to a tiny negative angle can round to exactly 2 pi, which is returned as
    // 0.
    return angle >= TwoPi ? 0 : angle;
}

// Takes 20 x 20 samples on a grid turned by `angle` and gathers them into 4 x 4 cells of four sums
// each. The cells fill 64 entries, so DescriptorLength must not be smaller.
void Describe(const CIntegralImage& image, double x, double y, double scale, double angle,
    float descriptor[DescriptorLength])
{
    double sums[DescriptorLength] = {};
    const double cosA = std::cos(angle);
    const double sinA = std::sin(angle);
    const int haar = EvenSide(2 * scale);
    const double sigma = 3.3;
    for(int v = 0; v < 20; ++v) {
        for(int u = 0; u < 20; ++u) {
            const double su = u - 9.5;
            const double sv = v - 9.5;
            const int px = static_cast<int>(std::lround(x + (cosA * su - sinA * sv) * scale));
            const int py = static_cast<int>(std::lround(y + (sinA * su + cosA * sv) * scale));
            double dx = 0;
            double dy = 0;
            HaarResponses(image, px, py, haar, dx, dy);
            const double weight = std::exp(-(su * su + sv * sv) / (2 * sigma * sigma));
            // Turns the gradient into the frame of the point, so a pattern rotated together with
            // its angle gives nearly the same numbers.
            const double ru = (cosA * dx + sinA * dy) * weight;
            const double rv = (-sinA * dx + cosA * dy) * weight;
            // Each cell covers 5 x 5 samples. For u = 7 and v = 12 the cell is 2 * 4 + 1 = 9, and
            // its sums start at entry 36.
            double* cell = sums + 4 * ((v / 5) * 4 + u / 5);
            cell[0] += ru;
            cell[1] += rv;
            // The absolute sums keep the strength of alternating gradients, which cancel out in
            // the signed sums.
            cell[2] += std::fabs(ru);
            cell[3] += std::fabs(rv);
        }
    }
    double length = 0;
    for(double value : sums) {
        length += value * value;
    }
    length = std::sqrt(length);
    for(int i = 0; i < DescriptorLength; ++i) {
        // Unit length removes the influence of contrast. An area without gradients has length 0
        // and gives all zeros, not a division by zero.
        descriptor[i] = length > 0 ? static_cast<float>(sums[i] / length) : 0.0f;
    }
}

} // namespace Image::Detail::Surf

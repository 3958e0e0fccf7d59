/*
 * Renders a repeatable set of pictures from seeded textured scenes and lists which of them are
 * near duplicates. CPicturesMaker keeps the growing list and a running scene number, and adds one
 * scene with copies and two without per round until the count is reached. The turned, scaled and
 * cropped views are rendered from the scene itself, while the exact and JPEG copies start from the
 * original's pixels. PlantedPairs relies on the resulting order: the pictures of a scene stand
 * together, the original first.
 */
#include "PlantedDuplicates.h"
#include "features/TexturedScene.h"
#include "support/TestImages.h"
#include "brioobj/Errors.h"
#include <opencv2/imgcodecs.hpp>
#include <cmath>
#include <numbers>

namespace RetrievalTests {

namespace {

constexpr int JpegQuality = 75;
// A ninth of pi is 20 degrees.
constexpr double TurnAngle = std::numbers::pi / 9;
constexpr double ScaleFactor = 0.8;
// The cropped view keeps the middle three quarters of each side.
constexpr double CropFraction = 0.75;
// Scene n uses seed 100 + n, so no two scenes of a set share a seed and the same arguments give
// the same scenes.
constexpr unsigned FirstSeed = 100;

using CView = CSceneView;

} // namespace

// Works backwards from each output pixel to the scene point it shows, so the view has no holes
// however it is turned or scaled.
std::vector<BObj::BYTE> RenderSceneView(const TestSupport::CTexturedScene& scene, int sceneWidth, int sceneHeight,
                                        const CSceneView& view)
{
    const double cx = sceneWidth / 2.0;
    const double cy = sceneHeight / 2.0;
    const double cosine = std::cos(view.Turn);
    const double sine = std::sin(view.Turn);
    std::vector<BObj::BYTE> pixels(static_cast<std::size_t>(view.Width) * view.Height);
    for(int y = 0; y < view.Height; y++) {
        for(int x = 0; x < view.Width; x++) {
            // The 0.5 samples at the pixel's centre. Dividing by the scale shrinks the content for
            // scales below 1: at width 192 and scale 0.8, column 0 gives (0.5 - 96) / 0.8 =
            // -119.4, that is scene x = -23.4 without a turn. The scene is thus also asked for
            // points beyond its edges.
            const double dx = (x + 0.5 + view.ShiftX - cx) / view.Scale;
            const double dy = (y + 0.5 + view.ShiftY - cy) / view.Scale;
            // With no turn the cosine is 1 and the sine 0, and the point is simply (cx + dx, cy +
            // dy).
            const double brightness = scene.Brightness(cx + dx * cosine + dy * sine, cy - dx * sine + dy * cosine);
            pixels[static_cast<std::size_t>(y) * view.Width + x] =
                static_cast<BObj::BYTE>(255 - std::lround(brightness));
        }
    }
    return pixels;
}

std::vector<BObj::BYTE> JpegRoundTrip(const std::vector<BObj::BYTE>& pixels, int width, int height, int quality)
{
    // The matrix borrows the caller's pixels without copying them. Its constructor takes a
    // non-const pointer, hence the cast; the encoder only reads. The darkness bytes are encoded as
    // they are, so decoding gives darkness again with no inversion.
    const cv::Mat gray(height, width, CV_8UC1, const_cast<BObj::BYTE*>(pixels.data()));
    std::vector<uchar> bytes;
    BObjAssert(cv::imencode(".jpg", gray, bytes, {cv::IMWRITE_JPEG_QUALITY, quality}));
    const cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
    // The return below copies total() bytes in one run, which is right only when the rows lie
    // without gaps.
    BObjAssert(decoded.isContinuous() && decoded.cols == width && decoded.rows == height);
    return std::vector<BObj::BYTE>(decoded.data, decoded.data + decoded.total());
}

namespace {

const char* NameOf(TPlantedView view)
{
    switch(view) {
        case TPlantedView::Original:
            return "original";
        case TPlantedView::ExactCopy:
            return "copy";
        case TPlantedView::Jpeg:
            return "jpeg";
        case TPlantedView::Turned:
            return "turned";
        case TPlantedView::Scaled:
            return "scaled";
        case TPlantedView::Cropped:
            return "cropped";
        case TPlantedView::Unrelated:
            return "unrelated";
    }
    return "";
}

// Good for one call of Make, which moves the finished list out of the object.
class CPicturesMaker {
public:
    CPicturesMaker(int count, int width, int height) : count(count), width(width), height(height) {}

    std::vector<CPlantedPicture> Make()
    {
        // A full round adds 6 + 1 + 1 = 8 pictures. A count of 30 takes three rounds and the six
        // pictures of scene 9; a count of 0 gives an empty list.
        while(!full()) {
            addScene(true);
            addScene(false);
            addScene(false);
        }
        return std::move(pictures);
    }

private:
    const int count;
    const int width;
    const int height;
    int scenes = 0;
    std::vector<CPlantedPicture> pictures;

    bool full() const { return static_cast<int>(pictures.size()) >= count; }

    void add(int scene, TPlantedView view, int viewWidth, int viewHeight, std::vector<BObj::BYTE> pixels)
    {
        if(full()) {
            return;
        }
        const std::string name = "scene" + std::to_string(scene) + "-" + NameOf(view);
        pictures.push_back(CPlantedPicture{name, scene, view, viewWidth, viewHeight, std::move(pixels)});
    }

    void addScene(bool withCopies)
    {
        // Stops before a scene number is used up and a scene is rendered for nothing.
        if(full()) {
            return;
        }
        const int scene = scenes++;
        // The last argument grows with the scene's area: 192 x 144 gives 27648 / 400 = 69.
        const TestSupport::CTexturedScene shapes(FirstSeed + static_cast<unsigned>(scene), width, height,
                                                 width * height / 400);
        const std::vector<BObj::BYTE> original = RenderSceneView(shapes, width, height, CView{1.0, 0.0, 0, 0, width, height});
        if(!withCopies) {
            add(scene, TPlantedView::Unrelated, width, height, original);
            return;
        }
        add(scene, TPlantedView::Original, width, height, original);
        add(scene, TPlantedView::ExactCopy, width, height, original);
        add(scene, TPlantedView::Jpeg, width, height, JpegRoundTrip(original, width, height, JpegQuality));
        // The order must match that of the kinds below. The crop is centred: for 192 x 144 it is
        // shifted by 24 and 18 and measures 144 x 108.
        const CView views[] = {
            {1.0, TurnAngle, 0, 0, width, height},
            {ScaleFactor, 0.0, 0, 0, width, height},
            {1.0, 0.0, width * (1 - CropFraction) / 2, height * (1 - CropFraction) / 2,
             static_cast<int>(width * CropFraction), static_cast<int>(height * CropFraction)}};
        const TPlantedView kinds[] = {TPlantedView::Turned, TPlantedView::Scaled, TPlantedView::Cropped};
        for(int i = 0; i < 3; i++) {
            // add would drop the picture anyway, but its pixels would be rendered first as an
            // argument.
            if(!full()) {
                add(scene, kinds[i], views[i].Width, views[i].Height, RenderSceneView(shapes, width, height, views[i]));
            }
        }
    }
};

} // namespace

std::vector<CPlantedPicture> MakePlantedPictures(int count, int sceneWidth, int sceneHeight)
{
    return CPicturesMaker(count, sceneWidth, sceneHeight).Make();
}

BObj::CPtr<Image::IImage> ImageOf(const CPlantedPicture& picture)
{
    return TestSupport::MakeGrayImage(picture.Width, picture.Height, picture.Pixels);
}

std::vector<std::pair<int, int>> PlantedPairs(const std::vector<CPlantedPicture>& pictures)
{
    std::vector<std::pair<int, int>> pairs;
    for(int i = 0; i < static_cast<int>(pictures.size()); i++) {
        if(pictures[i].View != TPlantedView::Original) {
            continue;
        }
        // Stops at the first picture of another scene or at the end, so a cut block gives fewer
        // pairs. A full block starting at 0 gives (0, 1) to (0, 5); two copies, such as the turned
        // and the scaled one, are not paired with each other.
        for(int j = i + 1; j < static_cast<int>(pictures.size()) && pictures[j].Scene == pictures[i].Scene; j++) {
            pairs.emplace_back(i, j);
        }
    }
    return pairs;
}

} // namespace RetrievalTests

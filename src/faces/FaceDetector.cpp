/*
 * Finds face rectangles with a neural network or a cascade classifier and puts the preferred face
 * first. Both engines append to a list that has just been emptied and order their faces with a
 * stable sort, by score for the network and by area for the cascade. Single-face mode then keeps
 * the first entry, so a change to either order changes which face it returns. The network and its
 * runner are kept between calls, while the cascade classifier is created and loaded anew for each
 * detection.
 */
#include "faces/FaceDetector.h"
#include "features/ImageToGray.h"
#include "features/OpenCvHelper.h"
#include "geometry/Numeric.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <climits>
#include <string>

namespace Image {

namespace {

constexpr int DetectionValues = 6;
// Boxes must score above it to count as faces.
constexpr float FaceScoreThreshold = 0.5f;

// The cascade's search: scale step, neighbours a face needs, no size bounds.
constexpr cvHelper::CCascadeDetectionParams CascadeSettings{1.1, 3, 0, 0, 0, 0};

// The exclusive bound one past the rounded coordinate.
int exclusiveBound(double coordinate)
{
    const int rounded = Zentrope::Round(coordinate);
    // A coordinate already at INT_MAX stays there, as adding one would overflow.
    return rounded < INT_MAX ? rounded + 1 : rounded;
}

void sortByDecreasingArea(BObj::CArray<BObj::CRect>& faces)
{
    std::stable_sort(faces.begin(), faces.end(),
                     [](const BObj::CRect& a, const BObj::CRect& b) { return a.Area() > b.Area(); });
}

void detectByCascade(IImage* image, BObj::CArray<BObj::CRect>& faces)
{
    BObjAssert(image != nullptr);
    CCvHelperGrayImage gray;
    CreateCvHelperGrayImage(ConvertImageToGray(image).Ptr(), gray);
    const std::string cascadePath =
        BObj::FileSystem::ToSystemPath(GetAnalysisPatternsManager()->GetFrontalFaceCascadePath());

    const COpenCvObjectHolder<cvHelper::ICascadeClassifier> classifier;
    const bool loaded = classifier.Call([&](cvHelper::ICascadeClassifier& c) { return c.Load(cascadePath.c_str()); });
    // A cascade that fails to load is an error, since an empty list would read as an image without
    // faces.
    if(!loaded) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    classifier.Call([&](cvHelper::ICascadeClassifier& c) { c.Detect(&gray.Record, &CascadeSettings); });
    const int count = classifier.Call([](cvHelper::ICascadeClassifier& c) { return c.GetObjectsCount(); });
    for(int i = 0; i < count; ++i) {
        cvHelper::CRectangle found{};
        classifier.Call([&](cvHelper::ICascadeClassifier& c) { c.GetObject(&found, i); });
        // These bounds are already exclusive: a face at x = 10 with width 50 covers pixels 10 to
        // 59 and gets the right bound 60. The network path has to add one to its rounded bounds
        // instead.
        faces.Add(BObj::CRect(found.x, found.y, found.x + found.width, found.y + found.height));
    }
    sortByDecreasingArea(faces);
}

} // namespace

void DecodeFaceDetections(const std::vector<float>& values, BObj::CArray<CFaceDetection>& records)
{
    BObjAssert(values.size() % DetectionValues == 0);
    BObjAssert(records.IsEmpty());
    for(std::size_t i = 0; i < values.size(); i += DetectionValues) {
        const float* f = values.data() + i;
        if(f[4] < 0) {
            continue;
        }
        // The network gives vertical bounds before horizontal ones: the group (0.1, 0.2, 0.5, 0.6,
        // 0, 0.9) becomes left 0.2, top 0.1, right 0.6, bottom 0.5, class 0, score 0.9.
        records.Add(CFaceDetection{f[1], f[0], f[3], f[2], Zentrope::Round(f[4]), f[5]});
    }
}

void CFaceDetector::Detect(IImage* image, BObj::CArray<BObj::CRect>& faces, IFaceDetectorParams* params)
{
    // The counted pointer also owns the default parameters made below and releases them when the
    // call ends.
    BObj::CPtr<IFaceDetectorParams> settings(params);
    if(settings == nullptr) {
        settings = new CFaceDetectorParams;
    }
    faces.DeleteAll();
    if(settings->GetDetectorKind() == FaceDetectorCascadeKind) {
        detectByCascade(image, faces);
    } else {
        detectByNetwork(image, faces);
    }
    if(settings->IsSingleFaceMode() && faces.Size() > 1) {
        faces.DeleteAt(1, faces.Size() - 1);
    }
}

void CFaceDetector::detectByNetwork(IImage* image, BObj::CArray<BObj::CRect>& faces)
{
    BObjAssert(image != nullptr);
    if(storage == nullptr) {
        const BObj::CPtr<Cnn::IStorage> network =
            GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(FaceDetectorModelName);
        BObjAssert(network != nullptr);
        runner.SetStorage(network.Ptr());
        // The field is set last, so if taking the network or handing it to the runner throws, it
        // stays null and the next call tries again.
        storage = network;
    }
    runner.SetDefaultInputImage(image);
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    BObjAssert(output != nullptr);
    std::vector<float> values(static_cast<std::size_t>(output->GetDataSize()));
    output->CopyTo(values.data());

    BObj::CArray<CFaceDetection> records;
    DecodeFaceDetections(values, records);
    std::stable_sort(records.begin(), records.end(),
                     [](const CFaceDetection& a, const CFaceDetection& b) { return a.Score > b.Score; });

    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const double width = info->GetWidth();
    const double height = info->GetHeight();
    for(const CFaceDetection& record : records) {
        // A score of exactly 0.5 is dropped.
        if(!(record.Score > FaceScoreThreshold)) {
            continue;
        }
        // On an image 200 wide and 100 high, a box with left 0.2, top 0.1, right 0.6 and bottom
        // 0.5 becomes (40, 10, 121, 51).
        faces.Add(BObj::CRect(Zentrope::Round(width * record.Left), Zentrope::Round(height * record.Top),
                              exclusiveBound(width * record.Right), exclusiveBound(height * record.Bottom)));
    }
}

BOBJ_REGISTER_CLASS(CFaceDetector, FaceDetectorClassName);

} // namespace Image

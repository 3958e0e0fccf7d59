// The face detector's cascade engine beside OpenCV's cascade classifier
// (detectMultiScale with the same frontal face cascade and settings: scale
// 1.1, 3 neighbours, no size bounds) on the same 640 x 480 picture of two
// schematic faces. Ours converts the image to gray, copies its brightness
// for the helper library and reads the cascade file on every detection; the
// first peer has its classifier loaded once, the second reads the file per
// detection too.
#include "SchematicFace.h"
#include "faces/FaceDetector.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include "brioobj/SharedFiles.h"
#include <benchmark/benchmark.h>
#include <opencv2/objdetect.hpp>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

constexpr int Width = 640;
constexpr int Height = 480;

// The picture in both forms and a patterns folder holding the cascade.
struct CFacesSetup {
    cv::Mat Brightness;
    BObj::CPtr<Image::IImage> Image;
    std::filesystem::path Root;

    CFacesSetup() : Brightness(Height, Width, CV_8UC1, cv::Scalar(90))
    {
        TestSupport::DrawSchematicFace(Brightness, 200, 240, 220);
        TestSupport::DrawSchematicFace(Brightness, 480, 200, 130);
        BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")
            ->CreateImage(Image, Image::IK_Gray, Width, Height, 300, 300);
        const auto writer = BObj::CheckedCast<Image::IGrayImageWriter>(Image->GetWriter());
        for(int y = 0; y < Height; ++y) {
            BObj::BYTE* line = writer->GetLine(y);
            for(int x = 0; x < Width; ++x) {
                line[x] = static_cast<BObj::BYTE>(255 - Brightness.at<unsigned char>(y, x));
            }
            writer->ReleaseLine(y);
        }

        Root = std::filesystem::temp_directory_path() / ("face-detector-bench-" + std::to_string(getpid()));
        const std::filesystem::path cascades = Root / "Image.Patterns/openCV/data/haarcascades";
        std::filesystem::create_directories(cascades);
        std::filesystem::copy_file(FRONTAL_FACE_CASCADE, cascades / "haarcascade_frontalface_alt2.xml");
        setenv(BObj::SharedFilesPathVariable, Root.c_str(), 1);
    }
    ~CFacesSetup() { std::filesystem::remove_all(Root); }
};

const CFacesSetup& Setup()
{
    static const CFacesSetup setup;
    return setup;
}

std::string CascadePath()
{
    return (Setup().Root / "Image.Patterns/openCV/data/haarcascades/haarcascade_frontalface_alt2.xml").string();
}

void CheckTwoFaces(benchmark::State& state, int count)
{
    if(count != 2) {
        state.SkipWithError("the two faces were not found");
    }
}

void CascadeOurs(benchmark::State& state)
{
    const CFacesSetup& setup = Setup();
    const auto detector = BObj::CreateObject<Image::IFaceDetector>(Image::FaceDetectorClassName);
    const auto params = BObj::CreateObject<Image::IFaceDetectorParams>(Image::FaceDetectorParamsClassName);
    params->SetDetectorKind(Image::FaceDetectorCascadeKind);
    BObj::CArray<BObj::CRect> faces;
    for(auto _ : state) {
        detector->Detect(setup.Image.Ptr(), faces, params.Ptr());
        benchmark::DoNotOptimize(faces.GetPtr());
    }
    CheckTwoFaces(state, faces.Size());
}

void CascadePeer(benchmark::State& state)
{
    const CFacesSetup& setup = Setup();
    cv::CascadeClassifier classifier(CascadePath());
    std::vector<cv::Rect> faces;
    for(auto _ : state) {
        classifier.detectMultiScale(setup.Brightness, faces, 1.1, 3, 0, cv::Size(0, 0), cv::Size(0, 0));
        benchmark::DoNotOptimize(faces.data());
    }
    CheckTwoFaces(state, static_cast<int>(faces.size()));
}

void CascadeReadPerCallPeer(benchmark::State& state)
{
    const CFacesSetup& setup = Setup();
    const std::string path = CascadePath();
    std::vector<cv::Rect> faces;
    for(auto _ : state) {
        cv::CascadeClassifier classifier(path);
        classifier.detectMultiScale(setup.Brightness, faces, 1.1, 3, 0, cv::Size(0, 0), cv::Size(0, 0));
        benchmark::DoNotOptimize(faces.data());
    }
    CheckTwoFaces(state, static_cast<int>(faces.size()));
}

} // namespace

BENCHMARK(CascadeOurs)->Name("Face cascade 640x480/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(CascadePeer)->Name("Face cascade 640x480/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(CascadeOurs)->Name("Face cascade 640x480, cascade read per call/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(CascadeReadPerCallPeer)
    ->Name("Face cascade 640x480, cascade read per call/peer")
    ->Unit(benchmark::kMillisecond);

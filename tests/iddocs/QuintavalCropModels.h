// The models of the several-cards crop, made by the tests: a small
// segmentation network that marks every card pixel (a 2 x 2 convolution of
// stride 2 whose main map is near 1 on dark pixels and near 0 on white
// ones; its metaparameters' size multiple 2 stretches the map back to the
// image size), and the lines classifier trained on the candidate lines of
// pairs of touching cards, class 1 for the lines along the seam between the
// two cards. Both are saved under their model file names.
#pragma once
#include "cnn/CnnTestSupport.h"
#include "iddocs/QuintavalIDCrop.h"
#include "support/ModelFolder.h"
#include "image/ImageServices.h"
#include "vexml/GradientBoost.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <fstream>
#include <utility>
#include <vector>

namespace QuintavalTest {

using namespace Image;

// Two cards side by side: B starts at A's right side.
struct CCardPair {
    BObj::CRect A;
    BObj::CRect B;
    int BrightnessA = 70;
    int BrightnessB = 130;

    int Seam() const { return A.right; }

    BObj::CPtr<IImage> Render(int width = 420, int height = 240, int resolution = 300) const
    {
        BObj::CPtr<IImage> image;
        BObj::CreateObject<IImageServices>(u"Image.ImageServices")
            ->CreateColorImage(image, width, height, resolution, resolution);
        const auto writer = BObj::CheckedCast<IRGBImageWriter>(image->GetWriter());
        for(int y = 0; y < height; ++y) {
            BYTE* line = writer->GetLine(y);
            for(int x = 0; x < width; ++x) {
                const BObj::CPoint p(x, y);
                // A faint texture keeps the cards from being perfectly flat.
                const int texture = (x * 7 + y * 13) % 5;
                const int value = A.PtInRect(p) ? BrightnessA + texture : (B.PtInRect(p) ? BrightnessB + texture : 255);
                for(int c = 0; c < 3; ++c) {
                    line[3 * x + c] = static_cast<BYTE>(value);
                }
            }
            writer->ReleaseLine(y);
        }
        return image;
    }
};

// Pairs of every shape for the training: widths, heights and offsets vary,
// and so do the cards' shades.
inline std::vector<CCardPair> TrainingPairs()
{
    std::vector<CCardPair> pairs;
    for(int i = 0; i < 8; ++i) {
        const int left = 20 + 4 * i;
        const int top = 30 + 3 * (i % 4);
        const int widthA = 150 + 9 * i;
        const int heightA = 120 + 5 * (i % 5);
        const int widthB = 190 - 7 * i;
        const int heightB = 100 + 8 * (i % 3);
        const int offset = 10 + 4 * (i % 4);
        CCardPair pair{BObj::CRect(left, top, left + widthA, top + heightA),
            BObj::CRect(left + widthA, top + offset, left + widthA + widthB, top + offset + heightB)};
        if(i % 2 == 1) {
            std::swap(pair.BrightnessA, pair.BrightnessB);
        }
        pairs.push_back(pair);
    }
    return pairs;
}

inline void SaveSegmentationNetwork(const TestSupport::CModelFolder& folder)
{
    Cnn::CStorageBuilder builder;
    builder.AddSource("image");
    builder.AddConv("conv", "image",
        Cnn::CConvSettings{.FilterCount = 1, .FilterHeight = 2, .FilterWidth = 2, .StrideHeight = 2, .StrideWidth = 2,
            .InputChannels = 3},
        std::vector<float>(12, -1.0f), {7.0f});
    builder.AddSink("out", "conv");
    builder.SetFiller("image", CnnTest::ColorFiller(0, 0).Ptr());
    BObj::CPtr<Cnn::CSegmentationMetaParameters> meta(new Cnn::CSegmentationMetaParameters);
    meta->SetMaxSize(2048);
    meta->SetSizeMultiple(2);
    builder.SetMetaparameters(meta.Ptr());
    folder.Save(builder, QuintavalIDSegmentationModelName);
}

inline BObj::CPtr<IImage> Gray(IImage& image)
{
    BObj::CPtr<IImage> gray;
    BObj::CreateObject<IImageServices>(u"Image.ImageServices")->ConvertImage(gray, image, IC_Gray8);
    return gray;
}

// A line along the seam: all its pixels within 3 columns of it.
inline bool IsSeamLine(const IRegion& line, int seam)
{
    const BObj::CRect bounds = line.GetBoundingRect();
    return bounds.Height() > 20 && bounds.left >= seam - 3 && bounds.right <= seam + 4;
}

// The candidate lines of the training pairs, labelled, through the crop's
// own probability images (the pairs' images are of the working size).
inline void SaveLinesClassifier(const TestSupport::CModelFolder& folder)
{
    const CQuintavalIDCrop crop;
    VexML::CMemoryProblem problem(QuintavalLineFeaturesCount, 2);
    int seamLines = 0;
    for(const CCardPair& pair : TrainingPairs()) {
        const BObj::CPtr<IImage> image = pair.Render();
        const CQuintavalIDCropContext context(Gray(*image).Ptr(), Gray(*crop.FindProbabilityImage(image.Ptr())).Ptr(),
            nullptr);
        BObj::CArray<VexML::CFloatVector> features;
        BObj::CArray<BObj::CPtr<IRegion>> regions;
        context.FindCandidateLines(features, regions);
        for(int i = 0; i < features.Size(); ++i) {
            const bool seam = IsSeamLine(*regions[i], pair.Seam());
            seamLines += seam ? 1 : 0;
            problem.Add(features[i], 1.0, seam ? 1 : 0);
        }
    }
    ASSERT_GT(seamLines, 0);
    VexML::CGradientBoost::CParams params;
    params.IterationsCount = 40;
    params.LearningRate = 0.3f;
    params.L2RegFactor = 0.0f;
    params.MaxTreeDepth = 3;
    VexML::CGradientBoost learner(params);
    BObj::CPtr<VexML::IModel> model = learner.Train(problem);
    BObj::CMemoryFile memory;
    {
        BObj::CArchive archive(memory, BObj::CArchive::Storing);
        VexML::SerializeModel(archive, model);
    }
    std::ofstream file(BObj::Utf16ToUtf8(folder.PathOf("QuintavalIDCropLinesClassifier.imodel").View()), std::ios::binary);
    file.write(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<std::streamsize>(memory.GetLength()));
    file.close();
    ReleaseAnalysisPatternsManager();
}

// Both models.
inline void SaveModels(const TestSupport::CModelFolder& folder)
{
    SaveSegmentationNetwork(folder);
    SaveLinesClassifier(folder);
}

} // namespace QuintavalTest

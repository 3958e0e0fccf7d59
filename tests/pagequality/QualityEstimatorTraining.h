// Trained estimators of the classic quality assessment for the tests that
// run a whole assessment: rendered text pages, sharp or blurred, measured by
// the real collector and calculator; the page estimator learns badness 0 for
// the sharp pages and 1 for the blurred ones over one sharpness feature, the
// block estimator is a logistic classifier over the same feature. Both are
// saved as "DIQClassifier.imodel" and "DIQBlockClassifier.imodel".
#pragma once
#include "support/ModelFolder.h"
#include "support/TestImages.h"
#include "TextPageRenderer.h"
#include "pagequality/QualityAssessmentContextCollector.h"
#include "pagequality/QualityAssessmentFeaturesCalculator.h"
#include "pagequality/QualityFeaturesEstimator.h"
#include "modelstore/PatternsManager.h"
#include "vexml/GradientBoost.h"
#include "vexml/Linear.h"
#include "vexml/Problem.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace QualityTest {

inline constexpr Image::TQualityFeature SharpnessFeature = Image::BQF_SharpnessVariance;
inline constexpr int PageWidth = 480;
inline constexpr int PageHeight = 320;
inline constexpr int BlockSize = 16;

// The bytes blurred by a Gaussian of the sigma (edges repeated), one axis after the other.
inline std::vector<std::uint8_t> Blurred(const std::vector<std::uint8_t>& pixels, int width, int height, double sigma)
{
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel;
    double sum = 0;
    for(int i = -radius; i <= radius; ++i) {
        kernel.push_back(std::exp(-i * i / (2 * sigma * sigma)));
        sum += kernel.back();
    }
    for(double& weight : kernel) {
        weight /= sum;
    }
    std::vector<double> values(pixels.begin(), pixels.end());
    for(const bool horizontal : {true, false}) {
        std::vector<double> next(values.size());
        for(int y = 0; y < height; ++y) {
            for(int x = 0; x < width; ++x) {
                double value = 0;
                for(int i = -radius; i <= radius; ++i) {
                    const int sx = horizontal ? std::clamp(x + i, 0, width - 1) : x;
                    const int sy = horizontal ? y : std::clamp(y + i, 0, height - 1);
                    value += kernel[static_cast<std::size_t>(i + radius)] * values[static_cast<std::size_t>(sy) * width + sx];
                }
                next[static_cast<std::size_t>(y) * width + x] = value;
            }
        }
        values.swap(next);
    }
    std::vector<std::uint8_t> result(values.size());
    std::transform(values.begin(), values.end(), result.begin(),
                   [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); });
    return result;
}

// A rendered text page as a gray image of darkness (255 black), blurred when sigma is above 0.
inline BObj::CPtr<Image::IImage> TextPage(int pixelSize, double sigma)
{
    const std::string font = RegionTests::FindPageFont();
    if(font.empty()) {
        throw std::runtime_error("no DejaVu font installed");
    }
    const RegionTests::CTextPage page = RegionTests::RenderTextPage(PageWidth, PageHeight, pixelSize, font);
    const std::vector<std::uint8_t> shown = sigma > 0 ? Blurred(page.Pixels, page.Width, page.Height, sigma) : page.Pixels;
    return TestSupport::MakeGrayImage(page.Width, page.Height, [&](int x, int y) {
        return 255 - shown[static_cast<std::size_t>(y) * page.Width + x];
    });
}

inline BObj::CPtr<Image::CQualityFeaturesEstimator> Estimator(BObj::IObject* model)
{
    BObj::CPtr<Image::CQualityFeaturesEstimator> estimator(new Image::CQualityFeaturesEstimator);
    estimator->FeatureIndexes.Add(SharpnessFeature);
    estimator->VerdictThresholds.Add(0.8f);
    estimator->VerdictThresholds.Add(0.5f);
    estimator->VerdictThresholds.Add(0.2f);
    estimator->CollectorBlockSize = BlockSize;
    estimator->CollectorEdgeLevelPercent = 50;
    estimator->CollectorMaxInkPercent = 50;
    estimator->Model = model;
    return estimator;
}

// The sharpness feature of the page, as the assessment measures it.
inline float PageSharpness(Image::IImage* page)
{
    Image::CQualityAssessmentContextCollector collector(Estimator(nullptr)->GetCollectorSettings());
    if(!collector.Collect(page)) {
        throw std::runtime_error("the training page holds no block");
    }
    Image::CQualityFeatures features{};
    Image::CQualityAssessmentFeaturesCalculator(collector).CalculatePageFeatures(features);
    return features[SharpnessFeature];
}

inline void SaveEstimator(const TestSupport::CModelFolder& models, const std::string& name, BObj::IObject* estimator)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(estimator);
        archive.Close();
    }
    std::ofstream(models.Root() + "/Image.Patterns/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.GetBuffer()), file.GetLength());
    Image::ReleaseAnalysisPatternsManager();
}

// Trained on pages of text sizes 16, 20, 26 and 30 pixels, sharp and blurred by sigma 2.5.
inline void SaveTrainedEstimators(const TestSupport::CModelFolder& models)
{
    VexML::CMemoryRegressionProblem pages(1);
    VexML::CMemoryProblem blocks(1, 2);
    for(const int pixelSize : {16, 20, 26, 30}) {
        for(const double sigma : {0.0, 2.5}) {
            VexML::CFloatVector point(1);
            point.SetAt(0, PageSharpness(TextPage(pixelSize, sigma).Ptr()));
            pages.Add(point, 1.0, sigma > 0 ? 1.0 : 0.0);
            blocks.Add(point.GetDesc(), 1.0, sigma > 0 ? 1 : 0);
        }
    }
    VexML::CGradientBoost::CParams boost;
    boost.IterationsCount = 60;
    boost.LearningRate = 0.3f;
    boost.MaxTreeDepth = 2;
    const BObj::CPtr<VexML::IRegressionModel> regression = VexML::CGradientBoost(boost).TrainRegression(pages);
    VexML::CLinear::CParams linear;
    linear.Function = VexML::CLinear::EF_LogReg;
    const BObj::CPtr<VexML::IModel> classifier = VexML::CLinear(linear).Train(blocks);
    SaveEstimator(models, "DIQClassifier.imodel", Estimator(regression.Ptr()).Ptr());
    SaveEstimator(models, "DIQBlockClassifier.imodel", Estimator(classifier.Ptr()).Ptr());
}

} // namespace QualityTest

#include "LetterClassifierTraining.h"
#include "RenderedGlyphs.h"
#include "support/TestImages.h"
#include "text/LetterCandidates.h"
#include "regions/RegionFeaturesCalculator.h"
#include "vexml/GradientBoost.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include "brioobj/UnicodeString.h"
#include <algorithm>
#include <cmath>
#include <random>

namespace TextTests {

using BObj::CPtr;

const std::vector<int>& LetterFeatureIds()
{
    static const std::vector<int> ids = {1050, 1053, 1070, 1071, 1072};
    return ids;
}

std::vector<CLetterSample> GlyphSamples(const std::vector<std::string>& words, const std::string& font, bool darkInk,
                                        int method)
{
    std::vector<CLetterSample> samples;
    for(const std::string& text : words) {
        const CDrawnWord drawn = DrawWord(text, darkInk, font);
        const CPtr<Image::IImage> pass = darkInk ? drawn.Image : DrawWord(text, true, font).Image;
        Image::CCandidateRegions regions;
        Image::FindCandidateRegions(pass.Ptr(), method, regions);
        for(const CPtr<Image::IRegion>& region : regions) {
            if(Image::IsOfLetterSize(*region) && DrawnCharacterOf(*region, drawn.Word) >= 0) {
                samples.push_back({pass, region});
            }
        }
    }
    return samples;
}

namespace {

// Soft round blotches and filled boxes, dark on light, scattered by the seed.
CPtr<Image::IImage> NoiseImage(unsigned seed)
{
    std::mt19937 random(seed);
    struct CBlob {
        double X, Y, Radius;
        bool Box;
    };
    std::vector<CBlob> blobs;
    for(int row = 0; row < 4; ++row) {
        for(int column = 0; column < 6; ++column) {
            const double radius = std::uniform_real_distribution<double>(6.0, 18.0)(random);
            const bool box = std::uniform_int_distribution<int>(0, 2)(random) == 0;
            blobs.push_back({25.0 + 50.0 * column, 25.0 + 50.0 * row, radius, box});
        }
    }
    return TestSupport::MakeGrayImage(300, 200, [&](int x, int y) {
        double ink = 0.0;
        for(const CBlob& b : blobs) {
            const double dx = x - b.X;
            const double dy = y - b.Y;
            const double inside = b.Box ? std::max(std::fabs(dx), std::fabs(dy)) : std::sqrt(dx * dx + dy * dy);
            ink = std::max(ink, b.Box ? (inside <= b.Radius ? 1.0 : 0.0) : std::exp(-0.5 * std::pow(inside / b.Radius, 4)));
        }
        return 20 + static_cast<int>(200.0 * ink);
    });
}

} // namespace

std::vector<CLetterSample> NoiseSamples(unsigned seed, int method)
{
    const CPtr<Image::IImage> image = NoiseImage(seed);
    Image::CCandidateRegions regions;
    Image::FindCandidateRegions(image.Ptr(), method, regions);
    std::vector<CLetterSample> samples;
    for(const CPtr<Image::IRegion>& region : regions) {
        if(Image::IsOfLetterSize(*region)) {
            samples.push_back({image, region});
        }
    }
    return samples;
}

void AddLetterSamples(VexML::CMemoryProblem& problem, const std::vector<CLetterSample>& samples, int classNumber)
{
    const std::vector<int>& featureIds = LetterFeatureIds();
    BObj::CArray<int> ids;
    ids.Add(featureIds.data(), static_cast<int>(featureIds.size()));
    for(const CLetterSample& s : samples) {
        const CPtr<Image::CRegionFeaturesCalculator> calculator(new Image::CRegionFeaturesCalculator());
        calculator->SetImage(s.Image.Ptr());
        BObj::CArray<double> values;
        calculator->CalculateFeatures(s.Region.Ptr(), ids, values);
        VexML::CFloatVector vector(ids.Size());
        for(int i = 0; i < ids.Size(); ++i) {
            vector.SetAt(i, static_cast<float>(values[i]));
        }
        problem.Add(vector, 1.0, classNumber);
    }
}

BObj::CPtr<VexML::IModel> TrainLetterModel(const std::string& font)
{
    VexML::CMemoryProblem problem(static_cast<int>(LetterFeatureIds().size()), 2);
    for(const int method : {Image::LCM_StableRegions, Image::LCM_FastBinarization}) {
        AddLetterSamples(problem, GlyphSamples({"Text", "Hamburg", "WORLD", "kay", "Quest", "maze"}, font, true, method), 0);
        AddLetterSamples(problem, NoiseSamples(1, method), 1);
        AddLetterSamples(problem, NoiseSamples(2, method), 1);
    }
    VexML::CGradientBoost::CParams params;
    params.IterationsCount = 40;
    params.MaxTreeDepth = 3;
    return VexML::CGradientBoost(params).Train(problem);
}

void StoreClassifierWrapper(const std::string& path, const std::vector<int>& ids, int classes,
                            BObj::CPtr<VexML::IModel> model)
{
    BObj::CFile file(BObj::CUnicodeString(BObj::Utf8ToUtf16(path)), BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
    BObj::CArchive archive(file, BObj::CArchive::Storing);
    archive.SerializeVersion(2);
    archive << BObj::CUnicodeString(u"letters: 0 letter, 1 not a letter") << classes << static_cast<int>(ids.size());
    for(int id : ids) {
        archive << id;
    }
    VexML::SerializeModel(archive, model);
}

void StoreLetterClassifier(const std::string& path, const std::string& font)
{
    StoreClassifierWrapper(path, LetterFeatureIds(), 2, TrainLetterModel(font));
}

} // namespace TextTests

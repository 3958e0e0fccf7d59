/*
 * Makes the training samples and classifiers for the letter tests. Words, noise blobs and rendered
 * table-top scenes go through the same candidate search, and the regions found become samples of
 * an image and a region. The features of each region are written as a vector in the order of an id
 * list, with class 0 for letters and 1 for the rest, and a gradient boosting model is trained on
 * them. The model is then stored together with the same id list, because its inputs are known by
 * position alone. Scenes are drawn from a seed, so a training run can be repeated.
 */
#include "LetterClassifierTraining.h"
#include "RenderedGlyphs.h"
#include "support/TestImages.h"
#include "text/LetterCandidates.h"
#include "features/ImageToGray.h"
#include "toolset/ModuleServices.h"
#include "regions/RegionFeaturesCalculator.h"
#include "vexml/GradientBoost.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include "brioobj/UnicodeString.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>

namespace TextTests {

using BObj::CPtr;

// The order of the ids is the layout of the training vectors and has to match the list stored with
// the model. All five are ids from which the classifier also fills the letter's levels and stroke
// width.
const std::vector<int>& LetterFeatureIds()
{
    static const std::vector<int> ids = {1050, 1053, 1070, 1071, 1072};
    return ids;
}

// Takes the candidate regions of each drawn word that have letter size and belong to one of its
// characters. Other regions are dropped, not used as counterexamples.
std::vector<CLetterSample> GlyphSamples(const std::vector<std::string>& words, const std::string& font, bool darkInk,
                                        int method)
{
    std::vector<CLetterSample> samples;
    for(const std::string& text : words) {
        const CDrawnWord drawn = DrawWord(text, darkInk, font);
        // Light words are searched in a second drawing of the same text with dark ink, which takes
        // the place of the inverted pass. The characters are still looked up in the first drawing,
        // so both have to place the text alike.
        const CPtr<Image::IImage> pass = darkInk ? drawn.Image : DrawWord(text, true, font).Image;
        Image::CCandidateRegions regions;
        Image::FindCandidateRegions(pass.Ptr(), method, regions);
        for(const CPtr<Image::IRegion>& region : regions) {
            if(Image::IsOfLetterSize(*region) && DrawnCharacterOf(*region, drawn.Word) >= 0) {
                // The sample keeps the searched image next to the region, since the features are
                // later computed from that pair.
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
    // 24 blobs sit on a grid of 50 pixels, with centres from (25, 25) to (275, 175). The radius
    // stays below 18, so neighbouring boxes keep at least 14 pixels between them and do not merge
    // into one region.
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
            // A box has a hard edge, a round blotch a soft one: at its radius the ink is exp(-0.5)
            // = 0.61, level 141, and at 1.5 radii 0.08, level 35. Taking the maximum instead of a
            // sum keeps the ink within 1 and the level within 220.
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
        // The same size test as for the glyphs, so that the model has to tell the classes apart by
        // shape and not by sizes that just one of them contains.
        if(Image::IsOfLetterSize(*region)) {
            samples.push_back({image, region});
        }
    }
    return samples;
}

// Short form for the five-feature list with equal weights.
void AddLetterSamples(VexML::CMemoryProblem& problem, const std::vector<CLetterSample>& samples, int classNumber)
{
    AddLetterSamples(problem, LetterFeatureIds(), samples, classNumber, 1.0);
}

void AddLetterSamples(VexML::CMemoryProblem& problem, const std::vector<int>& featureIds,
                      const std::vector<CLetterSample>& samples, int classNumber, double weight)
{
    BObj::CArray<int> ids;
    ids.Add(featureIds.data(), static_cast<int>(featureIds.size()));
    for(const CLetterSample& s : samples) {
        // The calculator is set up anew for each sample, because every sample brings its own
        // image.
        const CPtr<Image::CRegionFeaturesCalculator> calculator(new Image::CRegionFeaturesCalculator());
        calculator->SetImage(s.Image.Ptr());
        BObj::CArray<double> values;
        calculator->CalculateFeatures(s.Region.Ptr(), ids, values);
        VexML::CFloatVector vector(ids.Size());
        for(int i = 0; i < ids.Size(); ++i) {
            // Entry i belongs to id i of the list. The values are narrowed to float, the type of
            // the model's vectors.
            vector.SetAt(i, static_cast<float>(values[i]));
        }
        problem.Add(vector, weight, classNumber);
    }
}

// Contains the five ids of LetterFeatureIds as well, so a classifier with this list can fill the
// same letter fields. Training and storing both read the list from here, which keeps them in step
// when it changes.
const std::vector<int>& SceneLetterFeatureIds()
{
    // Box shape, holes and hull, axes, erosions, runs, intensity, gradients,
    // strokes and boundary directions; 1050 (the level spread the classifier
    // floors) and 1070 .. 1072 (a letter's stroke width) among them.
    static const std::vector<int> ids = {1004, 1005, 1006, 1010, 1013, 1014, 1015, 1016, 1022, 1030, 1031, 1040,
        1041, 1044, 1045, 1050, 1051, 1052, 1053, 1060, 1061, 1062, 1070, 1071, 1072, 1100, 1101, 1102};
    return ids;
}

// Sorts the candidate regions of a rendered scene into letters and others by comparing them with
// the label map, which holds a number of 0 or more on the ink of a character and a negative one
// elsewhere. Regions that are neither clearly one nor the other are left out.
void SceneSamples(const CTableTopPhoto& photo, int method, std::vector<CLetterSample>& letters,
                  std::vector<CLetterSample>& others)
{
    const CPtr<Image::IImage> colour = ToModuleImage(photo.Photo);
    const CPtr<Image::IImage> gray = Image::ConvertImageToGray(colour.Ptr());
    CPtr<Image::IImage> inverted;
    // A scene may hold light and dark lettering, so the candidates are searched in both polarities
    // and each sample keeps the image it was found in.
    Image::InvertImage(inverted, gray.Ptr(), nullptr, nullptr);
    // The full ink size of each label is needed below to tell a whole character from a fragment.
    std::map<int, int> inkPixels;
    for(int y = 0; y < photo.Labels.rows; ++y) {
        for(int x = 0; x < photo.Labels.cols; ++x) {
            if(photo.Labels(y, x) >= 0) {
                ++inkPixels[photo.Labels(y, x)];
            }
        }
    }
    for(const CPtr<Image::IImage>& pass : {gray, inverted}) {
        Image::CCandidateRegions regions;
        Image::FindCandidateRegions(pass.Ptr(), method, regions);
        for(const CPtr<Image::IRegion>& region : regions) {
            if(!Image::IsOfLetterSize(*region)) {
                continue;
            }
            BObj::CArray<BObj::CPoint> points;
            region->GetPoints(points);
            std::map<int, int> counts;
            int onInk = 0;
            for(const BObj::CPoint& p : points) {
                // The label map is indexed by row and then column, so y comes first.
                const int label = photo.Labels(p.y, p.x);
                if(label >= 0) {
                    ++counts[label];
                    ++onInk;
                }
            }
            int label = -1;
            int inLabel = 0;
            for(const auto& [l, count] : counts) {
                // On equal counts the lower label wins, since the map runs in ascending order and
                // the comparison is strict.
                if(count > inLabel) {
                    label = l;
                    inLabel = count;
                }
            }
            // A letter needs at least 3/5 of its pixels on one label and at least 7/10 of that
            // label's ink. With 500 pixels, 320 of them on a label of 400, the tests are 1600 >=
            // 1500 and 3200 >= 2800. The first test keeps out regions that spill over, the second
            // keeps out fragments.
            if(label >= 0 && inLabel * 5 >= points.Size() * 3 && inLabel * 10 >= inkPixels[label] * 7) {
                letters.push_back({pass, region});
            } else if(onInk * 20 < points.Size()) {
                others.push_back({pass, region});
            }
        }
    }
}

namespace {

// Words of shop signs, labels and notes; none of them is a word of the
// table-top scenes of the tests.
const char* const TrainingWords[] = {"Bread", "Salt", "Pepper", "Tea", "Sugar", "Honey", "Milk", "Jam", "Butter",
    "Olive", "Flour", "Rice", "Lemon", "Spice", "Cheese", "Grape", "Basil", "Mint", "Water", "Juice", "Apple", "Plum",
    "Cocoa", "Wine", "Soup", "Menu", "Exit", "Table", "Chair", "Door", "Lamp", "Paper", "Box", "Note", "Shop",
    "Hello", "World", "Yard", "Street", "Park", "Zone", "quick", "fox", "jumps", "over", "lazy", "dog", "SALE", "FOOD",
    "BAR", "TAXI", "STOP", "PUSH", "PULL", "NEW", "HOT", "COLD", "WAY", "1984", "2025", "No7", "42", "Bay", "gift",
    "Why", "jelly", "Kiwi", "Vanilla", "Waffle", "Yogurt", "Zest", "xylo", "Quiz"};

// A small random source with its own number formulas. Each call takes one number from the
// generator, so an added or removed call changes what the later ones get.
class CSceneRandom {
public:
    // The unsigned product wraps around, which is well defined. The odd factor maps different
    // seeds to different states and moves neighbours such as 1 and 2 far apart.
    explicit CSceneRandom(unsigned seed) : random(seed * 2654435761U + 17U) {}
    // Spelled out so that every standard library draws the same scenes.
    double Uniform(double low, double high)
    {
        // The generator gives 32-bit values, so the quotient is at least 0 and below 1.
        return low + (high - low) * (static_cast<double>(random()) / 4294967296.0);
    }
    // Both ends are included, so Int(1, 3) can give 3. `high` must not be below `low`: Int(0, -1)
    // would take the remainder by zero.
    int Int(int low, int high) { return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)); }
    bool Chance(double p) { return Uniform(0.0, 1.0) < p; }

private:
    std::mt19937 random;
};

struct CBox {
    double Left, Top, Right, Bottom;
    bool Meets(const CBox& other) const
    {
        // Boxes that just touch at an edge do not meet, because the comparisons are strict.
        return Left < other.Right && other.Left < Right && Top < other.Bottom && other.Top < Bottom;
    }
};

} // namespace

// Draws a scene from one random source in a fixed order, so changing a step also changes what
// later steps get for the same seed. `fonts` must not be empty, since a word picks its font by
// index. Cup, spoon, labels and painted words compete for space in that order.
CTableTopScene RandomTableTopScene(unsigned seed, const std::vector<std::string>& fonts)
{
    CSceneRandom random(seed);
    CTableTopScene scene;
    scene.Seed = seed;
    scene.Width = random.Int(560, 900);
    scene.Height = static_cast<int>(std::lround(scene.Width * random.Uniform(0.66, 0.8)));
    scene.WoodLevel = random.Uniform(35.0, 150.0);
    scene.GrainPeriod = random.Uniform(6.0, 14.0);
    std::vector<CBox> taken;
    const double w = scene.Width;
    const double h = scene.Height;
    // A free place for a box of the size, or none after some tries.
    const auto place = [&](double boxWidth, double boxHeight, CBox& box) {
        for(int attempt = 0; attempt < 25; ++attempt) {
            // The maximum keeps the range from turning around for a box wider than the scene. With
            // w = 800 and a box of 780, left lies between 24 and 32, the right edge passes 784,
            // and the check below refuses the attempt.
            const double left = random.Uniform(0.03 * w, std::max(0.04 * w, 0.97 * w - boxWidth));
            const double top = random.Uniform(0.06 * h, std::max(0.07 * h, 0.94 * h - boxHeight));
            box = {left, top, left + boxWidth, top + boxHeight};
            if(box.Right > 0.98 * w || box.Bottom > 0.96 * h) {
                continue;
            }
            if(std::none_of(taken.begin(), taken.end(), [&](const CBox& t) { return t.Meets(box); })) {
                // A box is reserved as soon as it is accepted, so later objects keep clear of it.
                taken.push_back(box);
                return true;
            }
        }
        return false;
    };
    if(random.Chance(0.75)) {
        const double s = random.Uniform(0.6, 1.4);
        CBox box{};
        if(place(210.0 * s, 150.0 * s, box)) {
            scene.Cup = CFPoint((box.Left + box.Right) / 2.0, box.Bottom - 40.0 * s);
            scene.CupScale = s;
        } else {
            // A scale of 0 stands for no cup, both when none was wanted and when no place was
            // found.
            scene.CupScale = 0.0;
        }
    } else {
        scene.CupScale = 0.0;
    }
    if(random.Chance(0.75)) {
        const double s = random.Uniform(0.7, 1.4);
        const double degrees = random.Uniform(-180.0, 180.0);
        const double radians = degrees * 3.14159265358979 / 180.0;
        // The extent of a slanted spoon 160 s long, with 30 s added for its thickness. At 45
        // degrees and s = 1 this is 113 + 30 = 143 in both directions.
        const double dx = std::fabs(std::cos(radians)) * 160.0 * s + 30.0 * s;
        const double dy = std::fabs(std::sin(radians)) * 160.0 * s + 30.0 * s;
        CBox box{};
        if(place(dx, dy, box)) {
            // The bowl at the end the handle leaves from.
            const double bx = std::cos(radians) >= 0.0 ? box.Left + 25.0 * s : box.Right - 25.0 * s;
            // Angles count upwards while y grows downwards, so a handle that rises has its bowl
            // near the bottom of the box.
            const double by = std::sin(radians) >= 0.0 ? box.Bottom - 25.0 * s : box.Top + 25.0 * s;
            scene.Spoon = CFPoint(bx, by);
            scene.SpoonDegrees = degrees;
            scene.SpoonScale = s;
        } else {
            scene.SpoonScale = 0.0;
        }
    } else {
        scene.SpoonScale = 0.0;
    }
    const auto word = [&](int pixelSize) {
        CTableTopWord result;
        result.Text = TrainingWords[random.Int(0, static_cast<int>(std::size(TrainingWords)) - 1)];
        result.Font = fonts[static_cast<size_t>(random.Int(0, static_cast<int>(fonts.size()) - 1))];
        result.PixelSize = pixelSize;
        result.Degrees = random.Uniform(-20.0, 20.0);
        return result;
    };
    const auto placeWord = [&](CTableTopWord& result, double margin) {
        // The width is estimated at 0.7 of the pixel size per character: "Bread" at 40 pixels with
        // a margin of 20 gives 140 + 40 = 180.
        const double length = 0.7 * result.PixelSize * static_cast<double>(result.Text.size()) + 2.0 * margin;
        const double radians = result.Degrees * 3.14159265358979 / 180.0;
        const double boxWidth = std::fabs(std::cos(radians)) * length + std::fabs(std::sin(radians)) * 1.3 * result.PixelSize;
        const double boxHeight = std::fabs(std::sin(radians)) * length + 1.3 * result.PixelSize + 2.0 * margin;
        CBox box{};
        if(!place(boxWidth, boxHeight, box)) {
            return false;
        }
        // The pen starts on the base line at the left end of the box's middle.
        const double cx = (box.Left + box.Right) / 2.0;
        const double cy = (box.Top + box.Bottom) / 2.0;
        const double half = length / 2.0 - margin;
        // Steps back by half the text length along the slanted line, then down by 0.3 of the pixel
        // size to the base line. For "Bread" at 40 pixels and 0 degrees the start is 70 left of
        // the middle and 12 below it.
        result.Start = CFPoint(cx - half * std::cos(radians) + 0.3 * result.PixelSize * std::sin(radians),
            cy + half * std::sin(radians) + 0.3 * result.PixelSize * std::cos(radians));
        return true;
    };
    const int labelCount = random.Int(1, 3);
    for(int i = 0; i < labelCount; ++i) {
        CTableTopWord label = word(random.Int(16, 60));
        // A word that finds no place is dropped and not retried, so a scene can end up with fewer
        // words than were drawn for it.
        if(placeWord(label, 0.5 * label.PixelSize)) {
            scene.Labels.push_back(label);
        }
    }
    const int paintedCount = random.Int(1, 2);
    for(int i = 0; i < paintedCount; ++i) {
        CTableTopWord painted = word(random.Int(18, 66));
        if(placeWord(painted, 4.0)) {
            scene.Painted.push_back(painted);
        }
    }
    scene.Tilt = random.Uniform(0.0, 0.1);
    scene.LightAt = CFPoint(random.Uniform(0.0, 1.0), random.Uniform(0.0, 1.0));
    scene.LightFalloff = random.Uniform(0.0, 0.8);
    scene.BlurSigma = random.Uniform(0.4, 1.8);
    scene.NoiseSigma = random.Uniform(1.0, 9.0);
    // The quality is drawn just when the chance succeeds. As the last step this does not shift any
    // other value.
    scene.JpegQuality = random.Chance(0.8) ? random.Int(20, 70) : 0;
    return scene;
}

namespace {

// The samples spread evenly over the list, at most `count` of them.
std::vector<CLetterSample> Spread(const std::vector<CLetterSample>& samples, int count)
{
    if(static_cast<int>(samples.size()) <= count) {
        return samples;
    }
    std::vector<CLetterSample> kept;
    for(int i = 0; i < count; ++i) {
        // Multiplying before dividing spreads the picks: 4 out of 10 gives the indices 0, 2, 5 and
        // 7. The product is formed in size_t.
        kept.push_back(samples[static_cast<size_t>(i) * samples.size() / static_cast<size_t>(count)]);
    }
    return kept;
}

} // namespace

// Trains one model on words, blobs and scenes found with both candidate methods, so the same file
// can serve either method.
BObj::CPtr<VexML::IModel> TrainSceneLetterModel(const std::vector<std::string>& fonts,
                                               const CSceneTrainingSize& size)
{
    if(fonts.empty()) {
        throw std::runtime_error("no font to draw the training words with");
    }
    const std::vector<int>& ids = SceneLetterFeatureIds();
    VexML::CMemoryProblem problem(static_cast<int>(ids.size()), 2);
    for(const int method : {Image::LCM_StableRegions, Image::LCM_FastBinarization}) {
        for(const std::string& font : fonts) {
            AddLetterSamples(problem, ids, GlyphSamples({"Text", "Hamburg", "WORLD", "kay", "Quest", "maze"}, font,
                true, method), 0, 1.0);
        }
        // The blobs do not depend on a font and are added once per method, outside the font loop.
        AddLetterSamples(problem, ids, NoiseSamples(1, method), 1, 1.0);
        AddLetterSamples(problem, ids, NoiseSamples(2, method), 1, 1.0);
    }
    // The scene number is the seed, starting at 1, so a larger training size extends the smaller
    // one with further scenes. With 0 scenes just the words and blobs remain.
    for(int scene = 1; scene <= size.Scenes; ++scene) {
        const CTableTopPhoto photo = RenderTableTop(RandomTableTopScene(static_cast<unsigned>(scene), fonts));
        for(const int method : {Image::LCM_StableRegions, Image::LCM_FastBinarization}) {
            std::vector<CLetterSample> letters;
            std::vector<CLetterSample> others;
            SceneSamples(photo, method, letters, others);
            AddLetterSamples(problem, ids, letters, 0, 1.0);
            // Scenes hold many regions that are not letters. The limit applies per method, so a
            // scene adds at most twice OthersPerScene of them and cannot swamp the letters.
            AddLetterSamples(problem, ids, Spread(others, size.OthersPerScene), 1, 1.0);
        }
    }
    VexML::CGradientBoost::CParams params;
    params.IterationsCount = size.Iterations;
    params.MaxTreeDepth = size.TreeDepth;
    return VexML::CGradientBoost(params).Train(problem);
}

void StoreSceneLetterClassifier(const std::string& path, const std::vector<std::string>& fonts,
                                const CSceneTrainingSize& size)
{
    StoreClassifierWrapper(path, SceneLetterFeatureIds(), 2, TrainSceneLetterModel(fonts, size));
}

// The small counterpart of the scene training: five features, one font and no scenes, with fixed
// tree settings.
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

// Writes the layout that the classifier wrapper reads when it loads: version, description, number
// of classes, number of ids, the ids, then the model. Order and types have to match the reading
// side, and `ids` has to be the list the model was trained with, in the same order.
void StoreClassifierWrapper(const std::string& path, const std::vector<int>& ids, int classes,
                            BObj::CPtr<VexML::IModel> model)
{
    // The path is taken as UTF-8. The file is declared before the archive, so the archive is
    // destroyed first, while the file is still open.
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

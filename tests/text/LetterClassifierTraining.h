// The letter classifiers of the scene-text finder, gradient-boosted trees
// over region features of candidate regions stored in the classifier
// wrapper's form of "TextOnScenesConnectedComponents.icp":
//   - the small one of the scene-text tests: the level spread, the mean
//     level and the stroke features, trained on the characters of words
//     drawn with a DejaVu font (class 0, letter) against soft blotches and
//     filled boxes (class 1, not a letter);
//   - the one that ships: shape, intensity, gradient and stroke features,
//     trained on rendered table-top photos (several fonts and weights, both
//     polarities, perspective, uneven light, blur, noise, JPEG; letters on
//     paper labels and painted on wood grain) whose characters are the
//     letters and whose other candidates (wood, cups, saucers, spoons,
//     glints, labels' paper) are not, with the drawn words and blotches
//     above.
#pragma once
#include "TableTopScene.h"
#include "image/Image.h"
#include "image/Region.h"
#include "vexml/Model.h"
#include "vexml/Problem.h"
#include "brioobj/Ptr.h"
#include <string>
#include <vector>

namespace TextTests {

// The level spread, the mean level and the stroke features.
const std::vector<int>& LetterFeatureIds();

struct CLetterSample {
    BObj::CPtr<Image::IImage> Image;
    BObj::CPtr<Image::IRegion> Region;
};

// Letter-sized candidates of the drawn words (by the candidate method) that
// are whole characters; `darkInk` false draws light letters on dark, given
// to the pass of their polarity.
std::vector<CLetterSample> GlyphSamples(const std::vector<std::string>& words, const std::string& font, bool darkInk,
                                        int method);
// Letter-sized candidates of a field of blotches and boxes scattered by the seed.
std::vector<CLetterSample> NoiseSamples(unsigned seed, int method);
// Adds one vector of the letter features (or of the features of the ids)
// per sample, of the class, with the weight.
void AddLetterSamples(VexML::CMemoryProblem& problem, const std::vector<CLetterSample>& samples, int classNumber);
void AddLetterSamples(VexML::CMemoryProblem& problem, const std::vector<int>& featureIds,
                      const std::vector<CLetterSample>& samples, int classNumber, double weight);

// The features of the classifier that ships.
const std::vector<int>& SceneLetterFeatureIds();

// The letter-sized candidates of both passes of the photo (the gray image
// and its inverse) by the candidate method: `letters` those that are one
// whole character (at least 60 % of the region on its ink, at least 70 % of
// its visible ink in the region), `others` those with less than 5 % of
// their pixels on any character's ink. Candidates between are left out.
void SceneSamples(const CTableTopPhoto& photo, int method, std::vector<CLetterSample>& letters,
                  std::vector<CLetterSample>& others);
// A table-top scene of random layout, words, fonts, light and faults.
CTableTopScene RandomTableTopScene(unsigned seed, const std::vector<std::string>& fonts);

struct CSceneTrainingSize {
    // Random table-top scenes, and the candidates that are no letters kept
    // of each scene and method at most (spread evenly over the candidates).
    int Scenes = 36;
    int OthersPerScene = 220;
    int Iterations = 250;
    int TreeDepth = 5;
};
// Trained on the scenes (seeds 1, 2, ...) and on drawn words of every font
// and both polarities against blotches, both candidate methods.
BObj::CPtr<VexML::IModel> TrainSceneLetterModel(const std::vector<std::string>& fonts,
                                               const CSceneTrainingSize& size);
// TrainSceneLetterModel stored over SceneLetterFeatureIds with two classes.
void StoreSceneLetterClassifier(const std::string& path, const std::vector<std::string>& fonts,
                                const CSceneTrainingSize& size);

// The classifier of both candidate methods' glyphs and blobs.
BObj::CPtr<VexML::IModel> TrainLetterModel(const std::string& font);
// Stores a wrapper of the model over the ids in the classifier wrapper's form.
void StoreClassifierWrapper(const std::string& path, const std::vector<int>& ids, int classes,
                            BObj::CPtr<VexML::IModel> model);
// TrainLetterModel stored over LetterFeatureIds with two classes.
void StoreLetterClassifier(const std::string& path, const std::string& font);

} // namespace TextTests

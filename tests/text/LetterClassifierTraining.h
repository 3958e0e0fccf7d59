// The small letter classifier the scene-text tests and the shipped sample
// classifier are made of: gradient-boosted trees over the level spread, the
// mean level and the stroke features of candidate regions, trained on the
// characters of words drawn with a DejaVu font (class 0, letter) against
// soft blotches and filled boxes (class 1, not a letter), and stored in the
// classifier wrapper's form of "TextOnScenesConnectedComponents.icp".
#pragma once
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
// Adds one vector of the letter features per sample, of the class.
void AddLetterSamples(VexML::CMemoryProblem& problem, const std::vector<CLetterSample>& samples, int classNumber);

// The classifier of both candidate methods' glyphs and blobs.
BObj::CPtr<VexML::IModel> TrainLetterModel(const std::string& font);
// Stores a wrapper of the model over the ids in the classifier wrapper's form.
void StoreClassifierWrapper(const std::string& path, const std::vector<int>& ids, int classes,
                            BObj::CPtr<VexML::IModel> model);
// TrainLetterModel stored over LetterFeatureIds with two classes.
void StoreLetterClassifier(const std::string& path, const std::string& font);

} // namespace TextTests

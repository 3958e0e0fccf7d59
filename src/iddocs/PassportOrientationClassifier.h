// The quarter-turn position of a passport spread in an image: a network of
// "PassportOrientation.cnnmodel" scores the four positions, and the class is
// the number of quarter turns that the page segmentation turns the image by
// before segmenting it, so that its network sees an upright spread.
#pragma once
#include "cnn/Runner.h"
#include "image/Image.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

constexpr const char16_t* PassportOrientationModelName = u"PassportOrientation.cnnmodel";

// The index of the largest of the scores; among equal largest scores the
// lowest index wins. An empty span is an internal error.
int LargestScoreIndex(const float* scores, int count);

// "Image.Analysis.PassportOrientationClassifier"; loads its network through
// the patterns manager when constructed.
class CPassportOrientationClassifier : public BObj::IObject {
public:
    CPassportOrientationClassifier();

    // 0 .. 3. A null image, or a main output of another size than four
    // values, is an internal error.
    int Classify(IImage* image);

private:
    BObj::CPtr<Cnn::IStorage> storage;
    Cnn::CImageRunner runner;
};

} // namespace Image

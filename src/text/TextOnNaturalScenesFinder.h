// The scene-text finder: the words of a photo of a natural scene as word
// boxes, with the photo's text size. A plain object for one thread that runs
// the letter, word and box stages in order:
//   - per polarity pass (the gray image for dark letters, its inverse for
//     light ones; see LetterCandidates.h) letter candidates, the search
//     window fit and the classification of the candidates in the window;
//   - when the window was shrunk, the letters outside it that lie in the
//     band of the main text line direction are classified as well;
//   - the letters of both passes are selected, built into words, measured
//     for the text size and boxed; boxes of both passes covering the same
//     text are removed, and with text lines the lines' boxes are completed.
// It may run on a sequence of frames: the frame objects one run leaves are
// handed, with a converter from that frame to the next image, to the next
// run, whose candidates then take the decisions of matching remembered letters.
#pragma once
#include "text/LetterClassifier.h"
#include "text/LetterSelection.h"
#include "text/TextOnNaturalScenesFinderParams.h"
#include "text/TextSizeEstimate.h"
#include "text/TextWordsBuilder.h"
#include "text/WordTextBoxes.h"
#include "image/CoordinatesConverter.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

// The regions classifier's binary classifier patterns belong to another
// module, which this one cannot load.
extern const BObj::CError ERR_TEXT_REGIONS_CLASSIFIER_UNAVAILABLE;

// What one run leaves for the next frame: the size of its image and the
// remembered letters of each polarity. No stored form.
class CFrameLowLevelObjects : public virtual BObj::IObject {
public:
    explicit CFrameLowLevelObjects(const BObj::CSize& imageSize) : ImageSize(imageSize) {}

    // Internal error: the objects live for one sequence of frames.
    void Serialize(BObj::CArchive& archive) override;

    BObj::CSize ImageSize;
    // Of the pass of polarity 1 (the gray image) and of polarity 0 (its inverse).
    CFrameLetterItems DarkLetterItems;
    CFrameLetterItems LightLetterItems;
};

class CTextOnNaturalScenesFinder {
public:
    CTextOnNaturalScenesFinder() = default;
    CTextOnNaturalScenesFinder(const CTextOnNaturalScenesFinder&) = delete;
    CTextOnNaturalScenesFinder& operator=(const CTextOnNaturalScenesFinder&) = delete;

    // Finds the words of the image (gray or colour) with the parameters,
    // whose zoom-out factor must be 1. The converter maps the previous
    // frame (source) to this image (result); previous frame objects of
    // another image size are ignored, others need the converter. Internal
    // errors: no parameters, a zoom-out factor other than 1, previous frame
    // objects without a converter, an image of another kind; asking for the
    // regions classifier raises ERR_TEXT_REGIONS_CLASSIFIER_UNAVAILABLE. The
    // letter classifier is loaded on the first run and kept.
    void Run(IImage* image, const BObj::CPtr<ITextOnNaturalScenesFinderParams>& params,
        const BObj::CPtr<ICoordinatesConverter>& converter, const BObj::CPtr<CFrameLowLevelObjects>& previous);

    // The rectangle of the text around the centred window of the image's
    // sides times the scale (in [0, 1]), by the lighter pipeline of the
    // fast binarisation: (0, 0, 0, 0) when fewer than two letters meet the
    // window. It sets its own parameters and leaves the results of `Run`
    // alone. An image of another kind is an internal error.
    BObj::CRect FindCentralTextRect(IImage* image, double scale);

    const CTextSizeEstimate& GetTextSizeEstimate() const { return textSizeEstimate; }
    // Empties the array and fills it with the result word boxes, in order.
    void GetWordBoxes(CWordBoxes& boxes) const;
    // The text lines of the last run (filled only when its parameters asked to build them).
    const BObj::CArray<CTextLineWords>& GetTextLines() const { return textLines; }
    // What the last run leaves for the next frame; null before the first run.
    const BObj::CPtr<CFrameLowLevelObjects>& GetCurrentFrameObjects() const { return currentFrame; }
    // The window the letters were first classified in (the image rectangle
    // unless the candidates made it shrink).
    const BObj::CRect& GetSearchWindow() const { return searchWindow; }

private:
    // The regions classifier's pattern type belongs to another module: this
    // stays null, and a run that asks for it is refused (see Run).
    BObj::CPtr<const BObj::IObject> regionsClassifier;
    BObj::CPtr<const CClassifierWrapper> componentsClassifier;
    BObj::CPtr<ITextOnNaturalScenesFinderParams> params;
    BObj::CPtr<ICoordinatesConverter> frameConverter;
    BObj::CPtr<CFrameLowLevelObjects> previousFrame;
    BObj::CPtr<CFrameLowLevelObjects> currentFrame;
    // The previous frame's remembered letters of polarity 1 and 0.
    CFrameLetterGrid darkLetterGrid;
    CFrameLetterGrid lightLetterGrid;
    BObj::CArray<CTextLineWords> textLines;
    CWordBoxes wordBoxes;
    CTextSizeEstimate textSizeEstimate;
    BObj::CRect imageRect;
    BObj::CRect searchWindow;

    struct CPass;

    void loadClassifier();
    void findText(IImage* image);
    void findPassLetters(IImage* passImage, CPass& pass);
    void findBinaryPassLetters(IImage* passImage, IImage* blackWhite, CPass& pass);
    void classifyLetters(CTextLetters& letters, CPass& pass, IImage* passImage, const CSearchPolygon& polygon);
    void selectLettersAroundWindow(const BObj::CPtr<IImage>& gray, IImage* inverted, CPass& dark, CPass& light,
        CTextLetters& darkLetters, CTextLetters& lightLetters);
    void buildWordBoxes(const BObj::CPtr<IImage>& gray, const CTextLetters& darkLetters,
        const CTextLetters& lightLetters);
    CLetterCandidatesSettings candidatesSettings() const;
    CWordSearchSettings wordSearchSettings() const;
};

} // namespace Image

/*
 * Turns a photo into word boxes, or into one rectangle of text around its centre. Run checks its
 * input, settles which previous frame can be used and calls findText, which searches the gray
 * image and its inverse as two passes, selects their letters and has buildWordBoxes produce the
 * results. FindCentralTextRect takes a shorter way over a binarised image with parameters of its
 * own, but shares the classifier and classifyLetters with Run. Both work through members: params
 * must be set before loadClassifier reads it, and searchWindow is handed from step to step, so the
 * order of the calls matters.
 */
#include "text/TextOnNaturalScenesFinder.h"
#include "text/LetterSelection.h"
#include "text/TextLineBoxCompletion.h"
#include "features/ImageToGray.h"
#include "geometry/Numeric.h"
#include "modelstore/PatternsManager.h"
#include "toolset/ModuleServices.h"
#include "image/Algorithm.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"

namespace Image {

// Raised by loadClassifier before a run touches its results; the text tells the caller which
// setting to change.
BOBJ_ERROR(ERR_TEXT_REGIONS_CLASSIFIER_UNAVAILABLE,
    u"The regions classifier \"TextOnScenesRegions.icp\" needs binary classifier patterns, which no loaded module "
    u"provides: turn the regions classifier off to classify letters with \"TextOnScenesConnectedComponents.icp\"");

namespace {

// The settings of the lighter pipeline that looks for the central text rectangle.
constexpr int CentralRectMaxCandidates = 80;

// Light letters on a dark ground become dark on light here, so both polarities can go through the
// same steps, each on its own image.
BObj::CPtr<IImage> InvertedImage(IImage* image)
{
    BObj::CPtr<IImage> result;
    InvertImage(result, image, nullptr, nullptr);
    return result;
}

BObj::CSize SizeOf(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

void CheckPhotoKind(const IImage* image)
{
    BObjAssert(image != nullptr && (image->GetKind() == IK_Gray || image->GetKind() == IK_Color));
}

// `inside` := the letters whose region meets the window, `outside` := the others, order kept.
void SplitByWindow(const CTextLetters& letters, const BObj::CRect& window, CTextLetters& inside, CTextLetters& outside)
{
    // A letter that only partly reaches into the window counts as inside, so no letter lands in
    // both lists or in neither.
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        (letter->Region->IntersectsRect(window) ? inside : outside).Add(letter);
    }
}

// The letters judged letter or doubtful, order kept.
void KeepAcceptedLetters(const CTextLetters& letters, CTextLetters& accepted)
{
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        if(letter->Decision == CTextLetter::Letter || letter->Decision == CTextLetter::Doubtful) {
            accepted.Add(letter);
        }
    }
}

// Doubtful letters do not count here, although KeepAcceptedLetters lets them through. The test
// uses the bounding box, so a box that overlaps the window counts even where the letter's own
// pixels stay outside it.
int CountLettersMeeting(const CTextLetters& letters, const BObj::CRect& window)
{
    int count = 0;
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        BObj::CRect common;
        if(letter->Decision == CTextLetter::Letter
            && common.IntersectRect(letter->Region->GetBoundingRect(), window)) {
            ++count;
        }
    }
    return count;
}

} // namespace

void CFrameLowLevelObjects::Serialize(BObj::CArchive&)
{
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

// One polarity pass: its letters, the items it remembers for the next frame
// and the previous frame's grid of its polarity.
struct CTextOnNaturalScenesFinder::CPass {
    // 1 for the gray image and 0 for its inverse; it also selects which remembered items of the
    // previous frame belong to this pass.
    BObj::BYTE Polarity;
    // Refers to the finder's member grid of the same polarity, so a pass must not outlive the
    // finder.
    CFrameLetterGrid& Grid;
    CTextLetters Letters;
    CFrameLetterItems Items;
};

void CTextOnNaturalScenesFinder::Run(IImage* image, const BObj::CPtr<ITextOnNaturalScenesFinderParams>& runParams,
    const BObj::CPtr<ICoordinatesConverter>& converter, const BObj::CPtr<CFrameLowLevelObjects>& previous)
{
    // Set first, because loadClassifier and the later steps read the member and not the argument.
    // A refusal by loadClassifier comes before currentFrame and the word boxes are replaced, so
    // the earlier results remain.
    params = runParams;
    BObjAssert(params != nullptr);
    BObjAssert(params->GetZoomOutFactor() == 1);
    loadClassifier();
    CheckPhotoKind(image);
    const BObj::CSize size = SizeOf(*image);
    frameConverter = converter;
    previousFrame = previous;
    // Must precede the converter check: a 640 by 480 frame before a 1280 by 720 image is dropped
    // here, and the run then needs no converter.
    if(previousFrame != nullptr && previousFrame->ImageSize != size) {
        previousFrame = nullptr;
    }
    BObjAssert(previousFrame == nullptr || frameConverter != nullptr);
    // Created before the search, because findText writes the remembered letters of both passes
    // into it.
    currentFrame = new CFrameLowLevelObjects(size);
    findText(image);
}

void CTextOnNaturalScenesFinder::GetWordBoxes(CWordBoxes& boxes) const
{
    boxes.DeleteAll();
    boxes.Add(wordBoxes);
}

// Reads params, so it runs after they are set. The components classifier is fetched once and
// reused by later calls, while asking for the regions classifier raises the error as long as that
// pointer is null.
void CTextOnNaturalScenesFinder::loadClassifier()
{
    if(params->GetUseRegionsClassifier()) {
        if(regionsClassifier == nullptr) {
            BObj::GenerateCheck(ERR_TEXT_REGIONS_CLASSIFIER_UNAVAILABLE);
        }
    } else if(componentsClassifier == nullptr) {
        componentsClassifier =
            GetAnalysisPatternsManager()->GetTextOnScenesConnectedComponentsClassifier<CClassifierWrapper>();
        BObjAssert(componentsClassifier != nullptr);
    }
}

void CTextOnNaturalScenesFinder::findText(IImage* image)
{
    CheckPhotoKind(image);
    BObjAssert(params != nullptr);
    const BObj::CPtr<IImage> gray = ConvertImageToGray(image);
    const BObj::CPtr<IImage> inverted = InvertedImage(gray.Ptr());
    const BObj::CSize size = SizeOf(*gray);
    imageRect = BObj::CRect(0, 0, size.cx, size.cy);
    // Starts as the whole image. The passes may shrink it, and the comparison with imageRect
    // further down detects that.
    searchWindow = imageRect;

    CPass dark{1, darkLetterGrid, {}, {}};
    CPass light{0, lightLetterGrid, {}, {}};
    const int polarityMode = params->GetPolarityMode();
    // Mode 0 runs only the dark pass, 1 only the light one and 2 both. A pass that is left out
    // keeps empty letters and items, which the later steps receive as they are.
    if(polarityMode == 0 || polarityMode == 2) {
        findPassLetters(gray.Ptr(), dark);
    }
    if(polarityMode == 1 || polarityMode == 2) {
        findPassLetters(inverted.Ptr(), light);
    }

    CTextLetters darkLetters;
    CTextLetters lightLetters;
    if(searchWindow == imageRect) {
        SelectLetters(dark.Letters, darkLetters);
        SelectLetters(light.Letters, lightLetters);
    } else {
        selectLettersAroundWindow(gray, inverted.Ptr(), dark, light, darkLetters, lightLetters);
    }
    // After a shrunken window the letters inside it were already rebuilt to find the band. This
    // call works on the full lists, with the letters added from outside the window.
    if(params->GetAllowVerticalText()) {
        RebuildLetters(darkLetters);
        RebuildLetters(lightLetters);
    }
    // Copied only now, because selectLettersAroundWindow classifies further letters with the same
    // item lists; an earlier copy would lack what that adds.
    currentFrame->DarkLetterItems = dark.Items;
    currentFrame->LightLetterItems = light.Items;
    buildWordBoxes(gray, darkLetters, lightLetters);
}

void CTextOnNaturalScenesFinder::findPassLetters(IImage* passImage, CPass& pass)
{
    if(previousFrame != nullptr) {
        const CFrameLetterItems& remembered =
            pass.Polarity == 1 ? previousFrame->DarkLetterItems : previousFrame->LightLetterItems;
        // The remembered letters lie in the previous frame's coordinates, hence that frame's
        // width. The converter that relates them to this image is passed on in classifyLetters.
        pass.Grid.Build(remembered, previousFrame->ImageSize.cx);
    }
    FindLetterCandidates(passImage, candidatesSettings(), pass.Polarity, imageRect, searchWindow, pass.Letters);
    // Built after the candidate search, which receives searchWindow and may shrink it; a polygon
    // made earlier could still cover the old window.
    CSearchPolygon polygon;
    MakeRectPolygon(polygon, searchWindow);
    classifyLetters(pass.Letters, pass, passImage, polygon);
    PromoteLettersOfTextSize(pass.Letters);
}

void CTextOnNaturalScenesFinder::classifyLetters(CTextLetters& letters, CPass& pass, IImage* passImage,
    const CSearchPolygon& polygon)
{
    // The grids are members and are rebuilt only when there is a previous frame. Without one they
    // may still hold letters of an older run, so the classifier gets null instead of the grid.
    const CPreviousFrameLetters remembered{&pass.Grid, frameConverter.Ptr()};
    CLetterClassifier(*componentsClassifier)
        .ClassifyLetters(letters, previousFrame != nullptr ? &remembered : nullptr, passImage, polygon, pass.Items);
}

// The letters inside the shrunken window first; then those outside it that
// lie in the wide band of the main line direction through them, classified
// where the narrow band covers them.
void CTextOnNaturalScenesFinder::selectLettersAroundWindow(const BObj::CPtr<IImage>& gray, IImage* inverted,
    CPass& dark, CPass& light, CTextLetters& darkLetters, CTextLetters& lightLetters)
{
    CTextLetters darkInside;
    CTextLetters darkOutside;
    CTextLetters lightInside;
    CTextLetters lightOutside;
    SplitByWindow(dark.Letters, searchWindow, darkInside, darkOutside);
    SplitByWindow(light.Letters, searchWindow, lightInside, lightOutside);
    // The letters inside the window are selected, and rebuilt for vertical text, before anything
    // else, since FindTextBand derives both bands from them.
    SelectLetters(darkInside, darkLetters);
    SelectLetters(lightInside, lightLetters);
    if(params->GetAllowVerticalText()) {
        RebuildLetters(darkLetters);
        RebuildLetters(lightLetters);
    }
    CSearchPolygon band;
    CSearchPolygon wideBand;
    FindTextBand(darkLetters, lightLetters, gray, searchWindow, wordSearchSettings(), band, wideBand);
    // Thins out the outside letters before they are classified, so those beyond the wide band cost
    // no classification.
    KeepLettersInPolygon(darkOutside, wideBand);
    KeepLettersInPolygon(lightOutside, wideBand);
    // The image must match the polarity of the pass: gray for dark letters, the inverse for light
    // ones.
    classifyLetters(darkOutside, dark, gray.Ptr(), band);
    classifyLetters(lightOutside, light, inverted, band);
    CTextLetters selected;
    SelectLetters(darkOutside, selected);
    darkLetters.Add(selected);
    SelectLetters(lightOutside, selected);
    lightLetters.Add(selected);
}

// Works on a local box array and moves it into wordBoxes at the end, so a failure on the way
// leaves the previous boxes. The text lines and the size estimate are replaced earlier than that.
void CTextOnNaturalScenesFinder::buildWordBoxes(const BObj::CPtr<IImage>& gray, const CTextLetters& darkLetters,
    const CTextLetters& lightLetters)
{
    BObj::CArray<BObj::CPtr<CTextWordFragment>> words;
    FindWords(darkLetters, lightLetters, gray, searchWindow, wordSearchSettings(), words, textLines);
    textSizeEstimate = EstimateTextSize(darkLetters, lightLetters, words);
    ComputeWordTextBoxes(words, textLines);
    CWordBoxes boxes;
    CWordBoxMap boxOfWord;
    MakeWordBoxes(words, boxes, boxOfWord);
    // Comes before the removal of overlapping boxes, because boxOfWord was filled together with
    // boxes and RemoveOverlappingBoxes gets only the array, so it cannot keep the map in step.
    if(params->GetBuildTextLines()) {
        CompleteTextLineBoxes(*gray, boxes, boxOfWord, textLines, *params);
    }
    RemoveOverlappingBoxes(boxes);
    boxes.MoveTo(wordBoxes);
}

CLetterCandidatesSettings CTextOnNaturalScenesFinder::candidatesSettings() const
{
    CLetterCandidatesSettings settings;
    settings.Method = params->GetLetterCandidatesMethod();
    settings.MaxCandidatesCount = params->GetMaxCandidatesCount();
    settings.AllowVerticalText = params->GetAllowVerticalText();
    settings.SearchRegion = params->GetSearchRegion();
    return settings;
}

CWordSearchSettings CTextOnNaturalScenesFinder::wordSearchSettings() const
{
    CWordSearchSettings settings;
    settings.AllowVerticalText = params->GetAllowVerticalText();
    settings.HorizontalTextOnly = params->GetHorizontalTextOnly();
    settings.BuildTextLines = params->GetBuildTextLines();
    settings.CentralAreaScale = params->GetCentralAreaScale();
    return settings;
}

BObj::CRect CTextOnNaturalScenesFinder::FindCentralTextRect(IImage* image, double scale)
{
    // Replaces the parameters of an earlier Run. This does not disturb the next Run, which sets
    // the member again before reading it.
    params = BObj::CreateObject<ITextOnNaturalScenesFinderParams>(TextOnNaturalScenesFinderParamsClassName);
    BObjAssert(params != nullptr);
    params->SetLetterCandidatesMethod(LCM_FastBinarization);
    params->SetPolarityMode(2);
    params->SetAllowVerticalText(false);
    params->SetMaxCandidatesCount(CentralRectMaxCandidates);
    params->SetGeometryOnly(true);
    params->SetHorizontalTextOnly(false);
    params->SetCentralAreaScale(scale);
    params->SetZoomOutFactor(1);
    params->SetSearchRegion(nullptr);
    BObjAssert(!params->GetUseRegionsClassifier());
    loadClassifier();
    CheckPhotoKind(image);
    // With no previous frame classifyLetters passes null, so the decisions here do not depend on a
    // sequence of frames.
    frameConverter = nullptr;
    previousFrame = nullptr;

    const BObj::CPtr<IImage> gray = ConvertImageToGray(image);
    const BObj::CPtr<IImage> inverted = InvertedImage(gray.Ptr());
    BObj::CPtr<IImage> blackWhite;
    ApplyTransformer(blackWhite, gray.Ptr(), u"Image.FastBinarizer", nullptr, nullptr);
    const BObj::CPtr<IImage> blackWhiteInverted = InvertedImage(blackWhite.Ptr());

    const BObj::CSize size = SizeOf(*gray);
    imageRect = BObj::CRect(0, 0, size.cx, size.cy);
    // For a 640 by 480 image and a scale of 0.6 the window is 384 by 288 at (128, 96), ending at
    // (512, 384). An odd remainder leaves the extra pixel on the right or at the bottom. A scale
    // of 0 gives an empty window, which no letter meets, so the result is the zero rectangle.
    const int windowWidth = Zentrope::Round(size.cx * scale);
    const int windowHeight = Zentrope::Round(size.cy * scale);
    const int left = (size.cx - windowWidth) / 2;
    const int top = (size.cy - windowHeight) / 2;
    const BObj::CRect window(left, top, left + windowWidth, top + windowHeight);
    searchWindow = window;

    CPass dark{1, darkLetterGrid, {}, {}};
    CPass light{0, lightLetterGrid, {}, {}};
    findBinaryPassLetters(gray.Ptr(), blackWhite.Ptr(), dark);
    findBinaryPassLetters(inverted.Ptr(), blackWhiteInverted.Ptr(), light);
    // Uses the decisions of the first classification. The two polarities are added up, so one dark
    // and one light letter are enough to go on.
    if(CountLettersMeeting(dark.Letters, window) + CountLettersMeeting(light.Letters, window) < 2) {
        return BObj::CRect(0, 0, 0, 0);
    }
    CCandidateRegions regions;
    for(const CTextLetters* letters : {&dark.Letters, &light.Letters}) {
        for(const BObj::CPtr<CTextLetter>& letter : *letters) {
            regions.Add(letter->Region);
        }
    }
    // The binary passes fitted the window to the regions of one polarity at a time. It is reset to
    // the whole image and fitted once more to the regions of both, and all letters are classified
    // again in that common window.
    searchWindow = imageRect;
    FitSearchWindow(regions, imageRect, params->GetMaxCandidatesCount(), params->GetAllowVerticalText(), searchWindow);
    CSearchPolygon polygon;
    MakeRectPolygon(polygon, searchWindow);
    classifyLetters(dark.Letters, dark, gray.Ptr(), polygon);
    classifyLetters(light.Letters, light, inverted.Ptr(), polygon);
    PromoteLettersOfTextSize(dark.Letters);
    PromoteLettersOfTextSize(light.Letters);
    CTextLetters darkAccepted;
    CTextLetters lightAccepted;
    // Runs after the promotion, so letters whose decision it changes are kept or dropped by their
    // final decision.
    KeepAcceptedLetters(dark.Letters, darkAccepted);
    KeepAcceptedLetters(light.Letters, lightAccepted);
    return FindTextRectInWindow(darkAccepted, lightAccepted, window);
}

// The letters of the connected black areas of the pass's black-and-white
// image, classified in the window fitted to them.
void CTextOnNaturalScenesFinder::findBinaryPassLetters(IImage* passImage, IImage* blackWhite, CPass& pass)
{
    // The shapes come from the black-and-white image, but classification reads passImage, the gray
    // image or its inverse.
    CCandidateRegions regions;
    FindBinaryCandidateRegions(blackWhite, regions);
    MakeCandidateLetters(regions, pass.Polarity, pass.Letters);
    FitSearchWindow(regions, imageRect, params->GetMaxCandidatesCount(), params->GetAllowVerticalText(), searchWindow);
    CSearchPolygon polygon;
    MakeRectPolygon(polygon, searchWindow);
    classifyLetters(pass.Letters, pass, passImage, polygon);
}

} // namespace Image

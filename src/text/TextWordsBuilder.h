// Turns the letters of the two polarity passes over a photo into words and
// text lines: near letters are linked in a weighted letters graph, chains of
// letters grow greedily by pair quality, stray letters are attached, the
// directions of the text lines are estimated as vanishing points, the words
// get base lines towards them and come back in reading order. Also serves
// callers that bring their own word fragments and need only the line
// directions and the reading order (construct with no letters and no image,
// SetLineMode(2), FitLines, SetLines, BuildWords).
//
// A plain object for one image on its caller's stack; every broken
// precondition is an internal error.
#pragma once
#include "text/LettersGraphBuilder.h"
#include "text/WordChainAssembler.h"
#include "text/WordChains.h"
#include "text/WordFragmentsGrid.h"
#include "text/WordQualityEstimator.h"
#include "geometry/Line2D.h"
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <memory>

namespace Image {

struct CTextWordsBuilderSettings {
    // The whole image and the area in which a word must have a letter; both non-empty.
    BObj::CRect ImageRect;
    BObj::CRect SearchRect;
    // 0 no line step, 1 one line direction, 2 up to two.
    int LineMode = 0;
    // Without a line direction, vertical words rate as well as horizontal ones.
    bool AllowVerticalText = false;
    // Without a line direction, only near-horizontal words rate high.
    bool HorizontalTextOnly = false;
    // Weak words get a second chance on the text lines of accepted words.
    bool BuildTextLines = false;
};

// A line direction and the words nearest to it.
struct CTextLineWords {
    Zentrope::CHomogeneousPoint2D Direction;
    BObj::CArray<BObj::CPtr<CTextWordFragment>> Words;
};

class CTextWordsBuilder {
public:
    using CLetters = BObj::CArray<BObj::CPtr<CTextLetter>>;
    using CWords = BObj::CArray<BObj::CPtr<CTextWordFragment>>;
    using CDirections = BObj::CArray<Zentrope::CHomogeneousPoint2D>;
    using CGraph = CUndirectedWeightedLettersGraph;
    using CTextWordFragmentExt = Image::CTextWordFragmentExt;

    // The arrays (which may be the same) are not copied and must outlive the
    // builder; every letter must be completed with decision 1 or 2. The
    // image, on which the builds measure text lines, may be null when only
    // the line directions and the reading order of given fragments are asked for.
    CTextWordsBuilder(const CLetters& firstLetters, const CLetters& secondLetters, const BObj::CPtr<IImage>& image);
    CTextWordsBuilder(const CTextWordsBuilder&) = delete;
    CTextWordsBuilder& operator=(const CTextWordsBuilder&) = delete;
    ~CTextWordsBuilder();

    void SetLineMode(int mode) { settings.LineMode = mode; }

    // The words of both passes in reading order. One build per builder.
    void Build(const CTextWordsBuilderSettings& buildSettings, CWords& words);
    // The main line direction of the simple words of both passes (the
    // builder's own directions stay empty); false, direction untouched,
    // when there is no word.
    bool FindMainLineDirection(const CTextWordsBuilderSettings& buildSettings,
                               Zentrope::CHomogeneousPoint2D& direction);

    // One or two line directions of the words (LineMode 1 or 2, at least
    // one word, properties computed).
    void FitLines(const CWords& words, CDirections& directions);
    void SetLines(const CDirections& directions);
    const CDirections& GetLines() const { return lineDirections; }
    // The words in reading order along the first line direction (the
    // horizontal without one).
    void BuildWords(CWords& words) const;
    // One record per line direction with the last build's words nearest to it.
    void GetLinesWithWords(BObj::CArray<CTextLineWords>& lines) const;

private:
    const CLetters& firstLetters;
    const CLetters& secondLetters;
    BObj::CPtr<CWordFragmentsGrid> firstGrid;
    BObj::CPtr<CWordFragmentsGrid> secondGrid;
    BObj::CPtr<IRegion> firstCoverage;
    BObj::CPtr<IRegion> secondCoverage;
    BObj::CPtr<IImage> image;
    CTextWordsBuilderSettings settings;
    BObj::CPtr<CTextWordFragmentPropertiesCalculator> calculator;
    CLetterFragmentsMap letterFragments;
    CWords resultWords;
    CDirections lineDirections;
    // Live during a build: they share the calculator.
    std::unique_ptr<CWordQualityEstimator> estimator;
    std::unique_ptr<CLettersGraphBuilder> graphBuilder;
    std::unique_ptr<CWordChainAssembler> assembler;

    void startBuild(const CTextWordsBuilderSettings& buildSettings);
    void finishBuild();
    BObj::CPtr<CWordFragmentsGrid> makeGrid(const CLetters& letters, bool searchRectOnly);
    BObj::CPtr<CGraph> buildWeightedGraph(const CWordFragmentsGrid& grid);
    void applyLineStep(CWords& words, CWords& firstAccepted, CWords& firstWeak, const CGraph& firstGraph,
                       CWords& secondAccepted, CWords& secondWeak, const CGraph& secondGraph);
    void buildTextLineWords(const CWords& accepted, const CWords& weak, CWords& lineWords);
};

} // namespace Image

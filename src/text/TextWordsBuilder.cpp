/*
 * Takes two letter passes through the same stages and merges their words. Build prepares the
 * shared helpers, makes a grid, a coverage and a pruned graph for each pass, and assembles each
 * pass's words with the other pass's coverage at hand. After an optional line step the words are
 * aligned to the line directions, joined by words built along the text lines and put in reading
 * order. FindMainLineDirection takes a shorter path that fits directions to simple words.
 * startBuild and finishBuild bracket both, while line directions and result words stay for later
 * queries.
 */
#include "text/TextWordsBuilder.h"
#include "text/LettersGraphPruning.h"
#include "text/TextLineAlignment.h"
#include "text/TextLineDirections.h"
#include "text/TextLinesBuilding.h"
#include "text/WordsReadingOrder.h"

namespace Image {

namespace {

constexpr int GridCellSize = 30;

// The letters coverage of letters[from, to), united in halves: adding letter
// after letter to one growing region would copy it once per letter.
BObj::CPtr<IRegion> MakeCoverage(const CTextWordsBuilder::CLetters& letters, int from, int to)
{
    constexpr int GroupSize = 32;
    // Ranges are halved until they hold at most 32 letters: 100 letters become 50 and 50, then
    // four groups of 25. An empty pass ends here too, with an empty group.
    if(to - from <= GroupSize) {
        BObj::CArray<CTextLetter*> group;
        for(int i = from; i < to; i++) {
            group.Add(letters[i].Ptr());
        }
        return MakeLettersCoverage(group);
    }
    const int middle = from + (to - from) / 2;
    BObj::CPtr<IRegion> coverage = MakeCoverage(letters, from, middle);
    coverage->Unite(*MakeCoverage(letters, middle, to));
    return coverage;
}

void CheckLetters(const CTextWordsBuilder::CLetters& letters)
{
    // The arrays are held by reference and checked in the constructor alone, so their letters have
    // to keep meeting these conditions until the build.
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        BObjAssert(letter != nullptr && letter->IsCompleted);
        BObjAssert(letter->Decision == CTextLetter::Letter || letter->Decision == CTextLetter::Doubtful);
    }
}

bool IsEmptyRect(const BObj::CRect& rect)
{
    // A rectangle from left 10 to right 10 is empty, and so is one whose sides are swapped.
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

} // namespace

CTextWordsBuilder::CTextWordsBuilder(const CLetters& firstLetters, const CLetters& secondLetters,
                                     const BObj::CPtr<IImage>& image)
    : firstLetters(firstLetters), secondLetters(secondLetters), image(image), letterFragments(31)
{
    CheckLetters(firstLetters);
    CheckLetters(secondLetters);
}

CTextWordsBuilder::~CTextWordsBuilder() = default;

void CTextWordsBuilder::startBuild(const CTextWordsBuilderSettings& buildSettings)
{
    // Replaces the settings as a whole, including a mode given through SetLineMode.
    settings = buildSettings;
    BObjAssert(!IsEmptyRect(settings.SearchRect));
    BObjAssert(!IsEmptyRect(settings.ImageRect));
    // The order is fixed because each helper is built on earlier ones: the estimator on the
    // calculator, the graph builder on both, the assembler on the graph builder.
    calculator = new CTextWordFragmentPropertiesCalculator(image);
    estimator = std::make_unique<CWordQualityEstimator>(calculator);
    estimator->SetAllowVerticalText(settings.AllowVerticalText);
    estimator->SetHorizontalTextOnly(settings.HorizontalTextOnly);
    graphBuilder = std::make_unique<CLettersGraphBuilder>(calculator, *estimator, letterFragments);
    assembler = std::make_unique<CWordChainAssembler>(*graphBuilder, settings.SearchRect);
}

void CTextWordsBuilder::finishBuild()
{
    // Taken down in the reverse order of startBuild, so no helper outlives one it was built on.
    // Line directions, letter fragments and result words are kept.
    assembler.reset();
    graphBuilder.reset();
    estimator.reset();
    calculator = nullptr;
    firstGrid = nullptr;
    secondGrid = nullptr;
    firstCoverage = nullptr;
    secondCoverage = nullptr;
}

BObj::CPtr<CWordFragmentsGrid> CTextWordsBuilder::makeGrid(const CLetters& letters, bool searchRectOnly)
{
    BObj::CPtr<CWordFragmentsGrid> grid(new CWordFragmentsGrid(GridCellSize));
    for(const BObj::CPtr<CTextLetter>& letter : letters) {
        // Build registers all letters, since a word needs just one letter in the search rectangle
        // and may reach beyond it. The direction search drops letters whose region does not touch
        // it.
        if(!searchRectOnly || letter->Region->IntersectsRect(settings.SearchRect)) {
            graphBuilder->RegisterLetter(letter, *grid);
        }
    }
    return grid;
}

void CTextWordsBuilder::Build(const CTextWordsBuilderSettings& buildSettings, CWords& words)
{
    startBuild(buildSettings);
    firstGrid = makeGrid(firstLetters, false);
    secondGrid = makeGrid(secondLetters, false);
    firstCoverage = MakeCoverage(firstLetters, 0, firstLetters.Size());
    secondCoverage = MakeCoverage(secondLetters, 0, secondLetters.Size());
    const BObj::CPtr<CGraph> firstGraph = buildWeightedGraph(*firstGrid);
    const BObj::CPtr<CGraph> secondGraph = buildWeightedGraph(*secondGrid);
    // Clears earlier directions here and in the estimator, so the first assembly rates words
    // without a line direction.
    SetLines(CDirections());

    CWords firstAccepted;
    CWords firstWeak;
    CWords secondAccepted;
    CWords secondWeak;
    // Each pass is handed the coverage of the other one, so both coverages must exist before the
    // first call.
    assembler->AssembleWords(*firstGraph, *firstGrid, true, *secondCoverage, firstAccepted, firstWeak);
    assembler->AssembleWords(*secondGraph, *secondGrid, true, *firstCoverage, secondAccepted, secondWeak);
    CWords result;
    ConcatenateWords(firstAccepted, secondAccepted, result);
    if(settings.LineMode != 0) {
        applyLineStep(result, firstAccepted, firstWeak, *firstGraph, secondAccepted, secondWeak, *secondGraph);
    }
    // Has to follow the line step, as the words are aligned to the directions that hold after it.
    // With line mode 0 the directions are still empty here.
    AlignWordsToLines(lineDirections, *calculator, result);
    if(settings.BuildTextLines) {
        CWords weak;
        ConcatenateWords(firstWeak, secondWeak, weak);
        CWords lineWords;
        buildTextLineWords(result, weak, lineWords);
        for(const BObj::CPtr<CTextWordFragment>& word : lineWords) {
            // These words join after AlignWordsToLines has run, so they must bring their base
            // lines with them.
            BObjAssert(word != nullptr && word->AreBaseLinesComputed);
            result.Add(word);
        }
    }
    BuildWords(result);
    finishBuild();
    // Kept for GetLinesWithWords, which groups these words by direction after the build.
    resultWords = result;
    words = result;
}

bool CTextWordsBuilder::FindMainLineDirection(const CTextWordsBuilderSettings& buildSettings,
                                              Zentrope::CHomogeneousPoint2D& direction)
{
    startBuild(buildSettings);
    firstGrid = makeGrid(firstLetters, true);
    secondGrid = makeGrid(secondLetters, true);
    const BObj::CPtr<CGraph> firstGraph = buildWeightedGraph(*firstGrid);
    const BObj::CPtr<CGraph> secondGraph = buildWeightedGraph(*secondGrid);
    SetLines(CDirections());
    CWords words;
    CWords secondWords;
    assembler->AssembleSimpleWords(*firstGraph, words);
    assembler->AssembleSimpleWords(*secondGraph, secondWords);
    words.Add(secondWords);
    // Fitting needs at least one word. The helpers are released on this way out as well.
    if(words.IsEmpty()) {
        finishBuild();
        return false;
    }
    CDirections directions;
    FitLines(words, directions);
    BObjAssert(!directions.IsEmpty());
    direction = directions[0];
    finishBuild();
    return true;
}

void CTextWordsBuilder::SetLines(const CDirections& directions)
{
    // GetLines returns a reference to lineDirections, so a caller may pass the member itself back;
    // it is then not copied onto itself.
    if(&directions != &lineDirections) {
        lineDirections = directions;
    }
    // Outside a build there is no estimator, and the directions are just stored.
    if(estimator != nullptr) {
        estimator->SetLineDirections(lineDirections);
    }
}

void CTextWordsBuilder::GetLinesWithWords(BObj::CArray<CTextLineWords>& lines) const
{
    lines.DeleteAll();
    for(const Zentrope::CHomogeneousPoint2D& direction : lineDirections) {
        CTextLineWords line;
        line.Direction = direction;
        lines.Add(line);
    }
    // Without directions no word has a nearest line, so the list stays empty.
    if(lineDirections.IsEmpty()) {
        return;
    }
    for(const BObj::CPtr<CTextWordFragment>& word : resultWords) {
        double angle = 0.0;
        const int nearest = FindNearestLineDirection(*word, lineDirections, angle);
        BObjAssert(nearest >= 0);
        // nearest can index lines directly because the records were added in the order of
        // lineDirections. A direction that is nearest to no word keeps an empty list.
        lines[nearest].Words.Add(word);
    }
}

BObj::CPtr<CUndirectedWeightedLettersGraph> CTextWordsBuilder::buildWeightedGraph(const CWordFragmentsGrid& grid)
{
    const BObj::CPtr<CGraph> letters = graphBuilder->BuildLettersGraph(grid);
    return BuildPrunedLettersGraph(*letters);
}

void CTextWordsBuilder::applyLineStep(CWords& words, CWords& firstAccepted, CWords& firstWeak, const CGraph& firstGraph,
                                      CWords& secondAccepted, CWords& secondWeak, const CGraph& secondGraph)
{
    // Lets the line step assemble a pass again without handling grids or coverages itself. Pass 0
    // pairs the first grid with the second coverage, any other value the second grid with the
    // first coverage.
    const auto reassemble = [this](int pass, const BObj::CPtr<CGraph>& graph, CWords& accepted, CWords& weak) {
        const bool first = pass == 0;
        assembler->AssembleWords(*graph, first ? *firstGrid : *secondGrid, false,
                                 first ? *secondCoverage : *firstCoverage, accepted, weak);
    };
    const CLineStepContext context{lineDirections,    *estimator,         letterFragments,        reassemble,
                                   settings.LineMode, settings.ImageRect, settings.BuildTextLines};
    ApplyLineStep(context, words, firstAccepted, firstWeak, firstGraph, secondAccepted, secondWeak, secondGraph);
    // Gives the estimator the directions as they stand after the step.
    estimator->SetLineDirections(lineDirections);
}

void CTextWordsBuilder::buildTextLineWords(const CWords& accepted, const CWords& weak, CWords& lineWords)
{
    // The image's size where there is one, else the image rectangle's.
    const int width = image != nullptr ? image->GetInfo()->GetWidth() : settings.ImageRect.Width();
    const int height = image != nullptr ? image->GetInfo()->GetHeight() : settings.ImageRect.Height();
    const CTextLinesContext context{lineDirections, settings.ImageRect, width, height};
    BuildTextLineWords(context, accepted, weak, lineWords);
}

void CTextWordsBuilder::FitLines(const CWords& words, CDirections& directions)
{
    // The qualifier is needed because inside the class the member FitLines hides the namespace
    // function of the same name.
    Image::FitLines(settings.LineMode, settings.ImageRect, words, directions);
}

void CTextWordsBuilder::BuildWords(CWords& words) const
{
    // Reads the line directions and no other state of the builder, so it works outside a build as
    // well.
    Image::BuildWords(lineDirections, words);
}

} // namespace Image

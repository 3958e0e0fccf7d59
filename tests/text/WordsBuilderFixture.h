// Rectangle letters registered the way the words builder registers them:
// each gets its one-letter fragment with properties in the letter fragments
// map and in a word fragments grid of cell size 30.
#pragma once
#include "text/LettersGraphBuilder.h"
#include "toolset/ImageHelpers.h"
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace TextTests {

// A completed letter of the rectangle's pixels, classified with the decision.
inline BObj::CPtr<Image::CTextLetter> MakeRectLetter(const BObj::CRect& rect, int index,
                                                     int decision = Image::CTextLetter::Letter)
{
    BObj::CPtr<Image::CTextLetter> letter(new Image::CTextLetter(Image::CreateRectRegion(rect), 1));
    letter->StrokeWidth = 2.0;
    letter->StrokeWidthTolerance = 1.0;
    letter->Decision = decision;
    letter->Class = decision == Image::CTextLetter::Letter ? 2 : 3;
    letter->ClassificationState = 2;
    letter->Index = index;
    Image::CompleteTextLetter(*letter);
    return letter;
}

class CWordsBuilderFixture : public testing::Test {
protected:
    using CGraph = Image::CUndirectedWeightedLettersGraph;

    BObj::CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator{
        new Image::CTextWordFragmentPropertiesCalculator(nullptr)};
    Image::CWordQualityEstimator estimator{calculator};
    Image::CLetterFragmentsMap letterFragments;
    Image::CLettersGraphBuilder graphBuilder{calculator, estimator, letterFragments};
    BObj::CPtr<Image::CWordFragmentsGrid> grid{new Image::CWordFragmentsGrid(30)};
    BObj::CArray<BObj::CPtr<Image::CTextLetter>> letters;

    // A registered letter, indexed in the order of adding.
    Image::CTextLetter* Add(const BObj::CRect& rect, int decision = Image::CTextLetter::Letter)
    {
        letters.Add(MakeRectLetter(rect, letters.Size(), decision));
        graphBuilder.RegisterLetter(letters.Last(), *grid);
        return letters.Last().Ptr();
    }
    // Letters 10 wide and 20 tall at the left edges.
    void AddRow(std::initializer_list<int> lefts, int top = 0)
    {
        for(int left : lefts) {
            Add(BObj::CRect(left, top, left + 10, top + 20));
        }
    }
    BObj::CArray<Image::CTextLetter*> RawLetters() const
    {
        BObj::CArray<Image::CTextLetter*> raw;
        for(const BObj::CPtr<Image::CTextLetter>& letter : letters) {
            raw.Add(letter.Ptr());
        }
        return raw;
    }
    // The letter indexes of each word.
    static std::vector<std::vector<int>> IndexesOf(const BObj::CArray<BObj::CPtr<Image::CTextWordFragment>>& words)
    {
        std::vector<std::vector<int>> result;
        for(const auto& word : words) {
            result.emplace_back();
            for(const auto& letter : word->Letters) {
                result.back().push_back(letter->Index);
            }
        }
        return result;
    }
    // A graph of all letters without edges, all states 0.
    BObj::CPtr<CGraph> MakeGraph(bool withTracker) const
    {
        BObj::CPtr<CGraph> graph(new CGraph(calculator));
        graph->Init(RawLetters(), withTracker);
        return graph;
    }
    // Every letter its own one-letter word.
    Image::CWordEndMap OneLetterWords() const
    {
        Image::CWordEndMap words;
        for(const BObj::CPtr<Image::CTextLetter>& letter : letters) {
            words.Set(letter.Ptr(), OneLetterWord(letter.Ptr()));
        }
        return words;
    }
    BObj::CPtr<Image::CTextWordFragmentExt> OneLetterWord(Image::CTextLetter* letter) const
    {
        BObj::CPtr<Image::CTextWordFragmentExt> word(new Image::CTextWordFragmentExt);
        word->Fragment = *letterFragments.Lookup(letter);
        word->FirstEnd = word->SecondEnd = letter;
        return word;
    }
};

} // namespace TextTests

// Labelled hypotheses dumps of rendered synthetic cards, what the classifier
// trainers learn from: the reader's own dumps (the SegLinks test network on
// every card), each hypothesis labelled with the field whose ink holds most
// of it, or NotField.
#pragma once
#include "SyntheticCard.h"
#include "TrainedCardModel.h"
#include "iddocs/HypothesesDump.h"
#include "iddocs/IDReader.h"
#include "modelstore/PatternsManager.h"
#include "support/FreeTypeFont.h"
#include "support/TestImages.h"
#include "textdetect/SegLinksTestNetwork.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <string>
#include <vector>

namespace IDDocsTests {

// The share of the hypothesis' source-image box that lies in the ink box
// grown by `margin` pixels.
inline double ShareInInk(const Image::IDReader::IFieldHypothesis& hypothesis, const BObj::CRect& ink, int margin)
{
    const Image::IDReader::CFQuadrangle q = hypothesis.GetImageQuadrangle();
    double left = q[0].x;
    double right = q[0].x;
    double top = q[0].y;
    double bottom = q[0].y;
    for(const CFPoint& p : q) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const double area = (right - left) * (bottom - top);
    const double w = std::min(right, ink.right + margin + 0.0) - std::max(left, ink.left - margin + 0.0);
    const double h = std::min(bottom, ink.bottom + margin + 0.0) - std::max(top, ink.top - margin + 0.0);
    return area <= 0.0 || w <= 0.0 || h <= 0.0 ? 0.0 : w * h / area;
}

// The class of the field holding at least half of the hypothesis, else NotField.
inline int LabelOf(const Image::IDReader::IFieldHypothesis& hypothesis, const CSyntheticCard& card)
{
    for(std::size_t f = 0; f < card.Fields.size(); ++f) {
        if(ShareInInk(hypothesis, card.Fields[f].InkBox, 4) >= 0.5) {
            return Image::IDReader::GetFieldClass(static_cast<int>(f));
        }
    }
    return Image::IDReader::DC_NotField;
}

class CLabelledCards {
public:
    // Empty when the machine has no DejaVu font.
    CLabelledCards() : font(TestSupport::FindDejaVuFont())
    {
        if(font.empty()) {
            return;
        }
        SegLinksTest::CNetworkSettings settings;
        settings.InputSize = 192;
        settings.Classes = 3;
        for(const int kind : {5, 6, 7}) {
            SegLinksTest::SaveNetwork(folder, kind, settings);
        }
        Image::ReleaseAnalysisPatternsManager();
        model = buildModel();
        reader.SetModel(model.Ptr());
    }

    bool HasFont() const { return !font.empty(); }
    const std::string& Font() const { return font; }
    Image::IDReader::CDocumentModel* Model() const { return model.Ptr(); }
    Image::IDReader::CProcessor& Reader() { return reader; }
    const TextDetectTest::CDetectorModelFolder& Folder() const { return folder; }

    static BObj::CPtr<Image::IImage> ImageOf(const CSyntheticCard& card)
    {
        return TestSupport::MakeGrayImage(card.Width, card.Height,
                                          std::vector<BObj::BYTE>(card.Darkness.begin(), card.Darkness.end()));
    }

    static Image::CPageLocation WholeCard(const CSyntheticCard& card)
    {
        Image::CPageLocation whole;
        whole.Corners[0] = BObj::CPoint(0, 0);
        whole.Corners[1] = BObj::CPoint(card.Width, 0);
        whole.Corners[2] = BObj::CPoint(card.Width, card.Height);
        whole.Corners[3] = BObj::CPoint(0, card.Height);
        return whole;
    }

    // The labelled dump of card `index`, read on the whole card.
    BObj::CPtr<Image::IDReader::CImageHypothesesDump> CardDump(int index)
    {
        const CSyntheticCard card = RenderSyntheticCard(index, font);
        const BObj::CPtr<Image::IImage> image = ImageOf(card);
        BObj::CFastArray<Image::CPageLocation, 2> locations;
        locations.Add(WholeCard(card));
        const BObj::CPtr<Image::IDReader::CImageHypothesesDump> dump =
            reader.CreateHypothesesDump(image.Ptr(), locations);
        for(int i = 0; i < dump->GetHypothesesCount(); ++i) {
            dump->SetLabel(i, LabelOf(*dump->GetHypothesis(i), card));
        }
        return dump;
    }

    // The dumps of cards first, first + 1, ... in one dump.
    BObj::CPtr<Image::IDReader::CHypothesesDump> Dumps(int first, int count)
    {
        const BObj::CPtr<Image::IDReader::CHypothesesDump> dump(new Image::IDReader::CHypothesesDump);
        for(int i = first; i < first + count; ++i) {
            dump->Add(CardDump(i).Ptr());
        }
        return dump;
    }

private:
    TextDetectTest::CDetectorModelFolder folder;
    std::string font;
    BObj::CPtr<Image::IDReader::CDocumentModel> model;
    Image::IDReader::CProcessor reader;

    // The shared trained card model: its field locations trained on cards
    // 100 to 107.
    BObj::CPtr<Image::IDReader::CDocumentModel> buildModel() const
    {
        std::vector<CSyntheticCard> cards;
        for(int i = 100; i < 108; ++i) {
            cards.push_back(RenderSyntheticCard(i, font));
        }
        return BuildTrainedCardModel(cards, u"synthetic card");
    }
};

} // namespace IDDocsTests

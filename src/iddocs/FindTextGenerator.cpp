/*
 * Turns the text lines that a SegLinks detector finds on the pages of the current image into field
 * hypotheses, page by page. Initialize has to run first: it holds the context and builds the
 * detector, and the generating methods reach both through accessors that assert they are set. The
 * classified generator reuses this set-up but selects another network and detection call, so that
 * class probabilities travel with each line. A hypothesis stores its quadrangle in page and in
 * source-image coordinates, with the same corner order in both.
 */
#include "iddocs/FindTextGenerator.h"
#include "iddocs/IDReaderLocationProcessor.h"
#include "iddocs/IDReaderContext.h"
#include "iddocs/IDDocumentModel.h"
#include "textdetect/SegLinksDetectorParams.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <cmath>

namespace Image::IDReader {

namespace {

constexpr int CardDocumentKind = 0;
constexpr int PassportDocumentKind = 1;
constexpr int SegLinksPassportModelKind = 5;
constexpr int SegLinksPassportClassificationModelKind = 6;
constexpr int SegLinksCardModelKind = 7;

// The ratio serves only to size the network input in Initialize. A new document kind needs a case
// here as well as in GetSegLinksModelKind, because both stop on a kind they don't list.
double pageAspectRatio(int documentKind)
{
    switch(documentKind) {
        case CardDocumentKind:
            return CardPageAspectRatio;
        case PassportDocumentKind:
            return PassportPageAspectRatio;
        default:
            BObj::GenerateInternalErrorHere();
    }
}

} // namespace

std::array<CFPoint, 4> GetHypothesisPageQuadrangle(const std::array<CFPoint, 4>& q)
{
    const double dx = q[1].x - q[0].x;
    const double dy = q[1].y - q[0].y;
    // A first edge from (10, 90) to (12, 20) has dx = 2 and dy = -70, so corner 2 becomes corner
    // 0. An edge with |dx| equal to |dy| stays as it is, and so does a mainly horizontal one, even
    // when it runs right to left.
    if(std::fabs(dy) > std::fabs(dx) && dy < 0) {
        return {q[2], q[3], q[0], q[1]};
    }
    return q;
}

CFindTextHypothesis::CFindTextHypothesis(const std::array<CFPoint, 4>& image, const std::array<CFPoint, 4>& page,
    int index) :
    imageQuadrangle(image), pageQuadrangle(page), pageIndex(index)
{
}

CLocationFeatures CFindTextHypothesis::CalculateLocationFeatures(const CFieldModel* field, const CContext* context) const
{
    BObjAssert(field != nullptr);
    // The qualified name is needed: inside the class the plain name finds this member, which hides
    // the free function.
    return IDReader::CalculateLocationFeatures(*field, this, context);
}

BObj::CUnicodeString CFindTextHypothesis::GetGeneratorName() const
{
    return u"Image.Analysis.IDReader.FindTextGenerator";
}

// The score count is 0, so no index is valid; callers have to ask HasClassScores first.
float CFindTextHypothesis::GetClassScore(int /*i*/) const
{
    BObj::GenerateInternalErrorHere();
}

CFindTextClassifiedHypothesis::CFindTextClassifiedHypothesis(const std::array<CFPoint, 4>& image,
    const std::array<CFPoint, 4>& page, int index, const BObj::CArray<float>& classScores) :
    CFindTextHypothesis(image, page, index), scores(classScores)
{
    BObjAssert(scores.Size() > 0);
}

BObj::CUnicodeString CFindTextClassifiedHypothesis::GetGeneratorName() const
{
    return u"Image.Analysis.IDReader.FindTextClassifiedGenerator";
}

float CFindTextClassifiedHypothesis::GetClassScore(int i) const
{
    BObjAssert(i >= 0 && i < scores.Size());
    return scores[i];
}

void CFindTextGenerator::Initialize(CContext* readingContext, CDocumentModel* model)
{
    BObjAssert(readingContext != nullptr && model != nullptr);
    context = readingContext;
    const BObj::CPtr<CSegLinksDetectorParams> params =
        BObj::CheckedCast<CSegLinksDetectorParams>(BObj::CreateObject<BObj::IObject>(u"Image.Analysis.SegLinksDetectorParams"));
    BObjAssert(params != nullptr);
    // A virtual call, through which the classified generator puts in its own network without
    // overriding Initialize.
    params->SetModelKind(GetSegLinksModelKind(model->GetDocumentKind()));
    params->SetLinesPostprocessing(SLP_None);
    detector = new CSegLinksDetector;
    detector->SetParams(params.Ptr());
    // Asked only after SetParams, since the parameters choose the network whose input size is
    // wanted.
    workingPageSize = detector->GetNetworkInputSize(pageAspectRatio(model->GetDocumentKind()));
}

int CFindTextGenerator::GetSegLinksModelKind(int documentKind) const
{
    switch(documentKind) {
        case CardDocumentKind:
            return SegLinksCardModelKind;
        case PassportDocumentKind:
            return SegLinksPassportModelKind;
        default:
            BObj::GenerateInternalErrorHere();
    }
}

CContext& CFindTextGenerator::GetContext() const
{
    BObjAssert(context != nullptr);
    return *context;
}

CSegLinksDetector& CFindTextGenerator::GetDetector() const
{
    BObjAssert(detector != nullptr);
    return *detector;
}

std::array<CFPoint, 4> CFindTextGenerator::MapToImage(const std::array<CFPoint, 4>& pageQuadrangle,
    const ICoordinatesConverter& converter)
{
    // Works on a copy whose points the converter overwrites in place, so corner i of the result
    // still matches corner i on the page.
    std::array<CFPoint, 4> image = pageQuadrangle;
    for(CFPoint& p : image) {
        converter.ConvertFloatPointBack(p.x, p.y);
    }
    return image;
}

bool CFindTextGenerator::GenerateHypotheses(BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses)
{
    // The image context is fetched on each call, so one initialised generator can serve successive
    // images.
    const BObj::CPtr<CImageContext> imageContext = GetContext().GetImageContext();
    BObjAssert(imageContext != nullptr);
    BObj::CArray<CSegLinksDetectedLine> lines;
    for(int p = 0; p < imageContext->GetPagesCount(); ++p) {
        const CPageContext& page = *imageContext->GetPage(p);
        // The list is shared by the pages; without emptying it, lines of an earlier page could be
        // added again under this page's index.
        lines.DeleteAll();
        GetDetector().DetectWithCurrentParams(page.GetPageImage().Ptr(), lines);
        for(int i = 0; i < lines.Size(); ++i) {
            // Turned before the mapping, so that the page and image quadrangles start at the same
            // corner.
            const std::array<CFPoint, 4> quadrangle = GetHypothesisPageQuadrangle(lines[i].Quadrangle);
            hypotheses.Add(BObj::CPtr<IFieldHypothesis>(
                new CFindTextHypothesis(MapToImage(quadrangle, *page.GetConverter()), quadrangle, p)));
        }
    }
    return true;
}

bool CFindTextClassifiedGenerator::GenerateHypotheses(BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses)
{
    const BObj::CPtr<CImageContext> imageContext = GetContext().GetImageContext();
    BObjAssert(imageContext != nullptr);
    BObj::CArray<CSegLinksTextLine> lines;
    for(int p = 0; p < imageContext->GetPagesCount(); ++p) {
        const CPageContext& page = *imageContext->GetPage(p);
        lines.DeleteAll();
        // This detection call yields the class probabilities; they must not be empty, or the
        // hypothesis constructor asserts.
        GetDetector().DetectTextLines(page.GetPageImage().Ptr(), lines);
        for(int i = 0; i < lines.Size(); ++i) {
            const std::array<CFPoint, 4> quadrangle = GetHypothesisPageQuadrangle(lines[i].Quadrangle);
            hypotheses.Add(BObj::CPtr<IFieldHypothesis>(new CFindTextClassifiedHypothesis(
                MapToImage(quadrangle, *page.GetConverter()), quadrangle, p, lines[i].ClassProbabilities)));
        }
    }
    return true;
}

int CFindTextClassifiedGenerator::GetClassScoresCount() const
{
    return GetDetector().GetClassesCount();
}

int CFindTextClassifiedGenerator::GetSegLinksModelKind(int documentKind) const
{
    // Because Initialize asks for the model kind, a card model already stops there, before any
    // detection.
    BObjAssert(documentKind == PassportDocumentKind);
    return SegLinksPassportClassificationModelKind;
}

// The registered names repeat the strings that GetGeneratorName returns, so each pair has to
// change together.
BOBJ_REGISTER_CLASS(CFindTextGenerator, u"Image.Analysis.IDReader.FindTextGenerator");
BOBJ_REGISTER_CLASS(CFindTextClassifiedGenerator, u"Image.Analysis.IDReader.FindTextClassifiedGenerator");

} // namespace Image::IDReader

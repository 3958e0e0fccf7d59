/*
 * Names the type of a page image by running a network over its content classes and folding the
 * winning class into an image type. The constructor sets up the preprocessor that later calls
 * share. Classify and ClassifyWithDetails turn away small images, then pass the output of
 * CalculateProbabilities to DecideContentType, which limits it to the allowed types and applies a
 * threshold per class. CImageTypeSet carries the allowed types as one bit per type.
 */
#include "pageclass/ImageContentClassifier.h"
#include "pageclass/TypeClassifierPreprocessor.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <bit>

namespace Image::ImageType {

namespace {

// The frame the network sees the whole page in (width x height).
constexpr BObj::CSize NetworkFrameSize(432, 576);
// Half the default frame's width, rounded: smaller images are not classified.
constexpr int MinShorterSide = 108;
constexpr float Epsilon = 1.1920929e-07f;

struct CFolding {
    TContentClass Class;
    TImageType Type;
};

// Several classes may share one type. CC_Newspaper folds to IT_Unknown, so a page can be unknown
// even when its class wins with a high share.
constexpr CFolding Foldings[ContentClassesCount] = {
    {CC_ID, IT_ID},
    {CC_A4, IT_A4},
    {CC_Pts, IT_PlasticCard},
    {CC_Books, IT_Book},
    {CC_Snils, IT_PlasticCard},
    {CC_Trash, IT_Trash},
    {CC_BankCard, IT_BankCard},
    {CC_Receipts, IT_Receipt},
    {CC_Quintaval, IT_Quintaval},
    {CC_PlasticCard, IT_PlasticCard},
    {CC_BusinessCard, IT_BusinessCard},
    {CC_Passports, IT_Passport},
    {CC_PassportsOnePage, IT_PassportOnePage},
    {CC_Newspaper, IT_Unknown},
    {CC_A4Scan, IT_A4},
    {CC_BooksScan, IT_Book},
};

// The shorter side decides alone: 2000 x 107 pixels is too small, 108 x 108 is not.
bool isTooSmall(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    return std::min(info->GetWidth(), info->GetHeight()) < MinShorterSide;
}

class CClassifier : public IImageContentClassifier, public IDebugContentClassifier {
public:
    CClassifier();

    TImageType Classify(IImage* image, const CImageTypeSet& allowed) const override;
    CContentClassificationDetails ClassifyWithDetails(IImage* image, Cnn::IStorage* storage) const override;
    CContentProbabilities CalculateProbabilities(IImage* image, Cnn::IStorage* storage) const override;

private:
    BObj::CPtr<IPreprocessor> preprocessor;
};

BOBJ_REGISTER_CLASS(CClassifier, ContentClassifierClassName);

CClassifier::CClassifier()
{
    preprocessor = BObj::CreateObject<IPreprocessor>(ResizePreprocessorClassName);
    BObjAssert(preprocessor != nullptr);
    const BObj::CPtr<CResizeParams> params(new CResizeParams);
    params->FrameSize = NetworkFrameSize;
    params->KeepAspectRatio = true;
    params->PadToSize = true;
    params->RotateToSizeOrientation = true;
    preprocessor->SetParams(params.Ptr());
}

TImageType CClassifier::Classify(IImage* image, const CImageTypeSet& allowed) const
{
    BObjAssert(image != nullptr);
    // One allowed type leaves nothing to decide, so it is returned before the size test and
    // without running the network. The position of the lowest set bit is the type: binary 1000
    // gives type 3.
    if(allowed.Count() == 1) {
        return static_cast<TImageType>(std::countr_zero(allowed.Bits()));
    }
    if(isTooSmall(*image)) {
        return IT_Trash;
    }
    const IDebugContentClassifier& debug = *this;
    return static_cast<TImageType>(DecideContentType(debug.CalculateProbabilities(image, nullptr), allowed).Type);
}

CContentClassificationDetails CClassifier::ClassifyWithDetails(IImage* image, Cnn::IStorage* storage) const
{
    BObjAssert(image != nullptr);
    if(isTooSmall(*image)) {
        return CContentClassificationDetails();
    }
    return DecideContentType(CalculateProbabilities(image, storage), CImageTypeSet::All());
}

CContentProbabilities CClassifier::CalculateProbabilities(IImage* image, Cnn::IStorage* storage) const
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IImage> input = preprocessor->Preprocess(image);
    BObjAssert(input != nullptr);
    BObj::CPtr<Cnn::IStorage> network(storage);
    // A storage given by the caller takes the place of the stored model; Classify passes null and
    // so gets the stored one.
    if(network == nullptr) {
        network = GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(ContentClassifierModelName);
    }
    Cnn::CImageRunner runner(network.Ptr());
    runner.SetDefaultInputImage(input.Ptr());
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    BObjAssert(output != nullptr && output->GetDataSize() == ContentClassesCount);
    CContentProbabilities probabilities{};
    output->CopyTo(probabilities.data(), ContentClassesCount);
    return probabilities;
}

} // namespace

TImageType FoldContentClass(int contentClass)
{
    const CFolding* found = std::find_if(std::begin(Foldings), std::end(Foldings),
                                         [&](const CFolding& folding) { return folding.Class == contentClass; });
    BObjAssert(found != std::end(Foldings));
    return found->Type;
}

CImageTypeSet::CImageTypeSet(std::uint32_t typeBits) : bits(typeBits)
{
    BObjAssert((bits & ~AllBits) == 0);
}

CImageTypeSet::CImageTypeSet(std::initializer_list<TImageType> types)
{
    for(const TImageType type : types) {
        // The range check comes first because the type is the shift count; a type listed twice
        // just sets the same bit again.
        BObjAssert(type >= 0 && type < ImageTypesCount);
        bits |= 1u << type;
    }
}

bool CImageTypeSet::Contains(TImageType type) const
{
    BObjAssert(type >= 0 && type < ImageTypesCount);
    return (bits & (1u << type)) != 0;
}

int CImageTypeSet::Count() const
{
    return std::popcount(bits);
}

// Classes compete one by one; the shares of classes with the same type are not added up. With
// IT_ID and IT_A4 allowed and probabilities of 0.2 for CC_ID, 0.1 for CC_A4, 0.1 for CC_A4Scan and
// 0.6 for CC_Books, the book class drops to 0, the sum is 0.4 and CC_ID wins with a share of about
// 0.5, which is then held against its own threshold.
CContentClassificationDetails DecideContentType(const CContentProbabilities& probabilities,
                                                const CImageTypeSet& allowed)
{
    const CImageTypeSet types = allowed.Count() == 0 ? CImageTypeSet::All() : allowed;
    CContentProbabilities shares{};
    float sum = 0;
    for(int i = 0; i < ContentClassesCount; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        shares[at] = types.Contains(FoldContentClass(i)) ? probabilities[at] : 0.0f;
        sum += shares[at];
    }
    // Epsilon keeps the divisor from being zero: when each share is 0, they stay 0 instead of
    // becoming NaN.
    for(float& share : shares) {
        share /= sum + Epsilon;
    }
    const int best = static_cast<int>(std::max_element(shares.begin(), shares.end()) - shares.begin());
    CContentClassificationDetails details;
    details.NetworkClass = best;
    details.Probability = shares[static_cast<std::size_t>(best)];
    details.Threshold = ContentClassThresholds[best];
    // A share equal to the threshold passes. NetworkClass keeps the winning class even when the
    // type ends as IT_Unknown.
    details.Type = details.Threshold > details.Probability ? IT_Unknown : FoldContentClass(best);
    return details;
}

} // namespace Image::ImageType

// The image content classifier ("Image.Analysis.ImageContentClassifier"):
// tells what kind of document a page image shows. The network
// "Image.ImageContentClassifier.cnnmodel" scores sixteen content classes of
// the page fitted and padded into a 432 x 576 frame; the classes fold into
// twelve image types, the scores of types the caller does not allow are
// dropped and the rest renormalised, and the winner answers only when its
// share reaches its class's threshold (else Unknown). Images whose shorter
// side is below 108 pixels are Trash.
//
// The classifier's state is set when it is made, so one object serves
// several threads.
#pragma once
#include "cnnservices/Storage.h"
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include <array>
#include <cstdint>
#include <initializer_list>

namespace Image {

namespace ImageType {

inline constexpr const char16_t* ContentClassifierClassName = u"Image.Analysis.ImageContentClassifier";
inline constexpr const char16_t* ContentClassifierModelName = u"Image.ImageContentClassifier.cnnmodel";

// The classifier's answer.
enum TImageType : int {
    IT_Quintaval = 0,
    IT_A4 = 1,
    IT_Book = 2,
    IT_BusinessCard = 3,
    IT_PlasticCard = 4,
    IT_ID = 5,
    IT_Passport = 6,
    IT_Receipt = 7,
    IT_Trash = 8,
    IT_BankCard = 9,
    IT_PassportOnePage = 10,
    IT_Unknown = 11,
};
inline constexpr int ImageTypesCount = 12;

// The network's classes; Rejected is no network output.
enum TContentClass : int {
    CC_ID = 0,
    CC_A4 = 1,
    CC_Pts = 2,
    CC_Books = 3,
    CC_Snils = 4,
    CC_Trash = 5,
    CC_BankCard = 6,
    CC_Receipts = 7,
    CC_Quintaval = 8,
    CC_PlasticCard = 9,
    CC_BusinessCard = 10,
    CC_Passports = 11,
    CC_PassportsOnePage = 12,
    CC_Newspaper = 13,
    CC_A4Scan = 14,
    CC_BooksScan = 15,
    CC_Rejected = 16,
};
inline constexpr int ContentClassesCount = 16;

// The share of its class that the winner must reach.
inline constexpr float ContentClassThresholds[ContentClassesCount] = {
    0.473234f, 0.650705f, 0.830661f, 0.85515f,  0.702016f, 0.0f, 0.693683f, 0.511453f,
    0.719967f, 0.504056f, 0.571816f, 0.523523f, 0.819248f, 0.0f, 0.468966f, 0.611033f};

// The image type a network class folds into; a class outside 0 to 15 is an internal error.
TImageType FoldContentClass(int contentClass);

// A set of image types (bit t for type t). Types outside 0 to 11 are internal errors.
class CImageTypeSet {
public:
    constexpr CImageTypeSet() = default;
    // A caller's bit word; bits above 11 are an internal error.
    explicit CImageTypeSet(std::uint32_t bits);
    CImageTypeSet(std::initializer_list<TImageType> types);
    // All twelve types.
    static CImageTypeSet All() { return CImageTypeSet(AllBits); }

    bool Contains(TImageType type) const;
    int Count() const;
    std::uint32_t Bits() const { return bits; }

private:
    static constexpr std::uint32_t AllBits = (1u << ImageTypesCount) - 1;
    std::uint32_t bits = 0;
};

using CContentProbabilities = std::array<float, ContentClassesCount>;

struct CContentClassificationDetails {
    int NetworkClass = CC_Trash;
    int Type = IT_Trash;
    float Probability = -1;
    float Threshold = -1;
};

// The decision over the network's sixteen probabilities with the allowed
// types (an empty set allows all): the scores of classes whose type is not
// allowed are dropped, the rest divided by their sum (plus the single
// precision epsilon), and the largest (the first on ties) is the class; its
// type answers when the share reaches the class's threshold, else Unknown.
CContentClassificationDetails DecideContentType(const CContentProbabilities& probabilities,
                                                const CImageTypeSet& allowed);

// The classifier's debugging face.
class IDebugContentClassifier : public virtual BObj::IObject {
public:
    // The decision with all types allowed; an image that is too small gives
    // (Trash class, Trash, -1, -1). A null storage is the stored network.
    virtual CContentClassificationDetails ClassifyWithDetails(IImage* image, Cnn::IStorage* storage) const = 0;
    // The raw network output, in class order; an output other than sixteen
    // values is an internal error.
    virtual CContentProbabilities CalculateProbabilities(IImage* image, Cnn::IStorage* storage) const = 0;
};

} // namespace ImageType

class IImageContentClassifier : public virtual BObj::IObject {
public:
    // With exactly one type allowed that type answers at once, for any
    // image; otherwise an image that is too small is Trash, and other images
    // get the decision of the network's output (an empty set allows all).
    // A null image is an internal error.
    virtual ImageType::TImageType Classify(IImage* image, const ImageType::CImageTypeSet& allowed) const = 0;
};

} // namespace Image

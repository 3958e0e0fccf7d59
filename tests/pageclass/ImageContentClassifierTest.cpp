// The image content classifier: the decision over the sixteen class
// probabilities with allowed types and thresholds, the shortcuts that run no
// network, and the classifier with a small stored network on rendered pages.
#include "TypeClassifierTestNetworks.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "pageclass/ImageContentClassifier.h"
#include <gtest/gtest.h>
#include <numeric>

namespace {

using namespace Image::ImageType;
using BObj::CPtr;
using Image::IImage;

CPtr<Image::IImageContentClassifier> classifier()
{
    const CPtr<Image::IImageContentClassifier> created =
        BObj::CreateObject<Image::IImageContentClassifier>(ContentClassifierClassName);
    // A failed expectation is recorded but does not stop the test, so the null pointer would still
    // be returned.
    EXPECT_NE(created, nullptr);
    return created;
}

// The debug interface is reached by a cast from the ordinary object, so both interfaces belong to
// the same class. Every call creates another classifier.
CPtr<IDebugContentClassifier> debugClassifier()
{
    return BObj::CheckedCast<IDebugContentClassifier>(classifier());
}

// Probabilities with the given classes set and the rest 0.
CContentProbabilities probabilities(std::initializer_list<std::pair<TContentClass, float>> values)
{
    // The braces zero the whole array first. The values need not add up to 1, and a class given
    // twice keeps its last value.
    CContentProbabilities p{};
    for(const auto& [c, value] : values) {
        p[static_cast<std::size_t>(c)] = value;
    }
    return p;
}

TEST(ImageContentClassifier, Decisions)
{
    // NetworkClass is the winner before folding and Type the answer after folding and the
    // threshold. Share is the winner's probability divided by the sum over the classes whose
    // folded type is allowed.
    struct CCase {
        const char* Name;
        CContentProbabilities Probabilities;
        CImageTypeSet Allowed;
        int NetworkClass;
        float Share;
        int Type;
    };
    const CImageTypeSet all = CImageTypeSet::All();
    // This set leaves CC_A4, CC_A4Scan, CC_Books and CC_BooksScan in play. In the case where CC_ID
    // has 0.5 and CC_A4 has 0.2, they add up to 0.2 + 0.1 + 0.1 + 0.1 = 0.5, so CC_A4 gets 0.2 /
    // 0.5 = 0.4.
    const CImageTypeSet pages{IT_A4, IT_Book};
    // The division by the sum also happens when nothing is masked: the Trash case adds up to only
    // 0.7, hence its share of 0.3 / 0.7.
    const CCase cases[] = {
        {"Newspaper's threshold 0 always passes, and it folds into Unknown",
         probabilities({{CC_Newspaper, 0.6f}, {CC_A4, 0.4f}}), all, CC_Newspaper, 0.6f, IT_Unknown},
        {"an empty set allows all", probabilities({{CC_Receipts, 0.7f}, {CC_A4, 0.3f}}), CImageTypeSet(), CC_Receipts,
         0.7f, IT_Receipt},
        {"below its threshold the winner is Unknown", probabilities({{CC_Books, 0.8f}, {CC_ID, 0.2f}}), all, CC_Books,
         0.8f, IT_Unknown},
        {"the masked rest is renormalised: A4Scan 0.3 of 0.4",
         probabilities({{CC_ID, 0.5f}, {CC_A4Scan, 0.3f}, {CC_BooksScan, 0.1f}, {CC_Receipts, 0.1f}}), pages, CC_A4Scan,
         0.75f, IT_A4},
        {"a masked winner below threshold is Unknown although Unknown is not allowed",
         probabilities({{CC_ID, 0.5f}, {CC_A4, 0.2f}, {CC_Books, 0.1f}, {CC_A4Scan, 0.1f}, {CC_BooksScan, 0.1f}}),
         pages, CC_A4, 0.4f, IT_Unknown},
        {"Newspaper is masked when Unknown is not allowed", probabilities({{CC_Newspaper, 0.9f}, {CC_BooksScan, 0.1f}}),
         pages, CC_BooksScan, 1.0f, IT_Book},
        {"all masked probabilities zero: class 0 with share 0", probabilities({{CC_Receipts, 1.0f}}), pages, CC_ID,
         0.0f, IT_Unknown},
        {"Pts folds into PlasticCard", probabilities({{CC_Pts, 0.9f}, {CC_A4, 0.1f}}), all, CC_Pts, 0.9f,
         IT_PlasticCard},
        {"Snils folds into PlasticCard", probabilities({{CC_Snils, 0.8f}, {CC_A4, 0.2f}}), all, CC_Snils, 0.8f,
         IT_PlasticCard},
        {"a tie goes to the first class", probabilities({{CC_BusinessCard, 0.5f}, {CC_Passports, 0.5f}}), all,
         CC_BusinessCard, 0.5f, IT_Unknown},
        {"the Trash class answers with any share", probabilities({{CC_Trash, 0.3f}, {CC_ID, 0.2f}, {CC_A4, 0.2f}}), all,
         CC_Trash, 0.3f / 0.7f, IT_Trash},
    };
    for(const CCase& c : cases) {
        const CContentClassificationDetails details = DecideContentType(c.Probabilities, c.Allowed);
        EXPECT_EQ(details.NetworkClass, c.NetworkClass) << c.Name;
        EXPECT_NEAR(details.Probability, c.Share, 1e-5) << c.Name;
        // The threshold reported is that of the winning class before folding, even when the type
        // ends as Unknown.
        EXPECT_EQ(details.Threshold, ContentClassThresholds[c.NetworkClass]) << c.Name;
        EXPECT_EQ(details.Type, c.Type) << c.Name;
    }
}

TEST(ImageContentClassifier, TypeSets)
{
    // There are twelve types, one bit each, so the full set is bits 0 to 11.
    EXPECT_EQ(CImageTypeSet::All().Bits(), 0xFFFu);
    // A repeated type sets the same bit again and changes nothing.
    EXPECT_EQ(CImageTypeSet({IT_Receipt, IT_A4, IT_Receipt}).Bits(), (1u << IT_Receipt) | (1u << IT_A4));
    EXPECT_EQ(CImageTypeSet(0x5u).Count(), 2);
    // Bit 12 is the first one past the last type; both constructors refuse it, whether given as a
    // bit or as a type.
    EXPECT_EQ(TestSupport::InternalErrorSource([] { CImageTypeSet(1u << 12); }), "ImageContentClassifier");
    EXPECT_EQ(TestSupport::InternalErrorSource([] { CImageTypeSet({static_cast<TImageType>(12)}); }),
              "ImageContentClassifier");
    EXPECT_EQ(FoldContentClass(CC_A4Scan), IT_A4);
    EXPECT_EQ(FoldContentClass(CC_BooksScan), IT_Book);
    // CC_Rejected has no image type to fold into, so asking for one is an error and not Unknown.
    EXPECT_EQ(TestSupport::InternalErrorSource([] { FoldContentClass(CC_Rejected); }), "ImageContentClassifier");
}

TEST(ImageContentClassifier, ShortcutsRunNoNetwork)
{
    // No network is stored: every answer here comes without one.
    const TypeClassifierTest::CModelFolder folder;
    // Creating the classifier must not need the network, as the folder is empty here.
    const CPtr<Image::IImageContentClassifier> content = classifier();
    const CPtr<IImage> tiny = TestSupport::MakeGrayImage(10, 10, [](int, int) { return 0; });
    const CPtr<IImage> page = TestSupport::MakeGrayImage(400, 600, [](int, int) { return 0; });
    for(IImage* image : {tiny.Ptr(), page.Ptr()}) {
        // With a single allowed type the answer is that type whatever the image, so both sizes
        // give IT_Receipt.
        EXPECT_EQ(content->Classify(image, CImageTypeSet{IT_Receipt}), IT_Receipt);
    }
    // A side ratio of 20 makes the image trash before any network is asked, even when the allowed
    // set does not contain IT_Trash.
    const CPtr<IImage> strip = TestSupport::MakeGrayImage(100, 2000, [](int, int) { return 0; });
    for(const CImageTypeSet& allowed : {CImageTypeSet(), CImageTypeSet::All(), CImageTypeSet{IT_A4, IT_Receipt}}) {
        EXPECT_EQ(content->Classify(strip.Ptr(), allowed), IT_Trash) << allowed.Bits();
    }
    const CContentClassificationDetails details = debugClassifier()->ClassifyWithDetails(strip.Ptr(), nullptr);
    EXPECT_EQ(details.NetworkClass, CC_Trash);
    EXPECT_EQ(details.Type, IT_Trash);
    // -1 in both fields marks an answer that no network gave.
    EXPECT_EQ(details.Probability, -1.0f);
    EXPECT_EQ(details.Threshold, -1.0f);

    // The null check has to come before the single-type shortcut, which would otherwise answer
    // IT_Receipt here.
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { content->Classify(nullptr, CImageTypeSet{IT_Receipt}); }),
              "ImageContentClassifier");
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { debugClassifier()->CalculateProbabilities(nullptr, nullptr); }),
              "ImageContentClassifier");
}

TEST(ImageContentClassifier, StoredNetworkOnPages)
{
    const TypeClassifierTest::CModelFolder folder;
    // Saved before the first classification, because the calls below that pass a null network use
    // the stored one.
    folder.SaveContentNetwork();
    const CPtr<Image::IImageContentClassifier> content = classifier();
    // A landscape text page, turned and padded into the portrait frame.
    const CPtr<IImage> page = TypeClassifierTest::TextPage(900, 640);
    const CPtr<IImage> dark = TestSupport::MakeGrayImage(500, 500, [](int, int) { return 240; });
    EXPECT_EQ(content->Classify(page.Ptr(), CImageTypeSet()), IT_A4);
    EXPECT_EQ(content->Classify(dark.Ptr(), CImageTypeSet::All()), IT_Trash);
    // Only BankCard and Receipt allowed: their equal scores leave BankCard
    // first with half the share, below its threshold.
    EXPECT_EQ(content->Classify(page.Ptr(), CImageTypeSet{IT_Receipt, IT_BankCard}), IT_Unknown);

    const CPtr<IDebugContentClassifier> debug = debugClassifier();
    const CContentProbabilities p = debug->CalculateProbabilities(page.Ptr(), nullptr);
    // The sixteen probabilities form a distribution; the tolerance covers float rounding in the
    // sum.
    EXPECT_NEAR(std::accumulate(p.begin(), p.end(), 0.0f), 1.0f, 1e-5);
    const CContentClassificationDetails details = debug->ClassifyWithDetails(page.Ptr(), nullptr);
    EXPECT_EQ(details.NetworkClass, CC_A4);
    EXPECT_EQ(details.Type, IT_A4);
    // No type is masked in this call and the probabilities add up to 1, so the share equals the
    // raw probability.
    EXPECT_NEAR(details.Probability, p[CC_A4], 1e-5);
    EXPECT_GT(details.Probability, ContentClassThresholds[CC_A4]);
}

TEST(ImageContentClassifier, GivenNetworkInsteadOfTheStoredOne)
{
    // No stored network; the given one answers.
    const TypeClassifierTest::CModelFolder folder;
    Image::Cnn::CStorageBuilder builder;
    TypeClassifierTest::BuildContentNetwork(builder);
    // Kept in a CPtr to the end of the test, since the call below receives only a raw pointer.
    const CPtr<Image::Cnn::IStorage> network = builder.Build();
    const CPtr<IImage> dark = TestSupport::MakeGrayImage(300, 300, [](int, int) { return 250; });
    const CContentClassificationDetails details = debugClassifier()->ClassifyWithDetails(dark.Ptr(), network.Ptr());
    EXPECT_EQ(details.NetworkClass, CC_Trash);
    EXPECT_EQ(details.Type, IT_Trash);
}

TEST(ImageContentClassifier, MissingOrWrongNetworks)
{
    const TypeClassifierTest::CModelFolder folder;
    const CPtr<IImage> page = TestSupport::MakeGrayImage(300, 400, [](int, int) { return 10; });
    try {
        // An empty set allows every type and the page is no strip, so no shortcut applies and the
        // network has to be loaded.
        classifier()->Classify(page.Ptr(), CImageTypeSet());
        ADD_FAILURE() << "no error";
    } catch(const BObj::CFileException& e) {
        EXPECT_EQ(e.Type(), BObj::FE_NotFound);
        // The exception carries the model's own name, not the path inside the temporary folder.
        EXPECT_EQ(e.FileName(), BObj::CUnicodeString(ContentClassifierModelName));
    }
    // Fifteen outputs do not fit the sixteen classes. The file is also picked up although the load
    // just before it failed.
    folder.SaveContentNetwork(15);
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { classifier()->Classify(page.Ptr(), CImageTypeSet()); }),
              "ImageContentClassifier");
}

} // namespace

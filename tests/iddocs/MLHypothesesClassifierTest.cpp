// The machine-learning hypotheses classifier: trained on the labelled dumps
// of rendered synthetic cards, stored, loaded into a new classifier and into
// a document model that the reader loads, and run on held-out cards.
#include "LabelledCardDumps.h"
#include "ModelArchive.h"
#include "iddocs/MLClassifierData.h"
#include "iddocs/MLHypothesesClassifier.h"
#include "iddocs/NaiveClassifier.h"
#include "support/ErrorChecks.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/TextStream.h"
#include "vexml/Learning.h"
#include "vexml/Linear.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <set>

namespace {

using namespace Image::IDReader;
using TestSupport::InternalErrorSource;

// Cards 0 to 7, trained on by every test that calls trained().
constexpr int TrainingCards = 8;
// Cards far from the training ones (and from those the locations learned).
constexpr int FirstHeldOutCard = 40;
// Cards 40 to 49.
constexpr int HeldOutCards = 10;

// Creates the classifier by its registered name, the same name its data reports through
// GetClassifierName, so the tests also cover the registration.
BObj::CPtr<IHypothesesClassifier> createClassifier()
{
    return BObj::CreateObject<IHypothesesClassifier>(u"Image.Analysis.IDReader.MlHypothesesClassifier");
}

// Holds the dump's own hypothesis objects, in the dump's order. Result i of a classification
// therefore belongs to label i of the dump, which the hit count below relies on.
CFieldHypotheses hypothesesOf(const CImageHypothesesDump& dump)
{
    CFieldHypotheses hypotheses;
    for(int i = 0; i < dump.GetHypothesesCount(); ++i) {
        hypotheses.Add(BObj::CPtr<IFieldHypothesis>(dump.GetHypothesis(i)));
    }
    return hypotheses;
}

// Renders the cards and builds their dumps once for all tests, since each trains its own
// classifier on them. The dumps and the card model are shared, so a test that changes them has to
// put them back.
class MLHypothesesClassifierTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        cards = std::make_unique<IDDocsTests::CLabelledCards>();
        // Without the font the cards have neither model nor networks, so no dump can be made; the
        // containers stay empty and SetUp skips each test.
        if(cards->HasFont()) {
            training = cards->Dumps(0, TrainingCards);
            for(int i = 0; i < HeldOutCards; ++i) {
                // One dump per card rather than a joint one, because a classifier is initialized
                // with the context of a single image.
                heldOut.push_back(cards->CardDump(FirstHeldOutCard + i));
            }
        }
    }
    static void TearDownTestSuite()
    {
        // The dumps go before the cards object whose reader made them. Being static, they would
        // otherwise live on until the program ends.
        heldOut.clear();
        training = nullptr;
        cards.reset();
    }
    void SetUp() override
    {
        if(!cards->HasFont()) {
            GTEST_SKIP() << "no DejaVu font";
        }
    }

    // A classifier of the kind trained on the training cards.
    static BObj::CPtr<IHypothesesClassifier> trained(int kind, CTrainingQuality& quality)
    {
        // The data keeps the address of the log, so the file and the stream have to outlive the
        // Train call; the text itself is not looked at.
        BObj::CMemoryFile logFile;
        BObj::CTextStream log(logFile);
        CClassifierTrainingData data(training.Ptr(), &log);
        data.ClassifierKind = kind;
        const BObj::CPtr<IHypothesesClassifier> classifier = createClassifier();
        // Training needs the configuration but no image context. The returned classifier therefore
        // has a model yet cannot classify until Initialize gives it a context.
        classifier->InitializeForTraining(cards->Reader().GetClassifierConfiguration());
        classifier->Train(quality, data);
        return classifier;
    }

    static std::unique_ptr<IDDocsTests::CLabelledCards> cards;
    static BObj::CPtr<CHypothesesDump> training;
    static std::vector<BObj::CPtr<CImageHypothesesDump>> heldOut;
};

// Static members need a definition outside the class, or the program does not link.
std::unique_ptr<IDDocsTests::CLabelledCards> MLHypothesesClassifierTest::cards;
BObj::CPtr<CHypothesesDump> MLHypothesesClassifierTest::training;
std::vector<BObj::CPtr<CImageHypothesesDump>> MLHypothesesClassifierTest::heldOut;

// Trained, stored and loaded into a new classifier, each kind gives the
// held-out hypotheses the classes they are labelled with (47 and 46 of the
// 48 on these cards; at least 90 % asked), and the same probabilities as
// before storing.
TEST_F(MLHypothesesClassifierTest, StoredModelClassifiesHeldOutCards)
{
    for(const int kind : {CK_OneVersusAllLinear, CK_OneVersusAllSvm}) {
        CTrainingQuality quality;
        const BObj::CPtr<IHypothesesClassifier> classifier = trained(kind, quality);
        EXPECT_GT(quality.Training, 0.9) << kind;
        const BObj::CPtr<IHypothesesClassifierData> data = classifier->GetData();
        EXPECT_EQ(data->GetClassifierName(), u"Image.Analysis.IDReader.MlHypothesesClassifier");
        const auto stored = BObj::CheckedCast<CMLHypothesesClassifierData>(data);
        // The data lists the feature kinds the model was trained with, since a model is only
        // usable on vectors built from the same features in the same order.
        EXPECT_EQ(stored->LocationFeatureKinds, BObj::CArray<int>({0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(stored->GeometryFeatureKinds, BObj::CArray<int>({0, 1, 2, 3, 4, 5, 6, 7, 8}));
        // This card model brings no class scores, so the vectors hold location and geometry
        // features only.
        EXPECT_EQ(stored->ClassScoreCount, 0);
        // Goes through the archive and back, so what is compared below is the loaded object and
        // not the one in memory.
        const auto loaded =
            BObj::CheckedCast<IHypothesesClassifierData>(IDDocsTests::LoadObject(IDDocsTests::StoreObject(data.Ptr())));

        int hits = 0;
        int total = 0;
        for(const BObj::CPtr<CImageHypothesesDump>& dump : heldOut) {
            const BObj::CPtr<IHypothesesClassifier> reading = createClassifier();
            // A new classifier gets its configuration and context first, then the stored data, and
            // can classify without ever having been trained.
            reading->Initialize(cards->Reader().GetClassifierConfiguration(), dump->GetContext());
            reading->SetData(loaded.Ptr());
            const CFieldHypotheses hypotheses = hypothesesOf(*dump);
            BObj::CArray<CClassification> results;
            reading->Classify(hypotheses, results);
            // Stops the test on a mismatch, because the loop below indexes results, hypotheses and
            // labels together.
            ASSERT_EQ(results.Size(), hypotheses.Size());
            // The trained classifier moves on to the next card's context and keeps its model, so
            // one training serves all the held-out cards.
            classifier->Initialize(cards->Reader().GetClassifierConfiguration(), dump->GetContext());
            // A new array for each card: Classify refuses one that already holds results.
            BObj::CArray<CClassification> before;
            classifier->Classify(hypotheses, before);
            for(int i = 0; i < results.Size(); ++i) {
                ASSERT_EQ(results[i].GetClassCount(), cards->Model()->GetClassCount());
                // Compared exactly, without a tolerance: storing must not lose any precision of
                // the model.
                EXPECT_EQ(results[i].Probabilities, before[i].Probabilities) << kind << " " << i;
                hits += results[i].BestClass == dump->GetLabel(i) ? 1 : 0;
                ++total;
            }
        }
        // Keeps the share below from dividing by zero if the cards gave no hypotheses.
        ASSERT_GT(total, 0);
        // With 48 hypotheses this asks for at least 44 hits: 44/48 is 0.917, while 43/48 is 0.896.
        EXPECT_GE(static_cast<double>(hits) / total, 0.9) << "kind " << kind << ": " << hits << " of " << total;
    }
}

// The reader loads a document model holding the classifier's data and reads
// every field of a held-out card with it.
TEST_F(MLHypothesesClassifierTest, ReaderReadsWithTheStoredClassifier)
{
    CTrainingQuality quality;
    const BObj::CPtr<IHypothesesClassifier> classifier = trained(CK_OneVersusAllLinear, quality);
    CDocumentModel& model = *cards->Model();
    // Holds on to the model's own classifier data while it is replaced, so that it can be put back
    // afterwards.
    const BObj::CPtr<IHypothesesClassifierData> heuristic(model.GetClassifierData());
    model.SetClassifierData(classifier->GetData().Ptr());
    // The folder has to exist before the file can be created in it.
    std::filesystem::create_directories(cards->Folder().Root() + "/Image.Patterns/IDReader");
    {
        // The file's name without its extension is the name the reader is asked to load below.
        BObj::CFile file(cards->Folder().PathOf("IDReader/ml card.pat"),
                         BObj::CFile::ModeCreate | BObj::CFile::ModeWrite);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(&model);
        // The archive is closed while the file is still open, and the end of the block then closes
        // the file, so the reader finds it complete.
        archive.Close();
    }
    // The card model is shared by the whole suite, and the other tests expect it as it was.
    model.SetClassifierData(heuristic.Ptr());
    // Done after the file is written, as CLabelledCards does after saving its networks.
    Image::ReleaseAnalysisPatternsManager();

    // Card 47, one of the held-out cards 40 to 49.
    const IDDocsTests::CSyntheticCard card = IDDocsTests::RenderSyntheticCard(FirstHeldOutCard + 7, cards->Font());
    const BObj::CPtr<Image::IIDReader> reader = BObj::CreateObject<Image::IIDReader>(u"Image.Analysis.IDReader");
    reader->LoadModel(u"ml card");
    const BObj::CPtr<Image::IIDReaderResult> result = reader->ReadPages(
        IDDocsTests::CLabelledCards::ImageOf(card).Ptr(), {IDDocsTests::CLabelledCards::WholeCard(card)});
    ASSERT_NE(result, nullptr);
    // A set, because neither the order of the fields nor a repeated name matters here.
    std::set<std::string> names;
    for(int i = 0; i < result->GetFieldCount(); ++i) {
        names.insert(BObj::Utf16ToUtf8(result->GetField(i)->GetName().Str()));
    }
    // Comparing whole sets catches a field that was not read as well as one that should not be
    // there.
    EXPECT_EQ(names, std::set<std::string>(IDDocsTests::SyntheticCardFieldNames().begin(),
                                           IDDocsTests::SyntheticCardFieldNames().end()));
}

TEST_F(MLHypothesesClassifierTest, BrokenPreconditionsAreInternalErrors)
{
    const CClassifierConfiguration configuration = cards->Reader().GetClassifierConfiguration();
    const CFieldHypotheses hypotheses = hypothesesOf(*heldOut[0]);
    CContext* context = heldOut[0]->GetContext();
    BObj::CArray<CClassification> results;

    const BObj::CPtr<IHypothesesClassifier> fresh = createClassifier();
    EXPECT_NE(InternalErrorSource([&] { fresh->Initialize(configuration, nullptr); }), "");
    // With a valid context in place, the failures that follow can only come from the missing
    // model.
    fresh->Initialize(configuration, context);
    EXPECT_NE(InternalErrorSource([&] { fresh->Classify(hypotheses, results); }), "") << "no model";
    EXPECT_NE(InternalErrorSource([&] { fresh->GetData(); }), "") << "no model";
    // Data of another classifier type, which this one has to refuse rather than take for its own.
    const BObj::CPtr<IHypothesesClassifierData> naive(new CNaiveClassifierData);
    EXPECT_NE(InternalErrorSource([&] { fresh->SetData(naive.Ptr()); }), "");
    // Data stored without a model gives a classifier that cannot classify.
    const auto noModel = BObj::CheckedCast<IHypothesesClassifierData>(IDDocsTests::LoadObject(
        IDDocsTests::StoreObject(BObj::CPtr<CMLHypothesesClassifierData>(new CMLHypothesesClassifierData).Ptr())));
    // Accepted here: data without a model is a valid thing to load, and the error comes only when
    // it is used.
    fresh->SetData(noModel.Ptr());
    EXPECT_NE(InternalErrorSource([&] { fresh->Classify(hypotheses, results); }), "") << "null model";

    CTrainingQuality quality;
    const BObj::CPtr<IHypothesesClassifier> classifier = trained(CK_OneVersusAllLinear, quality);
    // trained() called InitializeForTraining only, so there is a model but no context yet.
    EXPECT_NE(InternalErrorSource([&] { classifier->Classify(hypotheses, results); }), "") << "no context";
    classifier->Initialize(configuration, context);
    // Succeeds and fills results, which is what makes the same call fail below.
    classifier->Classify(hypotheses, results);
    EXPECT_EQ(results.Size(), hypotheses.Size());
    EXPECT_NE(InternalErrorSource([&] { classifier->Classify(hypotheses, results); }), "") << "results not empty";

    // The boosting kinds reach their trainers, whose cross-validation refuses
    // two hypotheses as the data's fault.
    CFieldHypotheses two;
    two.Add(hypotheses[0]);
    two.Add(hypotheses[1]);
    const BObj::CPtr<CImageHypothesesDump> small(new CImageHypothesesDump(two, context));
    // The two hypotheses keep their own labels, so the small dump is a valid one and only its size
    // is at fault.
    small->SetLabel(0, heldOut[0]->GetLabel(0));
    small->SetLabel(1, heldOut[0]->GetLabel(1));
    const BObj::CPtr<CHypothesesDump> smallDump(new CHypothesesDump);
    smallDump->Add(small.Ptr());
    {
        BObj::CMemoryFile logFile;
        BObj::CTextStream log(logFile);
        CClassifierTrainingData data(smallDump.Ptr(), &log);
        data.ClassifierKind = CK_OneVersusAllBoosting;
        // Expects the error identifier reported to a user, not an internal error: too little data
        // is no programming mistake, and it also shows that the kind was accepted.
        EXPECT_EQ(TestSupport::CheckErrorId([&] { classifier->Train(quality, data); }),
                  "ERR_IDREADER_TOO_FEW_TRAINING_HYPOTHESES");
    }

    // The heuristic and naive kinds, and unknown ones, have no trainer here.
    for(const int kind : {int{CK_Heuristic}, int{CK_Naive}, 6, -1}) {
        BObj::CMemoryFile logFile;
        BObj::CTextStream log(logFile);
        // The full training dump, so the refusal is due to the kind and not to too few hypotheses.
        CClassifierTrainingData data(training.Ptr(), &log);
        data.ClassifierKind = kind;
        EXPECT_NE(InternalErrorSource([&] { classifier->Train(quality, data); }), "") << kind;
    }
}

// A stored model must give the document's classes: one of three classes for
// a card of seven is refused with a clear error, the classifier unchanged.
TEST_F(MLHypothesesClassifierTest, ModelOfOtherClassesIsRefused)
{
    // Two features and three classes, unlike the card's seven: NotField, Combined and five fields.
    VexML::CMemoryProblem problem(2, 3);
    for(int i = 0; i < 9; ++i) {
        VexML::CFloatVector vector(2);
        // Vector 5, for example, has 6 at feature 1 and class 2. Each class gets three of the nine
        // vectors.
        vector.SetAt(i % 2, 1.f + static_cast<float>(i));
        problem.Add(vector, 1.0, i % 3);
    }
    VexML::CLinear linear(VexML::CLinear::CParams{});
    const BObj::CPtr<CMLHypothesesClassifierData> data(new CMLHypothesesClassifierData);
    data->Model = VexML::COneVersusAll(linear).Train(problem);

    CTrainingQuality quality;
    // Has a working model before the refused data arrives, so the test can see whether that model
    // survives.
    const BObj::CPtr<IHypothesesClassifier> classifier = trained(CK_OneVersusAllLinear, quality);
    classifier->Initialize(cards->Reader().GetClassifierConfiguration(), heldOut[0]->GetContext());
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { classifier->SetData(data.Ptr()); });
    EXPECT_STREQ(error.Error().Identifier(), "ERR_IDREADER_CLASSIFIER_DATA_MISMATCH");
    // Find returns -1 when the text is absent. The message has to name both counts, so the reader
    // of the error can see which side differs.
    EXPECT_NE(error.MessageText().Find(u"gives 3 classes, the document has 7"), -1)
        << BObj::Utf16ToUtf8(error.MessageText().Str());
    BObj::CArray<CClassification> results;
    classifier->Classify(hypothesesOf(*heldOut[0]), results);
    // Seven classes again: the answer still comes from the earlier model, not from the refused one
    // with three.
    EXPECT_EQ(results[0].GetClassCount(), cards->Model()->GetClassCount());

    // Data that reads more class scores than the model's generators give.
    const BObj::CPtr<CMLHypothesesClassifierData> own =
        BObj::CheckedCast<CMLHypothesesClassifierData>(classifier->GetData());
    // The classifier's own data with nothing but the score count changed, so its classes match and
    // the check of the scores is the one that has to refuse it.
    own->ClassScoreCount += 3;
    const BObj::CCheckError scores = TestSupport::CheckErrorOf([&] { classifier->SetData(own.Ptr()); });
    EXPECT_STREQ(scores.Error().Identifier(), "ERR_IDREADER_CLASS_SCORES_MISMATCH");
    // The results of the previous call must go first, or Classify would fail for the array and not
    // for the data.
    results.DeleteAll();
    classifier->Classify(hypothesesOf(*heldOut[0]), results);
    EXPECT_EQ(results[0].GetClassCount(), cards->Model()->GetClassCount());
}

} // namespace

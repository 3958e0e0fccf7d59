/*
 * Runs the heuristic and the naive classifier through classification, training and the storing of
 * their data. The heuristic one judges a hypothesis by where it lies, so its tests train field
 * locations on fixed boxes and then classify boxes near them on a page of the same size. The naive
 * one reads class scores carried by the hypothesis itself and needs no trained location. Training
 * takes labelled dumps and writes to a log in memory, which is read back as lines. A classifier is
 * initialised, for use or for training, before it classifies or trains.
 */
#include "iddocs/FindTextGenerator.h"
#include "iddocs/HeuristicClassifier.h"
#include "iddocs/HypothesesDump.h"
#include "iddocs/IDReaderLocationProcessor.h"
#include "iddocs/NaiveClassifier.h"
#include "ReaderFixtures.h"
#include "support/ErrorChecks.h"
#include "geometry/Polygon.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace Image::IDReader;

// The size serves both normalisedPolygon and the page of the context. If the two differed, trained
// locations and hypotheses would no longer line up.
constexpr int PageWidth = 400;
constexpr int PageHeight = 250;

CFQuadrangle box(double left, double top, double right, double bottom)
{
    return {CFPoint(left, top), CFPoint(right, top), CFPoint(right, bottom), CFPoint(left, bottom)};
}

Zentrope::Geometry::CFPolygon normalisedPolygon(const CFQuadrangle& q)
{
    // Locations are trained in fractions of the page, while hypotheses stay in page units.
    // NameBox, 20 to 120 by 10 to 30, becomes 0.05 to 0.3 by 0.04 to 0.12.
    CFPoint points[4];
    for(int i = 0; i < 4; ++i) {
        points[i] = CFPoint(q[static_cast<std::size_t>(i)].x / PageWidth, q[static_cast<std::size_t>(i)].y / PageHeight);
    }
    return Zentrope::Geometry::CFPolygon(points, 4);
}

const CFQuadrangle NameBox = box(20, 10, 120, 30);
const CFQuadrangle AddressBox = box(20, 60, 220, 120);
const CFQuadrangle DateBox = box(200, 150, 320, 170);

// Classes 2 "Name" (one hypothesis), 3 "Address" (several), 4 "Date" (one),
// each trained on its own box.
BObj::CPtr<CDocumentModel> trainedModel()
{
    const BObj::CPtr<CDocumentModel> model =
        IDDocsTest::MakeModel({{u"Name"}, {u"Address", true, true}, {u"Date"}});
    // The order must match the fields of MakeModel above: the index i picks the box and, through
    // GetFieldClass, also the field trained on it, so 0 is NameBox and class 2.
    const std::vector<CFQuadrangle> boxes = {NameBox, AddressBox, DateBox};
    for(std::size_t i = 0; i < boxes.size(); ++i) {
        BObj::CArray<Zentrope::Geometry::CFPolygon> own;
        BObj::CArray<Zentrope::Geometry::CFPolygon> others;
        for(std::size_t j = 0; j < boxes.size(); ++j) {
            (i == j ? own : others).Add(normalisedPolygon(boxes[j]));
        }
        TrainFieldLocation(own, others, 3, *model->GetField(GetFieldClass(static_cast<int>(i))));
    }
    return model;
}

CFieldHypotheses hypotheses(const std::vector<CFQuadrangle>& boxes)
{
    CFieldHypotheses result;
    for(const CFQuadrangle& q : boxes) {
        result.Add(BObj::CPtr<IFieldHypothesis>(new CFindTextHypothesis(q, q, 0)));
    }
    return result;
}

BObj::CPtr<CContext> pageContext()
{
    // Being static, the image is built on the first call and reused by the later ones.
    static const BObj::CPtr<Image::IImage> source =
        TestSupport::MakeGrayImage(PageWidth, PageHeight, [](int, int) { return 0; });
    return IDDocsTest::MakeContext(source.Ptr(), {{BObj::CRect(0, 0, PageWidth, PageHeight), nullptr}});
}

// Two address rows, the name, something beside every field, the date.
const std::vector<CFQuadrangle> CardHypotheses = {box(20, 62, 215, 85), box(22, 92, 218, 118), box(22, 11, 118, 29),
    box(330, 200, 390, 240), box(201, 151, 318, 169)};
// One label per entry of CardHypotheses, in the same order. The repeated 3 fits Address, the one
// field that takes several hypotheses; 0 means no field.
const std::vector<int> CardLabels = {3, 3, 2, 0, 4};

TEST(HeuristicClassifierTest, HypothesesOverTheirFieldsAreClassified)
{
    const BObj::CPtr<CDocumentModel> model = trainedModel();
    const BObj::CPtr<CContext> context = pageContext();
    CHeuristicClassifier classifier;
    classifier.Initialize(CClassifierConfiguration(model.Ptr(), {}), context.Ptr());
    BObj::CArray<CClassification> results;
    classifier.Classify(hypotheses(CardHypotheses), results);
    ASSERT_EQ(results.Size(), static_cast<int>(CardLabels.size()));
    for(int i = 0; i < results.Size(); ++i) {
        EXPECT_EQ(results[i].BestClass, CardLabels[static_cast<std::size_t>(i)]) << i;
        // Three fields plus the classes 0 and 1 that precede them.
        EXPECT_EQ(results[i].GetClassCount(), 5);
        EXPECT_EQ(results[i].Probabilities[results[i].BestClass], 1.0);
    }
    // With a low coverage threshold and a shift that lets any location score
    // count, a hypothesis over parts of the name and the address belongs to both.
    classifier.SetData(BObj::CPtr<CHeuristicClassifierData>(
        new CHeuristicClassifierData(CHeuristicParameters{1000.0, 0.025, 0.1, 0.4})).Ptr());
    results.DeleteAll();
    // The box is 130 by 50, an area of 6500, and shares 1000 with NameBox and 1300 with
    // AddressBox. Against these boxes the IoU is 1000/7500 = 0.13 and 1300/17200 = 0.08, both
    // above 0.025, and the shared parts are 0.15 and 0.2 of the hypothesis, both above 0.1.
    classifier.Classify(hypotheses({box(20, 20, 150, 70)}), results);
    // Classes selected together split the probability of 1 equally.
    EXPECT_EQ(results[0].Probabilities[2], 0.5);
    EXPECT_EQ(results[0].Probabilities[3], 0.5);
    // Here results still holds the previous answer, and Classify refuses an output array that is
    // not empty; hence the DeleteAll before the call above.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { classifier.Classify(hypotheses({NameBox}), results); }), "");

    CHeuristicClassifier training;
    training.InitializeForTraining(CClassifierConfiguration(model.Ptr(), {}));
    BObj::CArray<CClassification> none;
    // The output array is empty this time, so the refusal comes from the state:
    // InitializeForTraining gets no context, and the heuristic classifier does not classify after
    // it.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { training.Classify(hypotheses({NameBox}), none); }), "");
}

// A log over a memory file, read back as lines.
struct CMemoryLog {
    // File must stay declared before Stream, which is constructed on it and has to be destroyed
    // first.
    BObj::CMemoryFile File;
    BObj::CTextStream Stream{File};

    std::vector<std::string> Lines()
    {
        // Text still buffered in the stream would otherwise be absent from the file's buffer.
        Stream.Flush();
        const std::string text(reinterpret_cast<const char*>(File.GetBuffer()), static_cast<std::size_t>(File.GetLength()));
        std::vector<std::string> lines;
        // A final line break adds no empty line: "a\n" gives just "a". For a last line without a
        // break, end is npos and substr cuts the oversized count at the end of the text.
        for(std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
};

BObj::CPtr<CHypothesesDump> labelledDump(const std::vector<CFQuadrangle>& boxes, const std::vector<int>& labels)
{
    const BObj::CPtr<CImageHypothesesDump> image(new CImageHypothesesDump(hypotheses(boxes), pageContext().Ptr()));
    // SetLabel fails for an index past the last hypothesis, so labels may be shorter than boxes
    // but not longer. Hypotheses without an entry keep the label -1.
    for(std::size_t i = 0; i < labels.size(); ++i) {
        image->SetLabel(static_cast<int>(i), labels[i]);
    }
    const BObj::CPtr<CHypothesesDump> dump(new CHypothesesDump);
    dump->Add(image.Ptr());
    return dump;
}

TEST(HeuristicClassifierTest, TrainingSearchesTheGridAndLogsASummary)
{
    const BObj::CPtr<CDocumentModel> model = trainedModel();
    CHeuristicClassifier classifier;
    classifier.InitializeForTraining(CClassifierConfiguration(model.Ptr(), {}));
    CMemoryLog log;
    CClassifierTrainingData data(labelledDump(CardHypotheses, CardLabels).Ptr(), &log.Stream);
    data.ClassifierKind = CK_Heuristic;
    // The hypotheses are the same and just the last label differs, so four of five answers agree:
    // 4/5 = 0.8.
    data.SetTestDump(labelledDump(CardHypotheses, {3, 3, 2, 0, 0}).Ptr());
    CTrainingQuality quality;
    classifier.Train(quality, data);
    EXPECT_EQ(quality.Training, 1.0);
    EXPECT_NEAR(quality.Test, 0.8f, 1e-6); // the date is labelled as no field there
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Grid search: 4232430 points");
    // With position 0, rfind can match at the start alone, which makes this a test for the prefix.
    EXPECT_EQ(lines[1].rfind("Best:    ", 0), 0u);
    EXPECT_NE(classifier.GetParameters(), CHeuristicParameters{});

    // Without any hypothesis no point is better than 0: the defaults stay.
    CHeuristicClassifier empty;
    empty.InitializeForTraining(CClassifierConfiguration(model.Ptr(), {}));
    // This dump has one image without hypotheses. As quality still holds 1.0 from the first run,
    // the check for 0.0 also shows that Train overwrites it.
    CClassifierTrainingData nothing(labelledDump({}, {}).Ptr(), &log.Stream);
    nothing.ClassifierKind = CK_Heuristic;
    empty.Train(quality, nothing);
    EXPECT_EQ(quality.Training, 0.0);
    EXPECT_EQ(empty.GetParameters(), CHeuristicParameters{});
    // Dump and log have just been accepted, so the changed kind alone causes the refusal.
    nothing.ClassifierKind = CK_Naive;
    EXPECT_NE(TestSupport::InternalErrorSource([&] { empty.Train(quality, nothing); }), "");
}

std::vector<BObj::BYTE> stored(BObj::IObject& object)
{
    BObj::CMemoryFile file;
    {
        // The archive is destroyed before the buffer is read, so whatever it writes on closing is
        // among the bytes.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(&object);
    }
    return std::vector<BObj::BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

BObj::CPtr<BObj::IObject> loaded(const std::vector<BObj::BYTE>& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    return archive.ReadObject();
}

TEST(HeuristicClassifierDataTest, StoredFormsOfBothVersions)
{
    const CHeuristicParameters trained{12.5, 0.1, 0.75, 0.25};
    CHeuristicClassifier classifier;
    classifier.SetData(BObj::CPtr<CHeuristicClassifierData>(new CHeuristicClassifierData(trained)).Ptr());
    const BObj::CPtr<IHypothesesClassifierData> data = classifier.GetData();
    classifier.SetData(BObj::CPtr<CHeuristicClassifierData>(new CHeuristicClassifierData).Ptr());
    std::vector<BObj::BYTE> bytes = stored(*data); // a snapshot: the later change does not reach it
    const BObj::CPtr<CHeuristicClassifierData> back = BObj::CheckedCast<CHeuristicClassifierData>(loaded(bytes));
    EXPECT_EQ(back->GetParameters(), trained);
    EXPECT_EQ(back->GetClassifierName(), BObj::CUnicodeString(u"Image.Analysis.IDReader.HeuristicClassifier"));
    // The version record follows the class name; version 0 stops there.
    const std::size_t versionAt = 1 + std::char_traits<char>::length("Image.Analysis.IDReader.HeuristicClassifierData");
    // One byte precedes the class name of 47 characters, so the version is the byte at offset 48.
    ASSERT_EQ(bytes[versionAt], 1);
    // A copy up to and including the version byte, which is still 1 here; it must be taken before
    // bytes is changed below.
    const std::vector<BObj::BYTE> version0(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(versionAt) + 1);
    std::vector<BObj::BYTE> zero = version0;
    // With version 0 the shortened record is complete, and loading it yields the default
    // parameters.
    zero.back() = 0;
    EXPECT_EQ(BObj::CheckedCast<CHeuristicClassifierData>(loaded(zero))->GetParameters(), CHeuristicParameters{});
    bytes[versionAt] = 2;
    EXPECT_EQ(TestSupport::CheckErrorId([&] { loaded(bytes); }), "ERR_BAD_ARCHIVE");
    // The same length with version 1 announces parameters that do not follow.
    EXPECT_EQ(TestSupport::CheckErrorId([&] { loaded(version0); }), "ERR_BAD_ARCHIVE"); // cut off

    CNaiveClassifierData naive;
    EXPECT_NE(BObj::CheckedCast<CNaiveClassifierData>(loaded(stored(naive))), nullptr);
    // The naive data loads well on its own, but a heuristic classifier accepts no other
    // classifier's data.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { classifier.SetData(&naive); }), "");
}

// A classified hypothesis with the scores.
BObj::CPtr<IFieldHypothesis> scored(const std::vector<float>& scores)
{
    BObj::CArray<float> values;
    for(const float s : scores) {
        values.Add(s);
    }
    return BObj::CPtr<IFieldHypothesis>(new CFindTextClassifiedHypothesis(NameBox, NameBox, 0, values));
}

TEST(NaiveClassifierTest, ScoresMustBeAProbabilityPerClass)
{
    const BObj::CPtr<CDocumentModel> model = IDDocsTest::MakeModel({{u"Name"}});
    CNaiveClassifier classifier;
    // The count is -1 until a configuration supplies the model.
    EXPECT_EQ(classifier.GetClassCount(), -1);
    classifier.InitializeForTraining(CClassifierConfiguration(model.Ptr(), {}));
    EXPECT_EQ(classifier.GetClassCount(), 3);
    struct CCase {
        std::vector<float> Scores;
        int BestClass; // -1: an internal error; -2: refused as the model's doing
    };
    // The tolerance applies to the sum: 0.49995 makes it 0.99995, off by 0.00005 and accepted,
    // while 0.4998 and 0.5002 are off by 0.0002. Equal top scores go to the lower class. The last
    // row does sum to 1, but two scores do not fit three classes.
    const CCase cases[] = {
        {{0.2f, 0.3f, 0.5f}, 2},
        {{0.4f, 0.4f, 0.2f}, 0},
        {{0.2f, 0.3f, 0.49995f}, 2}, // within 0.0001 of 1
        {{0.2f, 0.3f, 0.4998f}, -1},
        {{0.2f, 0.3f, 0.5002f}, -1},
        {{0.5f, 0.5f}, -2}, // another class count
    };
    for(const CCase& c : cases) {
        CFieldHypotheses one;
        one.Add(scored(c.Scores));
        BObj::CArray<CClassification> results;
        // This test has to come before the one for negative values, which -2 would also pass.
        if(c.BestClass == -2) {
            EXPECT_EQ(TestSupport::CheckErrorId([&] { classifier.Classify(one, results); }),
                      "ERR_IDREADER_HYPOTHESIS_WITHOUT_CLASS_SCORES");
        } else if(c.BestClass < 0) {
            EXPECT_NE(TestSupport::InternalErrorSource([&] { classifier.Classify(one, results); }), "");
        } else {
            classifier.Classify(one, results);
            EXPECT_EQ(results[0].BestClass, c.BestClass);
        }
    }
    // A hypothesis without any scores is reported with the same error as one with the wrong number
    // of them.
    CFieldHypotheses plain = hypotheses({NameBox});
    BObj::CArray<CClassification> results;
    EXPECT_EQ(TestSupport::CheckErrorId([&] { classifier.Classify(plain, results); }),
              "ERR_IDREADER_HYPOTHESIS_WITHOUT_CLASS_SCORES");
}

TEST(NaiveClassifierTest, TrainingMeasuresTheAccuracy)
{
    const BObj::CPtr<CDocumentModel> model = IDDocsTest::MakeModel({{u"Name"}});
    CNaiveClassifier classifier;
    classifier.InitializeForTraining(CClassifierConfiguration(model.Ptr(), {}));
    CFieldHypotheses scoredHypotheses;
    scoredHypotheses.Add(scored({0.2f, 0.3f, 0.5f}));
    scoredHypotheses.Add(scored({0.7f, 0.2f, 0.1f}));
    const BObj::CPtr<CImageHypothesesDump> image(new CImageHypothesesDump(scoredHypotheses, pageContext().Ptr()));
    // Both are labelled 2, but the second has its highest score, 0.7, at class 0. One of two is
    // right, hence 0.5.
    image->SetLabel(0, 2);
    image->SetLabel(1, 2);
    const BObj::CPtr<CHypothesesDump> dump(new CHypothesesDump);
    dump->Add(image.Ptr());
    CMemoryLog log;
    CTrainingQuality quality;
    classifier.Train(quality, CClassifierTrainingData(dump.Ptr(), &log.Stream));
    EXPECT_NEAR(quality.Training, 0.5, 1e-8);
    EXPECT_EQ(quality.Test, 0.0);
    const BObj::CPtr<CHypothesesDump> empty(new CHypothesesDump);
    // With no hypotheses to count, the accuracy is defined as 0 instead of becoming 0/0.
    classifier.Train(quality, CClassifierTrainingData(empty.Ptr(), &log.Stream));
    EXPECT_EQ(quality.Training, 0.0);
}

} // namespace

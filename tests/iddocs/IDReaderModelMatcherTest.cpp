#include "iddocs/IDReaderModelMatcher.h"
#include "iddocs/FindTextGenerator.h"
#include "ReaderFixtures.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace Image::IDReader;

// Classes: 0, 1, 2 "Name" (one hypothesis), 3 "Address" (several), 4 "Date" (one).
BObj::CPtr<CDocumentModel> model()
{
    return IDDocsTest::MakeModel({{u"Name"}, {u"Address", true, true}, {u"Date"}});
}

std::vector<int> match(const std::vector<std::vector<double>>& probabilities)
{
    BObj::CArray<CClassification> classifications;
    CFieldHypotheses hypotheses;
    const std::array<CFPoint, 4> box{CFPoint(0, 0), CFPoint(10, 0), CFPoint(10, 5), CFPoint(0, 5)};
    for(const std::vector<double>& p : probabilities) {
        CClassProbabilities values;
        for(const double v : p) {
            values.Add(v);
        }
        classifications.Add(CClassification(values));
        hypotheses.Add(BObj::CPtr<IFieldHypothesis>(new CFindTextHypothesis(box, box, 0)));
    }
    CModelMatcher matcher(model().Ptr());
    BObj::CFastArray<int, 20> labels;
    matcher.Match(classifications, hypotheses, labels);
    return std::vector<int>(labels.begin(), labels.end());
}

TEST(ModelMatcherTest, ASingleHypothesisFieldKeepsItsMostProbableOne)
{
    struct CCase {
        const char* What;
        std::vector<std::vector<double>> Probabilities;
        std::vector<int> Expected;
    };
    const CCase cases[] = {
        {"equal probabilities: the first stays",
            {{0.1, 0.0, 0.6, 0.3, 0.0}, {0.1, 0.0, 0.6, 0.3, 0.0}}, {2, 3}},
        {"the more probable stays wherever it is", {{0.0, 0.0, 0.5, 0.0, 0.5}, {0.0, 0.0, 0.9, 0.1, 0.0}}, {0, 2}},
        {"next best Combined gives NotField", {{0.0, 0.0, 0.9, 0.0, 0.1}, {0.0, 0.3, 0.6, 0.1, 0.0}}, {2, 0}},
        {"next best NotField gives NotField", {{0.0, 0.0, 0.9, 0.1, 0.0}, {0.3, 0.0, 0.6, 0.1, 0.0}}, {2, 0}},
        {"next best field takes one hypothesis only", {{0.0, 0.0, 0.9, 0.1, 0.0}, {0.0, 0.0, 0.6, 0.1, 0.3}}, {2, 0}},
        {"exactly 0.007 is not enough", {{0.0, 0.0, 0.995, 0.005, 0.0}, {0.0, 0.0, 0.993, 0.007, 0.0}}, {2, 0}},
        {"above 0.007 moves", {{0.0, 0.0, 0.995, 0.005, 0.0}, {0.0, 0.0, 0.992, 0.008, 0.0}}, {2, 3}},
        {"several-hypothesis fields keep all",
            {{0.0, 0.0, 0.1, 0.9, 0.0}, {0.0, 0.0, 0.1, 0.8, 0.1}, {0.2, 0.0, 0.0, 0.8, 0.0}}, {3, 3, 3}},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(match(c.Probabilities), c.Expected) << c.What;
    }
}

TEST(ModelMatcherTest, RefusesInputsThatDoNotFit)
{
    CModelMatcher matcher(model().Ptr());
    BObj::CArray<CClassification> classifications;
    classifications.Add(CClassification(2, 5));
    CFieldHypotheses none;
    BObj::CFastArray<int, 20> labels;
    EXPECT_NE(TestSupport::InternalErrorSource([&] { matcher.Match(classifications, none, labels); }), "");
    labels.Add(0);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { matcher.Match({}, none, labels); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([] { CModelMatcher(nullptr); }), "");
}

} // namespace

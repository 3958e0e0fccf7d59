/*
 * Checks the two records a classifier is handed, its configuration and its training data. Both are
 * built straight from pointers and reject a missing one in the constructor, so no record without
 * its model, training dump or log comes into being. Reference counts show who keeps the model
 * alive.
 */
#include "iddocs/HypothesesClassifier.h"
#include "iddocs/HypothesesDump.h"
#include "iddocs/IDDocumentBuilder.h"
#include "support/ErrorChecks.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace Image::IDReader;
using TestSupport::InternalErrorSource;

TEST(HypothesesClassifierRecordsTest, ConfigurationKeepsItsOwnReferences)
{
    const auto builder = BObj::CreateObject<IDocumentModelBuilder>(u"Image.Analysis.IDReader.DocumentModelBuilder");
    builder->AddPage(u"front")->AddField(u"number", false, false);
    builder->AddGenerator(u"G");
    BObj::CPtr<CDocumentModel> model = builder->Build(u"card", DK_Card);
    const BObj::CArray<BObj::CPtr<IFieldHypothesesGenerator>> noGenerators;
    EXPECT_NE(InternalErrorSource([&] { CClassifierConfiguration(nullptr, noGenerators); }), "");

    // Counts are taken relative to a start value, since the model may have other holders. The
    // configuration and its copy add one reference each, hence before + 2; after the reset the
    // copy's own reference still keeps the model usable.
    const int before = model->RefCount();
    std::optional<CClassifierConfiguration> configuration;
    configuration.emplace(model.Ptr(), noGenerators);
    const CClassifierConfiguration copy = *configuration;
    EXPECT_EQ(model->RefCount(), before + 2);
    configuration.reset();
    EXPECT_EQ(copy.GetModel(), model.Ptr());
    EXPECT_EQ(model->RefCount(), before + 1);
    EXPECT_EQ(copy.GetModel()->GetClassCount(), 3);
    EXPECT_NE(InternalErrorSource([&] { copy.GetGenerator(0); }), "");
}

TEST(HypothesesClassifierRecordsTest, TrainingDataNeedsADumpAndALog)
{
    const BObj::CPtr<CHypothesesDump> dump(new CHypothesesDump);
    BObj::CMemoryFile file;
    BObj::CTextStream log(file);
    EXPECT_NE(InternalErrorSource([&] { CClassifierTrainingData(nullptr, &log); }), "");
    EXPECT_NE(InternalErrorSource([&] { CClassifierTrainingData(dump.Ptr(), nullptr); }), "");
    const CClassifierTrainingData data(dump.Ptr(), &log);
    EXPECT_EQ(data.GetTrainingDump(), dump.Ptr());
    // The test dump is optional and stays null until set.
    EXPECT_EQ(data.GetTestDump(), nullptr);
    EXPECT_EQ(&data.GetLog(), &log);
}

} // namespace

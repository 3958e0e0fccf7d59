// Member-by-member comparison of document models, for the tests that store
// and load them.
#pragma once
#include "iddocs/IDDocumentModel.h"
#include <gtest/gtest.h>

namespace IDDocsTests {

using Image::IDReader::CDocumentModel;
using Image::IDReader::CFieldModel;
using Image::IDReader::DC_FirstField;

// A differing value is recorded and the comparison goes on, but a differing number of polygon
// points ends this helper. That return does not reach ExpectSameModel, which still compares the
// remaining fields.
inline void ExpectSameField(const CFieldModel& expected, const CFieldModel& actual)
{
    EXPECT_EQ(actual.GetName(), expected.GetName());
    EXPECT_EQ(actual.GetPageIndex(), expected.GetPageIndex());
    EXPECT_EQ(actual.IsMultiLine(), expected.IsMultiLine());
    EXPECT_EQ(actual.IsMultiHypothesis(), expected.IsMultiHypothesis());
    EXPECT_EQ(actual.GetLocationMap(), expected.GetLocationMap());
    EXPECT_EQ(actual.GetNeighbourMap(), expected.GetNeighbourMap());
    // Without this stop the loop, which runs to the actual count, could ask a shorter expected
    // polygon for a point it lacks.
    ASSERT_EQ(actual.GetPolygon().GetCount(), expected.GetPolygon().GetCount());
    for(int i = 0; i < actual.GetPolygon().GetCount(); ++i) {
        EXPECT_EQ(actual.GetPolygon().GetPoint(i), expected.GetPolygon().GetPoint(i)) << i;
    }
}

inline void ExpectSameModel(const CDocumentModel& expected, const CDocumentModel& actual)
{
    EXPECT_EQ(actual.GetName(), expected.GetName());
    EXPECT_EQ(actual.GetDocumentKind(), expected.GetDocumentKind());
    ASSERT_EQ(actual.GetGeneratorsCount(), expected.GetGeneratorsCount());
    for(int i = 0; i < actual.GetGeneratorsCount(); ++i) {
        EXPECT_EQ(actual.GetGeneratorName(i), expected.GetGeneratorName(i));
    }
    ASSERT_EQ(actual.GetPagesCount(), expected.GetPagesCount());
    for(int p = 0; p < actual.GetPagesCount(); ++p) {
        EXPECT_EQ(actual.GetPage(p)->GetName(), expected.GetPage(p)->GetName());
        // A differing count need not stop the test, because no loop here indexes a page's fields;
        // they are compared by class number below.
        EXPECT_EQ(actual.GetPage(p)->GetFieldsCount(), expected.GetPage(p)->GetFieldsCount());
    }
    ASSERT_EQ(actual.GetClassCount(), expected.GetClassCount());
    // Classes below DC_FirstField are part of GetClassCount() but are passed over. Both models
    // need a field for every class from there on, as the pointers are dereferenced unchecked.
    for(int c = DC_FirstField; c < actual.GetClassCount(); ++c) {
        ExpectSameField(*expected.GetField(c), *actual.GetField(c));
    }
}

} // namespace IDDocsTests

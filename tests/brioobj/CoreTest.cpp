/*
 * Checks the core services: creating objects by registered name, counted pointers, errors and
 * their texts, formatting, tracing, memory managers, string conversion and static registration.
 * Several of these keep state for the whole process, such as the registered names, the trace sink
 * and the current memory manager. The tests therefore change it within a scope or put it back by
 * hand, and a step left out would show up in later tests.
 */
#include "brioobj/Factory.h"
#include "brioobj/Memory.h"
#include "brioobj/Module.h"
#include "brioobj/Registration.h"
#include "brioobj/Trace.h"
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace BObj;

namespace {

class CSample : public IObject {
public:
    int value = 7;
};

class COther : public IObject {};

CPtr<IObject> CreateSample() { return new CSample; }

// Keeps the name registered for one scope. Two of these can't be alive together, because
// registering a name twice is an internal error.
struct CSampleRegistration {
    CSampleRegistration() { RegisterCreateObjectFunction(CreateSample, typeid(CSample), u"Test.Core.Sample"); }
    ~CSampleRegistration() { UnregisterCreateObjectFunction(typeid(CSample)); }
};

} // namespace

TEST(Factory, UnknownNameCreatesNull)
{
    EXPECT_TRUE(DoCreateObject(u"Test.Core.NoSuchClass").IsNull());
}

TEST(Factory, RegisteredNameCreatesItsClassAndUnregisterRemovesIt)
{
    {
        CSampleRegistration registration;
        CPtr<IObject> object = DoCreateObject(u"Test.Core.Sample");
        ASSERT_FALSE(object.IsNull());
        EXPECT_NE(dynamic_cast<CSample*>(object.Ptr()), nullptr);
        EXPECT_EQ(GetRegisteredClassName(typeid(CSample)), CUnicodeString(u"Test.Core.Sample"));
        EXPECT_EQ(CreateObject<CSample>(u"Test.Core.Sample")->value, 7);
    }
    EXPECT_TRUE(DoCreateObject(u"Test.Core.Sample").IsNull());
}

TEST(Factory, FailedCastInCreateObjectIsInternalErrorNamingItsSource)
{
    CSampleRegistration registration;
    try {
        // The name creates a CSample, which is no COther, so the cast inside CreateObject fails.
        CreateObject<COther>(u"Test.Core.Sample");
        FAIL() << "no error";
    } catch(const CInternalError& e) {
        // The error names the file of the caller, not the header that holds the template.
        EXPECT_EQ(e.Source(), "CoreTest");
        EXPECT_GT(e.Line(), 0);
    }
}

TEST(Factory, DuplicateNameIsInternalError)
{
    CSampleRegistration registration;
    // The class differs from the registered one, so the name alone makes the conflict.
    EXPECT_THROW(RegisterCreateObjectFunction(CreateSample, typeid(COther), u"Test.Core.Sample"), CInternalError);
}

TEST(Ptr, EmptyDereferenceIsInternalErrorOfObject)
{
    CPtr<CSample> empty;
    try {
        (void)empty->value;
        FAIL() << "no error";
    } catch(const CInternalError& e) {
        EXPECT_EQ(e.Source(), "Object");
    }
}

TEST(Ptr, CountsStayExactUnderEightThreads)
{
    CPtr<CSample> shared = new CSample;
    std::vector<std::thread> threads;
    for(int t = 0; t < 8; ++t) {
        threads.emplace_back([&shared] {
            for(int i = 0; i < 20000; ++i) {
                // The copy and its conversion to the base pointer add one reference apiece.
                // Release drops the second and the end of the pass drops the first, so a pass
                // leaves the count as it was.
                CPtr<CSample> copy = shared;
                CPtr<IObject> base = copy;
                base.Release();
            }
        });
    }
    for(std::thread& t : threads) t.join();
    // With all threads joined, only shared still holds the object. A lost update among the 160000
    // passes would leave another count or destroy the object early.
    EXPECT_EQ(shared->RefCount(), 1);
}

TEST(Errors, InternalErrorCarriesSourceWithoutFolderOrExtension)
{
    try {
        GenerateInternalError("/some/folder/ModelDataCache.cpp", 357);
        FAIL() << "no error";
    } catch(const CException& e) {
        const auto& internal = dynamic_cast<const CInternalError&>(e);
        EXPECT_EQ(internal.Source(), "ModelDataCache");
        EXPECT_EQ(internal.Line(), 357);
        EXPECT_NE(std::string(e.what()).find("ModelDataCache"), std::string::npos);
    }
}

TEST(Errors, CheckErrorSubstitutesParameters)
{
    try {
        GenerateCheck(ERR_BAD_ARCHIVE, u"models.bin");
        FAIL() << "no error";
    } catch(const CCheckError& e) {
        EXPECT_TRUE(e.Error() == ERR_BAD_ARCHIVE);
        EXPECT_EQ(e.Param(1), CUnicodeString(u"models.bin"));
        EXPECT_NE(e.MessageText().Find(u"models.bin"), -1);
    }
}

TEST(Errors, CheckErrorShowsEachParameterAsItIs)
{
    // The text also has %4 and a bare %, for which no parameter is given; both stay as written.
    RegisterMessageText("TEST_CORE_THREE_PARAMS", u"[%1|%2|%3|%4|%]");
    const CError error("TEST_CORE_THREE_PARAMS");
    struct CCase { const char16_t* p1; const char16_t* p2; const char16_t* p3; const char16_t* expected; };
    // Parameters are put in during a single pass. Replacing them one after another would turn the
    // last case into [%2|%1|%2|%4|%], because inserted markers would be replaced again.
    const CCase cases[] = {
        {u"a", u"b", u"c", u"[a|b|c|%4|%]"},
        {u"file%2.dat", u"x", u"", u"[file%2.dat|x||%4|%]"}, // a parameter holding a marker
        {u"%3", u"%1", u"%2", u"[%3|%1|%2|%4|%]"},
    };
    for(const CCase& c : cases) {
        try {
            GenerateCheck(error, c.p1, c.p2, c.p3);
            FAIL() << "no error";
        } catch(const CCheckError& e) {
            EXPECT_EQ(e.MessageText(), CUnicodeString(c.expected));
        }
    }
}

TEST(Format, WideAndNarrowStringRules)
{
    // %s takes a string of the same width as the format, while %ls is wide and %hs narrow in
    // either kind.
    EXPECT_EQ(Sprintf(u"%s|%ls|%hs", u"wide", u"w2", "narrow"), CUnicodeString(u"wide|w2|narrow"));
    // The accented letter becomes two UTF-8 bytes, and %5.2f pads 3.14 to five characters.
    EXPECT_EQ(Sprintf("%s|%ls|%5.2f", "narrow", u"wid\u00e9", 3.14159), CString("narrow|wid\xc3\xa9| 3.14"));
    EXPECT_EQ(Sprintf(u"0x%08X %d %lld", 0xABCu, -5, 1LL << 40), CUnicodeString(u"0x00000ABC -5 1099511627776"));
    EXPECT_EQ(Sprintf(u"%s", static_cast<const char16_t*>(nullptr)), CUnicodeString(u"(null)"));
    // %n would write through its argument, so the formatter refuses it.
    EXPECT_THROW(Sprintf("%n", nullptr), CInternalError);
}

TEST(Trace, SinkReceivesEveryLine)
{
    std::vector<CUnicodeString> lines;
    TTraceSink previous = SetTraceSink([&lines](const CUnicodeString& text) { lines.push_back(text); });
    Trace(u"loaded %ls in %d ms", u"model.cnnmodel", 12);
    TraceDestructorException("CSample", std::runtime_error("boom"));
    // The sink refers to the local vector, so it has to be replaced before the vector is gone.
    SetTraceSink(previous);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], CUnicodeString(u"loaded model.cnnmodel in 12 ms"));
    EXPECT_EQ(lines[1], CUnicodeString(u"WARNING: exception in ~CSample: boom"));
}

TEST(Memory, BlocksReturnToTheirOwnManager)
{
    CHeapManager heap;
    heap.Create(0);
    void* block = nullptr;
    {
        CMemoryManagerSwitcher switcher(&heap);
        block = doAlloc(100);
        EXPECT_EQ(heap.BlocksCount(), 1);
        EXPECT_EQ(&CurrentMemoryManager(), &heap);
    }
    EXPECT_EQ(&CurrentMemoryManager(), &DefaultMemoryManager());
    // The default manager is current again here, yet the block goes back to the heap it came from,
    // whose count drops from 1 to 0.
    doFree(block);
    EXPECT_EQ(heap.BlocksCount(), 0);
}

TEST(Strings, Utf16RoundTripKeepsSurrogatePairs)
{
    // Seven bytes become four UTF-16 units: one for the letter a, a surrogate pair for U+1F600 and
    // one for the accented letter. The pair is 0xD800 + 0x3D and 0xDC00 + 0x200, from 0x1F600 -
    // 0x10000 = 0xF600.
    const std::string utf8 = "a\xf0\x9f\x98\x80\xc3\xa9";
    CUnicodeString wide = CString(utf8).CreateUnicodeString(65001);
    ASSERT_EQ(wide.Length(), 4);
    EXPECT_EQ(wide[1], 0xD83D);
    EXPECT_EQ(wide[2], 0xDE00);
    EXPECT_EQ(wide.CreateString(0), CString(utf8));
    // Index 4 equals the length and is already out of range.
    EXPECT_THROW(wide[4], CInternalError);
}

namespace {
class CRegisteredByMacro : public IObject {};
// Stands at namespace scope so that the name is registered during static initialisation, before
// the test below asks for it.
BOBJ_REGISTER_CLASS(CRegisteredByMacro, u"Test.Core.RegisteredByMacro");
} // namespace

TEST(Registration, StaticRegistrarRegistersForTheUnitsLifetime)
{
    CPtr<IObject> object = DoCreateObject(u"Test.Core.RegisteredByMacro");
    EXPECT_NE(dynamic_cast<CRegisteredByMacro*>(object.Ptr()), nullptr);
}

TEST(MessageTextsRegistration, RegistersEveryTextAndRecordsAFailureForTheStaticPart)
{
    // The registrations below run inside a static part, so that a failure is kept for
    // HasStaticPartError to report.
    BeginStaticPart();
    const CMessageTextsRegistration texts{{"TEST_CORE_FIRST_TEXT", u"First %1"}, {"TEST_CORE_SECOND_TEXT", u"Second"}};
    EXPECT_EQ(GetMessageText("TEST_CORE_FIRST_TEXT"), CUnicodeString(u"First %1"));
    EXPECT_EQ(GetMessageText("TEST_CORE_SECOND_TEXT"), CUnicodeString(u"Second"));
    EXPECT_FALSE(HasStaticPartError());

    // A bad entry fails the static part instead of throwing out of the initialiser.
    const CMessageTextsRegistration bad{{nullptr, u"No identifier"}};
    EXPECT_TRUE(HasStaticPartError());
    EndStaticPart();
    // A fresh static part starts without the error.
    BeginStaticPart();
    EndStaticPart();
}

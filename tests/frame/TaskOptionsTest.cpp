#include "support/ErrorChecks.h"
#include "support/TaskOptionsHost.h"
#include "frame/TaskOptions.h"
#include "brioobj/Trace.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const BObj::CUnicodeString OptionName(u"Test.Option");

std::string readOption()
{
    const BObj::CUnicodeString value = Pf::ReadTaskOptionString(BObj::CUnicodeString(), OptionName);
    return BObj::Utf16ToUtf8(std::u16string_view(value.Ptr(), value.Length()));
}

class CTraceLines {
public:
    CTraceLines() :
        previous(BObj::SetTraceSink([this](const BObj::CUnicodeString& text) {
            lines.push_back(BObj::Utf16ToUtf8(std::u16string_view(text.Ptr(), text.Length())));
        }))
    {
    }
    ~CTraceLines() { BObj::SetTraceSink(previous); }
    std::vector<std::string> lines;

private:
    BObj::TTraceSink previous;
};

// An object registered under the host's name that is no host.
class CNotAHost : public virtual BObj::IObject {
public:
    static BObj::CPtr<BObj::IObject> Create() { return new CNotAHost; }
};

} // namespace

TEST(TaskOptions, WithoutHostTheSetupDefaultIsEmpty)
{
    EXPECT_EQ(readOption(), "");
}

TEST(TaskOptions, HostValueAndTheOlderHostsWarning)
{
    for(const char16_t* hostName : {Pf::TaskOptionsHostClassName, Pf::TaskProcessorHostClassName}) {
        const TestSupport::CRegisteredTaskOptions host(hostName);
        host.Set("Test.Option", "0.25");
        const CTraceLines trace;
        EXPECT_EQ(readOption(), "0.25");
        const bool isOlderHost = std::u16string_view(hostName) == Pf::TaskProcessorHostClassName;
        ASSERT_EQ(trace.lines.size(), isOlderHost ? 1u : 0u);
        if(isOlderHost) {
            EXPECT_EQ(trace.lines[0], "WARNING: Accessing TaskOptions through the custom TaskProcessorHost.\r\n"
                                      "         This behavior will be removed in the future.\r\n"
                                      "         Please use TaskOptionsHost.\r\n");
        }
    }
}

TEST(TaskOptions, RegisteredObjectThatIsNoHostIsRefused)
{
    BObj::RegisterCreateObjectFunction(&CNotAHost::Create, typeid(CNotAHost), Pf::TaskOptionsHostClassName);
    EXPECT_NE(TestSupport::InternalErrorSource([] { readOption(); }), "");
    BObj::UnregisterCreateObjectFunction(typeid(CNotAHost));
}

TEST(TaskOptions, FloatValues)
{
    struct CCase {
        std::u16string Text;
        float Expected;
    };
    for(const CCase& c : std::vector<CCase>{{u"", 0.5f}, {u"0.8", 0.8f}, {u"1e-1", 0.1f}, {u"-2", -2.0f}}) {
        EXPECT_EQ(Pf::ParseFloatTaskOption(OptionName, c.Text, 0.5f), c.Expected);
    }
    for(const std::u16string text : {u"abc", u"0.8x", u"nan", u"1e999", u"."}) {
        const BObj::CCheckError error =
            TestSupport::CheckErrorOf([&] { Pf::ParseFloatTaskOption(OptionName, text, 0.5f); });
        EXPECT_STREQ(error.Error().Identifier(), "ERR_PF_FRAMEWORK_TASKOPTION_PARSE_ERROR");
        EXPECT_EQ(error.Param(1), OptionName);
        EXPECT_EQ(error.Param(2), BObj::CUnicodeString(text));
    }
}

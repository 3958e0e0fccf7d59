/*
 * Reads a task option as a string and, as a separate step, turns such a string into a float.
 */
#include "frame/TaskOptions.h"
#include "brioobj/CacheSetup.h"
#include "brioobj/Factory.h"
#include "brioobj/Trace.h"
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Pf {

BOBJ_ERROR(ERR_PF_FRAMEWORK_TASKOPTION_PARSE_ERROR, u"The value '%2' of the task option '%1' cannot be read");

namespace {

// The current host class wins over the older one; null means that neither is registered or that
// the host has no options.
BObj::CPtr<ITaskOptions> findTaskOptions()
{
    if(BObj::IsClassRegistered(TaskOptionsHostClassName)) {
        return BObj::CreateObject<ITaskOptionsHost>(TaskOptionsHostClassName)->GetTaskOptions();
    }
    if(BObj::IsClassRegistered(TaskProcessorHostClassName)) {
        // Traced on each lookup that goes through the older host.
        BObj::Trace(u"WARNING: Accessing TaskOptions through the custom TaskProcessorHost.\r\n"
                    u"         This behavior will be removed in the future.\r\n"
                    u"         Please use TaskOptionsHost.\r\n");
        return BObj::CreateObject<ITaskOptionsHost>(TaskProcessorHostClassName)->GetTaskOptions();
    }
    return nullptr;
}

} // namespace

BObj::CUnicodeString ReadTaskOptionString(const BObj::CUnicodeString& section, const BObj::CUnicodeString& name)
{
    const BObj::CPtr<ITaskOptions> options = findTaskOptions();
    if(options != nullptr) {
        // The section plays no part here, and an empty answer is final: the setup option is not
        // tried.
        return options->GetOption(name);
    }
    const BObj::CCacheSetup<BObj::CUnicodeString> setup(section.IsEmpty() ? TaskOptionsSetupSection : section, name,
                                                        BObj::CUnicodeString());
    return setup.Get();
}

float ParseFloatTaskOption(const BObj::CUnicodeString& name, const BObj::CUnicodeString& value, float defaultValue)
{
    if(value.IsEmpty()) {
        return defaultValue;
    }
    const std::string text = BObj::Utf16ToUtf8(std::u16string_view(value.Ptr(), value.Length()));
    char* end = nullptr;
    // strtof does not clear errno on success, so an old ERANGE would reject a good value.
    errno = 0;
    const float parsed = std::strtof(text.c_str(), &end);
    // Rejects in turn "abc" (nothing read), "1.5x" (text left over), "1e50" (beyond float range)
    // and "inf" or "nan", which strtof itself accepts.
    if(end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(parsed)) {
        BObj::GenerateCheck(ERR_PF_FRAMEWORK_TASKOPTION_PARSE_ERROR, name, value);
    }
    return parsed;
}

} // namespace Pf

// Task options of the host. A host that has per-task settings registers
// "Pf.TaskOptionsHost" (older hosts "Pf.TaskProcessorHost"); its object
// hands out the task options, which answer the string value of a named
// option. Without a host, options are read as setup options of the section
// "Pf\TaskOptions".
#pragma once
#include "brioobj/Errors.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"

namespace Pf {

inline constexpr const char16_t* TaskOptionsHostClassName = u"Pf.TaskOptionsHost";
inline constexpr const char16_t* TaskProcessorHostClassName = u"Pf.TaskProcessorHost";
inline constexpr const char16_t* TaskOptionsSetupSection = u"Pf\\TaskOptions";

class ITaskOptions : public virtual BObj::IObject {
public:
    // The value of the option, empty when it is not set.
    virtual BObj::CUnicodeString GetOption(const BObj::CUnicodeString& name) const = 0;
};

class ITaskOptionsHost : public virtual BObj::IObject {
public:
    // The options of the current task; null when there are none.
    virtual BObj::CPtr<ITaskOptions> GetTaskOptions() const = 0;
};

// A task option whose value cannot be read as its type: (option name, value).
extern const BObj::CError ERR_PF_FRAMEWORK_TASKOPTION_PARSE_ERROR;

// The string value of the option: from the host's task options when a host
// is registered (a registered object that is not a host is an internal
// error), else the setup option of the section (empty: "Pf\TaskOptions")
// with an empty default.
BObj::CUnicodeString ReadTaskOptionString(const BObj::CUnicodeString& section, const BObj::CUnicodeString& name);

// The value read as a float; an empty value gives the default, one that is
// not wholly a number raises ERR_PF_FRAMEWORK_TASKOPTION_PARSE_ERROR.
float ParseFloatTaskOption(const BObj::CUnicodeString& name, const BObj::CUnicodeString& value, float defaultValue);

} // namespace Pf

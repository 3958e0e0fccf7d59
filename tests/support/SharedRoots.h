// Sets the shared-files roots (IA_SHARED_FILES_PATH) for the life of the
// object and puts back what was there before.
#pragma once
#include "brioobj/SharedFiles.h"
#include <cstdlib>
#include <string>

namespace TestSupport {

class CSharedRoots {
public:
    explicit CSharedRoots(const std::string& roots)
    {
        const char* old = std::getenv(BObj::SharedFilesPathVariable);
        hadOld = old != nullptr;
        if(hadOld) {
            oldValue = old;
        }
        setenv(BObj::SharedFilesPathVariable, roots.c_str(), 1);
    }
    ~CSharedRoots()
    {
        if(hadOld) {
            setenv(BObj::SharedFilesPathVariable, oldValue.c_str(), 1);
        } else {
            unsetenv(BObj::SharedFilesPathVariable);
        }
    }
    CSharedRoots(const CSharedRoots&) = delete;
    CSharedRoots& operator=(const CSharedRoots&) = delete;

private:
    bool hadOld = false;
    std::string oldValue;
};

} // namespace TestSupport

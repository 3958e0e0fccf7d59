#include <vexml/Errors.h>

namespace VexML {

const BObj::CError ERR_INVALID_STRING_VALUE("ERR_INVALID_STRING_VALUE");

namespace {

struct CMessageTexts {
    CMessageTexts() noexcept
    {
        try {
            BObj::RegisterMessageText("ERR_INVALID_STRING_VALUE", u"The value \"%1\" is not valid for this setting.");
        } catch(const std::exception& e) {
            BObj::TraceDestructorException("CMessageTexts", e);
        }
    }
};

const CMessageTexts messageTexts;

} // namespace

} // namespace VexML

#include "brioobj/Errors.h"
#include "brioobj/Module.h"
#include "brioobj/Trace.h"
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace BObj {

const CError ERR_BAD_ARCHIVE("ERR_BAD_ARCHIVE");

namespace {

struct CMessageTable {
    std::mutex lock;
    std::map<std::string, std::u16string> texts;
};

CMessageTable& Messages()
{
    static CMessageTable* table = [] {
        auto* t = new CMessageTable;
        t->texts["ERR_BAD_ARCHIVE"] = u"The archive '%1' holds bad data.";
        return t;
    }();
    return *table;
}

} // namespace

bool CError::operator==(const CError& other) const
{
    return std::strcmp(id, other.id) == 0;
}

void RegisterMessageText(const char* identifier, const char16_t* text)
{
    BObjAssert(identifier != nullptr && text != nullptr);
    CMessageTable& table = Messages();
    std::lock_guard<std::mutex> guard(table.lock);
    table.texts[identifier] = text;
}

CMessageTextsRegistration::CMessageTextsRegistration(
    std::initializer_list<std::pair<const char*, const char16_t*>> texts) noexcept
{
    try {
        for(const auto& [identifier, text] : texts) {
            RegisterMessageText(identifier, text);
        }
    } catch(const std::exception& e) {
        RecordStaticPartError(e);
    }
}

CUnicodeString GetMessageText(const char* identifier)
{
    CMessageTable& table = Messages();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto found = table.texts.find(identifier);
    if(found == table.texts.end()) {
        return CString(identifier).CreateUnicodeString();
    }
    return CUnicodeString(found->second);
}

CUnicodeString SubstParam(const CUnicodeString& text, int index, const CUnicodeString& param)
{
    BObjAssert(index >= 1 && index <= 9);
    const char16_t marker[3] = {u'%', static_cast<char16_t>(u'0' + index), 0};
    CUnicodeString result = text;
    result.Replace(CUnicodeString(marker), param);
    return result;
}

CUnicodeString CMessage::UnicodeStr() const
{
    return GetMessageText(id);
}

const char* CException::what() const noexcept
{
    try {
        whatText = MessageText().CreateString().Str();
    } catch(...) {
        whatText = "exception";
    }
    return whatText.c_str();
}

CUnicodeString CInternalError::MessageText() const
{
    return Sprintf(u"Internal program error: %hs, line %d.", source.c_str(), lineNumber);
}

CCheckError::CCheckError(const CError& error, CUnicodeString p1, CUnicodeString p2, CUnicodeString p3) :
    err(error), params{std::move(p1), std::move(p2), std::move(p3)}
{
}

const CUnicodeString& CCheckError::Param(int index) const
{
    BObjAssert(index >= 1 && index <= 3);
    return params[index - 1];
}

CUnicodeString CCheckError::MessageText() const
{
    // One pass over the message text: a parameter that itself holds "%2"
    // (a file name, say) is shown as it is, not substituted again.
    const std::u16string text = GetMessageText(err.Identifier()).Str();
    std::u16string result;
    for(std::size_t i = 0; i < text.size(); ++i) {
        if(text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'3') {
            result += params[text[i + 1] - u'1'].Str();
            ++i;
        } else {
            result += text[i];
        }
    }
    return CUnicodeString(std::move(result));
}

CUnicodeString CSystemError::MessageText() const
{
    return Sprintf(u"System error %d: %hs", code, std::strerror(code));
}

CUnicodeString CMemoryException::MessageText() const
{
    return u"Not enough memory.";
}

CUnicodeString CFileException::MessageText() const
{
    static const char16_t* const kinds[] = {u"File error", u"File error", u"File not found", u"Access denied",
        u"Bad seek", u"Unexpected end of file", u"Disk full"};
    const char16_t* kind = (type >= 0 && type <= FE_DiskFull) ? kinds[type] : kinds[0];
    return Sprintf(u"%ls: '%ls'.", kind, name.Ptr());
}

std::string SourceNameOf(const char* path)
{
    std::string name = path ? path : "";
    const std::size_t slash = name.find_last_of("/\\");
    if(slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    static const char* const extensions[] = {".cpp", ".cc", ".cxx", ".c", ".hpp", ".h", ".inl"};
    for(const char* ext : extensions) {
        const std::size_t n = std::strlen(ext);
        if(name.size() > n && name.compare(name.size() - n, n, ext) == 0) {
            name.resize(name.size() - n);
            break;
        }
    }
    return name;
}

void GenerateInternalError(int, const char16_t*, const char16_t*, const char* sourceFile, int line, int)
{
    throw CInternalError(SourceNameOf(sourceFile), line);
}

void GenerateInternalError(const char* sourceFile, int line)
{
    throw CInternalError(SourceNameOf(sourceFile), line);
}

void GenerateInternalErrorHere(std::source_location where)
{
    throw CInternalError(SourceNameOf(where.file_name()), static_cast<int>(where.line()));
}

void GenerateCheck(const CError& error, const CUnicodeString& p1, const CUnicodeString& p2, const CUnicodeString& p3)
{
    throw CCheckError(error, p1, p2, p3);
}

void GenerateCheckLastError(int errorCode)
{
    if(errorCode == ENOMEM) {
        throw CMemoryException();
    }
    throw CSystemError(errorCode);
}

void ThrowMemoryException()
{
    throw CMemoryException();
}

void ThrowFileException(int type, const CUnicodeString& fileName)
{
    throw CFileException(type, fileName);
}

void TraceDestructorException(const char* className, const std::exception& e) noexcept
{
    try {
        Trace("WARNING: exception in ~%s: %s", className, e.what());
    } catch(...) {
    }
}

} // namespace BObj

// The exception hierarchy and the error-raising functions.
//
// Every failure is a C++ exception derived from BObj::CException (itself a
// std::exception), thrown by value and caught by reference:
//   CInternalError   - a broken precondition; carries the source name
//                      (file name without folder and extension) and line
//   CCheckError      - a user-facing static error (CError) with up to three
//                      text parameters, e.g. ERR_BAD_ARCHIVE with the archive name
//   CSystemError     - a failed system call with its error code
//   CMemoryException - memory exhausted
//   CFileException   - a file operation failed (type and file name)
#pragma once
#include "brioobj/UnicodeString.h"
#include <exception>
#include <initializer_list>
#include <source_location>
#include <string>
#include <utility>

namespace BObj {

// A static error identified by its name ("ERR_..."); the text comes from the
// message table when the error is reported.
class BOBJ_EXPORT CError {
public:
    explicit CError(const char* identifier) : id(identifier) {}
    const char* Identifier() const { return id; }
    bool operator==(const CError& other) const;
private:
    const char* id;
};

// A static message identified by its name ("MSG_...").
class BOBJ_EXPORT CMessage {
public:
    explicit CMessage(const char* identifier) : id(identifier) {}
    const char* Identifier() const { return id; }
    // The message text from the table (the identifier itself when no text is known).
    CUnicodeString UnicodeStr() const;
private:
    const char* id;
};

// Registers the text of an identifier; "%1", "%2", "%3" stand for parameters.
// A later registration of the same identifier replaces the text.
BOBJ_EXPORT void RegisterMessageText(const char* identifier, const char16_t* text);
BOBJ_EXPORT CUnicodeString GetMessageText(const char* identifier);

// A unit's static registration of its identifiers' texts (identifier, text).
// A failure is recorded for the static part (Module.h) instead of escaping
// the static initialiser.
struct BOBJ_EXPORT CMessageTextsRegistration {
    CMessageTextsRegistration(std::initializer_list<std::pair<const char*, const char16_t*>> texts) noexcept;
};
// Defines a static error or message identifier, named as its variable, and
// registers its text with it, at namespace scope in one line each:
//   BOBJ_ERROR(ERR_X_DAMAGED, u"The file '%1' is damaged");
#define BOBJ_ERROR(identifier, text) BOBJ_IDENTIFIER_WITH_TEXT(::BObj::CError, identifier, text)
#define BOBJ_MESSAGE(identifier, text) BOBJ_IDENTIFIER_WITH_TEXT(::BObj::CMessage, identifier, text)
#define BOBJ_IDENTIFIER_WITH_TEXT(type, identifier, text)                                                       \
    const type identifier(#identifier);                                                                     \
    [[maybe_unused]] static const ::BObj::CMessageTextsRegistration identifier##TextRegistration{{#identifier, text}}
// Replaces "%<index>" (index 1..9) in the text by the parameter.
BOBJ_EXPORT CUnicodeString SubstParam(const CUnicodeString& text, int index, const CUnicodeString& param);

class BOBJ_EXPORT CException : public std::exception {
public:
    // The full human-readable text of the failure.
    virtual CUnicodeString MessageText() const = 0;
    const char* what() const noexcept override;
private:
    mutable std::string whatText;
};

class BOBJ_EXPORT CInternalError : public CException {
public:
    CInternalError(std::string sourceName, int line) : source(std::move(sourceName)), lineNumber(line) {}
    const std::string& Source() const { return source; }
    int Line() const { return lineNumber; }
    CUnicodeString MessageText() const override;
private:
    std::string source;
    int lineNumber;
};

class BOBJ_EXPORT CCheckError : public CException {
public:
    CCheckError(const CError& error, CUnicodeString p1, CUnicodeString p2, CUnicodeString p3);
    const CError& Error() const { return err; }
    // Parameter 1, 2 or 3.
    const CUnicodeString& Param(int index) const;
    CUnicodeString MessageText() const override;
private:
    CError err;
    CUnicodeString params[3];
};

class BOBJ_EXPORT CSystemError : public CException {
public:
    explicit CSystemError(int errorCode) : code(errorCode) {}
    int Code() const { return code; }
    CUnicodeString MessageText() const override;
private:
    int code;
};

class BOBJ_EXPORT CMemoryException : public CException {
public:
    CUnicodeString MessageText() const override;
};

class BOBJ_EXPORT CFileException : public CException {
public:
    CFileException(int fileErrorType, CUnicodeString fileName) : type(fileErrorType), name(std::move(fileName)) {}
    int Type() const { return type; }
    const CUnicodeString& FileName() const { return name; }
    CUnicodeString MessageText() const override;
private:
    int type;
    CUnicodeString name;
};

// File error types of CFileException.
enum TFileErrorType {
    FE_Generic = 1,
    FE_NotFound = 2,
    FE_AccessDenied = 3,
    FE_BadSeek = 4,
    FE_EndOfFile = 5,
    FE_DiskFull = 6,
};

// The source name of a path: no folder (either separator), no extension.
BOBJ_EXPORT std::string SourceNameOf(const char* path);

// Raises CInternalError. `sourceFile` may be a full path (e.g. __FILE__) or a
// bare source name; folders and the extension are dropped.
[[noreturn]] BOBJ_EXPORT void GenerateInternalError(int type, const char16_t* text1, const char16_t* text2,
    const char* sourceFile, int line, int reserved);
[[noreturn]] BOBJ_EXPORT void GenerateInternalError(const char* sourceFile, int line);
// Raises CInternalError naming the caller's source file and line.
[[noreturn]] BOBJ_EXPORT void GenerateInternalErrorHere(std::source_location where = std::source_location::current());

[[noreturn]] BOBJ_EXPORT void GenerateCheck(const CError& error, const CUnicodeString& p1 = {},
    const CUnicodeString& p2 = {}, const CUnicodeString& p3 = {});
// Raises CSystemError; ENOMEM raises CMemoryException instead.
[[noreturn]] BOBJ_EXPORT void GenerateCheckLastError(int errorCode);
[[noreturn]] BOBJ_EXPORT void ThrowMemoryException();
[[noreturn]] BOBJ_EXPORT void ThrowFileException(int type, const CUnicodeString& fileName);

// Writes the warning of a destructor that caught an exception:
// "WARNING: exception in ~<className>: <text>". Never throws.
BOBJ_EXPORT void TraceDestructorException(const char* className, const std::exception& e) noexcept;

// Bad stored data: parameter 1 is the archive's name.
BOBJ_EXPORT extern const CError ERR_BAD_ARCHIVE;

} // namespace BObj

// A broken precondition: raises an internal error naming this file and line.
#define BObjAssert(condition) \
    do { if(!(condition)) ::BObj::GenerateInternalError(__FILE__, __LINE__); } while(false)

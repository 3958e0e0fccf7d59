// Path operations and file-system queries.
//
// Paths are CUnicodeString. Both '\' and '/' are separators everywhere; the
// paths this layer builds use '/', and every path handed to the operating
// system has its '\' turned into '/' and is converted to UTF-8 (so a name
// cannot hold a literal backslash). A path holding a NUL unit names nothing:
// the queries answer false and the operations raise a file exception.
//
// File names compare as on a case-insensitive file system: letter case is
// ignored (Unicode simple upper-case mapping of each UTF-16 unit), '\' equals
// '/', and trailing separators do not count. HashPath hashes by the same rule.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include <string>

namespace BObj::FileSystem {

constexpr char16_t Separator = u'/';
inline bool IsSeparator(char16_t ch) { return ch == u'/' || ch == u'\\'; }

// File-name comparison: <0, 0 (the same file name) or >0.
BOBJ_EXPORT int CmpNames(const CUnicodeString& a, const CUnicodeString& b);
// The hash of a file name, consistent with CmpNames: trailing separators are
// dropped, then h = h * 33 + (upper case of each unit, '/' taken as '\'),
// wrapping in 32 bits. An empty name or one of separators only hashes to 0.
BOBJ_EXPORT DWORD HashPath(const CUnicodeString& name);

// Path parts. "/data/models/net.cnnmodel" has the drive path (folder with
// its trailing separator) "/data/models/", the name-and-extension
// "net.cnnmodel", the name "net" and the extension "cnnmodel" (no dot). A name
// whose only dot is its first character (".profile") has no extension.
BOBJ_EXPORT CUnicodeString GetDrivePath(const CUnicodeString& path);
BOBJ_EXPORT CUnicodeString GetNameExt(const CUnicodeString& path);
BOBJ_EXPORT CUnicodeString GetName(const CUnicodeString& path);
BOBJ_EXPORT CUnicodeString GetExt(const CUnicodeString& path);

// True for a path starting with a separator.
BOBJ_EXPORT bool IsAbsolutePath(const CUnicodeString& path);

// `path` taken relative to `folder`: the folder, a separator unless it ends
// with one, and the path. An absolute `path`, or an empty folder, gives `path`
// unchanged; an empty `path` gives the folder.
BOBJ_EXPORT CUnicodeString MergePath(const CUnicodeString& folder, const CUnicodeString& path);
// MergePath of the folder and "name.ext"; `ext` may be given with or without
// its dot, and an empty `ext` adds none.
BOBJ_EXPORT CUnicodeString Merge(const CUnicodeString& folder, const CUnicodeString& name,
    const CUnicodeString& ext = {});
// MergePath followed by CanonicalizePath.
BOBJ_EXPORT CUnicodeString CombinePath(const CUnicodeString& folder, const CUnicodeString& path);

// The lexical canonical form: separators become '/', repeated separators
// and "." components go, ".." removes the component before it (at the root it
// is dropped; leading ".." of a relative path stay), and a trailing separator
// goes unless the result is the root. A relative path that reduces to nothing
// gives "."; an empty path stays empty. Symbolic links are not consulted.
BOBJ_EXPORT CUnicodeString CanonicalizePath(const CUnicodeString& path);

// Access mask bits of AccessFile; other bits are ignored, so any mask without
// them asks for existence only.
constexpr DWORD AM_Write = 0x2;
constexpr DWORD AM_Read = 0x4;
// True when `path` names an existing file that is not a folder (links are
// followed) and the process has the access the mask asks for.
BOBJ_EXPORT bool AccessFile(const CUnicodeString& path, DWORD accessMask = 0);
// True when `path` names an existing folder.
BOBJ_EXPORT bool AccessDir(const CUnicodeString& path);

// Deletes a file (not a folder). Raises CFileException: FE_NotFound when
// nothing is there, FE_AccessDenied when it may not be deleted, FE_Generic
// otherwise (a folder among them).
BOBJ_EXPORT void Remove(const CUnicodeString& path);

// The paths (MergePath of the folder and each name) of the files, not
// folders, in `folder` whose names match `mask` as file names: '*' stands for
// any run of units, '?' for one unit, case is ignored. Sorted by name; a
// folder that does not exist gives an empty list.
BOBJ_EXPORT CArray<CUnicodeString> GetFilesInDirEx(const CUnicodeString& folder, const CUnicodeString& mask);

// The path of the existing file or folder that `path` names on a
// case-insensitive file system: component by component, the exact name when
// it exists, otherwise the entry of that folder whose name equals it as a
// file name (the least in byte order when several do). Separators of the
// result are '/'. Empty when no such file or folder exists.
BOBJ_EXPORT CUnicodeString FindPathIgnoringCase(const CUnicodeString& path);

// The file path of the loaded module that `module` denotes: a dlopen handle,
// or any address inside the module's code or data (null: the main program).
// The path is absolute, as the loader found the module (links not resolved).
// An address that lies in no loaded module is an internal error.
BOBJ_EXPORT CUnicodeString GetModuleFileNameW(HINSTANCE module);

// A path in the operating system's form: UTF-8 with '/' separators. A NUL
// unit raises CFileException (FE_Generic, path).
BOBJ_EXPORT std::string ToSystemPath(const CUnicodeString& path);
// A path received from the operating system (UTF-8).
BOBJ_EXPORT CUnicodeString FromSystemPath(const std::string& path);

} // namespace BObj::FileSystem

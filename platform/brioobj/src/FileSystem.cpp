/*
 * Handles paths as UTF-16 text and takes them to the system as UTF-8 with forward slashes. One
 * group of functions works on the text alone: it splits, joins, normalizes, compares and hashes
 * names. The other asks the system about files, folders and loaded modules. Comparison, hashing,
 * mask matching and the case-insensitive search share one folding of characters, so they agree on
 * which names are equal. Paths that cannot be expressed for the system, being empty or holding a
 * NUL, are sorted out in a single conversion helper.
 */
#include "brioobj/FileSystem.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwctype>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace BObj::FileSystem {

namespace {

// The upper case of one UTF-16 unit by the Unicode simple mapping. The
// mapping comes from a locale of our own, so that a host changing the global
// locale never changes how names compare or hash.
char16_t UpperUnit(char16_t ch)
{
    if(ch < 0x80) {
        return (ch >= u'a' && ch <= u'z') ? static_cast<char16_t>(ch - 32) : ch;
    }
    // Made once, on the first character beyond ASCII, and kept for the life of the process. Two
    // spellings of the locale name are tried because systems differ in which they know.
    static const locale_t unicode = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l != static_cast<locale_t>(nullptr) ? l : newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    }();
    // Without the locale only ASCII letters are folded. Half of a surrogate pair is no character
    // by itself and has no upper case, so it is returned as it is.
    if(unicode == static_cast<locale_t>(nullptr) || (ch >= 0xD800 && ch <= 0xDFFF)) {
        return ch;
    }
    return static_cast<char16_t>(towupper_l(static_cast<wint_t>(ch), unicode) & 0xFFFF);
}

// The unit as file names compare it.
char16_t NameKey(char16_t ch)
{
    // Both slashes get one key, so "a/b" and "A\B" compare as equal.
    return ch == u'/' ? u'\\' : UpperUnit(ch);
}

// The length of the name without its trailing separators.
std::size_t TrimmedLength(const std::u16string& name)
{
    std::size_t n = name.size();
    while(n > 0 && IsSeparator(name[n - 1])) {
        --n;
    }
    return n;
}

// The -1 for "no separator" is relied on: callers add 1 to get the start of the file name. For
// "a/b.txt" the result is 1, so the folder part is the first 2 units and the name starts at 2;
// without a separator the name starts at 0.
int LastSeparator(const CUnicodeString& path)
{
    for(int i = path.Length() - 1; i >= 0; --i) {
        if(IsSeparator(path[i])) {
            return i;
        }
    }
    return -1;
}

// The system form of a path, false when the path names nothing (empty, or
// holding a NUL unit).
bool TrySystemPath(const CUnicodeString& path, std::string& result)
{
    if(path.IsEmpty() || path.Str().find(u'\0') != std::u16string::npos) {
        return false;
    }
    std::u16string text = path.Str();
    std::replace(text.begin(), text.end(), u'\\', u'/');
    result = Utf16ToUtf8(text);
    return true;
}

// Both arguments must already be folded, since units are compared as they are. A '?' takes exactly
// one UTF-16 unit, so a character outside the basic plane needs two.
bool MatchFolded(const std::u16string& name, const std::u16string& mask)
{
    // Greedy matching that backtracks to the last '*'.
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t starMask = std::u16string::npos;
    std::size_t starName = 0;
    while(n < name.size()) {
        // Tested before plain equality, so a '*' in the mask acts as a wildcard even when the name
        // has a '*' at that place.
        if(m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if(m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if(starMask != std::u16string::npos) {
            // The last star swallows one more unit and matching restarts behind it. For "AAB" and
            // "*AB" the first A matches, the second A fails against B, so the star takes the first
            // A; the rest, "AB", then matches.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left at the end of the mask match nothing, so "AB" fits "AB**".
    while(m < mask.size() && mask[m] == u'*') {
        ++m;
    }
    return m == mask.size();
}

std::u16string Folded(const CUnicodeString& text)
{
    std::u16string result = text.Str();
    for(char16_t& ch : result) {
        ch = NameKey(ch);
    }
    return result;
}

bool IsFolder(const std::string& systemPath)
{
    // stat follows symbolic links, so a link to a folder counts as a folder.
    struct stat info;
    return ::stat(systemPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry names of a folder (not "." and ".."), sorted by their bytes;
// false when the folder cannot be read.
bool ReadFolder(const std::string& systemFolder, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(systemFolder.c_str());
    if(dir == nullptr) {
        return false;
    }
    names.clear();
    while(const dirent* entry = ::readdir(dir)) {
        // Copied because the next readdir call may overwrite the entry.
        const std::string name = entry->d_name;
        if(name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    // The system lists entries in no defined order. The sort makes results repeatable and settles
    // which entry wins when several names differ only in case.
    std::sort(names.begin(), names.end());
    return true;
}

CUnicodeString CurrentFolder()
{
    std::string buffer(PATH_MAX, '\0');
    if(::getcwd(buffer.data(), buffer.size()) == nullptr) {
        GenerateCheckLastError(errno);
    }
    // getcwd ends the path with a NUL somewhere inside the oversized buffer; the padding after it
    // is cut off here.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return FromSystemPath(buffer);
}

CUnicodeString MainProgramPath()
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if(n < 0) {
        GenerateCheckLastError(errno);
    }
    // readlink writes no terminating NUL, so its return value is the only source of the length.
    buffer.resize(static_cast<std::size_t>(n));
    return FromSystemPath(buffer);
}

// The file path of a loaded module from its loader record.
CUnicodeString ModulePath(const char* loaderName)
{
    if(loaderName == nullptr || *loaderName == '\0') {
        return MainProgramPath(); // the main program's record has no name
    }
    const CUnicodeString name = FromSystemPath(loaderName);
    // A relative loader name is resolved against the folder that is current at the time of this
    // call.
    return IsAbsolutePath(name) ? name : CombinePath(CurrentFolder(), name);
}

// The found flag is needed beside the name because the main program's record is found with an
// empty name. The handle is only compared as an address and never read through.
struct CHandleSearch {
    const void* handle;
    bool found;
    std::string loaderName;
};

// A dlopen handle is the module's loader record. The records are walked while
// dl_iterate_phdr holds the loader's lock, so no concurrent load or unload
// changes the list under the walk.
int FindHandleWithLoaderLocked(dl_phdr_info*, std::size_t, void* data)
{
    CHandleSearch& search = *static_cast<CHandleSearch*>(data);
    for(const link_map* map = _r_debug.r_map; map != nullptr; map = map->l_next) {
        if(static_cast<const void*>(map) == search.handle) {
            search.found = true;
            // Copied while the lock is held, as the record may vanish with its module once the
            // lock is gone.
            search.loaderName = map->l_name != nullptr ? map->l_name : "";
            break;
        }
    }
    return 1; // the walk needs the lock only once
}

} // namespace

// Orders names without regard to case, slash direction or trailing separators: "Dir/" and "dir"
// give 0. When one name is the beginning of the other, the shorter comes first.
int CmpNames(const CUnicodeString& a, const CUnicodeString& b)
{
    const std::size_t lengthA = TrimmedLength(a.Str());
    const std::size_t lengthB = TrimmedLength(b.Str());
    const std::size_t n = std::min(lengthA, lengthB);
    for(std::size_t i = 0; i < n; ++i) {
        const char16_t keyA = NameKey(a.Str()[i]);
        const char16_t keyB = NameKey(b.Str()[i]);
        if(keyA != keyB) {
            return keyA < keyB ? -1 : 1;
        }
    }
    return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
}

// Has to trim and fold just as CmpNames does, or equal names would land in different hash buckets.
// For "ab" the units count as 65 and 66, giving 65 * 33 + 66 = 2211, the same as for "AB/". Large
// values simply wrap around.
DWORD HashPath(const CUnicodeString& name)
{
    const std::size_t length = TrimmedLength(name.Str());
    DWORD hash = 0;
    for(std::size_t i = 0; i < length; ++i) {
        hash = hash * 33u + NameKey(name.Str()[i]);
    }
    return hash;
}

CUnicodeString GetDrivePath(const CUnicodeString& path)
{
    return path.Left(LastSeparator(path) + 1);
}

CUnicodeString GetNameExt(const CUnicodeString& path)
{
    return path.Mid(LastSeparator(path) + 1);
}

CUnicodeString GetName(const CUnicodeString& path)
{
    const CUnicodeString nameExt = GetNameExt(path);
    const int dot = nameExt.ReverseFind(u'.');
    // A dot in first place does not start an extension: ".profile" is all name. Only the last dot
    // splits, so "a.tar.gz" gives "a.tar" here and "gz" in GetExt.
    return dot > 0 ? nameExt.Left(dot) : nameExt;
}

CUnicodeString GetExt(const CUnicodeString& path)
{
    const CUnicodeString nameExt = GetNameExt(path);
    const int dot = nameExt.ReverseFind(u'.');
    return dot > 0 ? nameExt.Mid(dot + 1) : CUnicodeString();
}

bool IsAbsolutePath(const CUnicodeString& path)
{
    return !path.IsEmpty() && IsSeparator(path[0]);
}

// An absolute path replaces the folder instead of being appended to it, and an empty argument
// yields the other one unchanged. No "." or ".." is resolved here; CombinePath adds that step.
CUnicodeString MergePath(const CUnicodeString& folder, const CUnicodeString& path)
{
    if(folder.IsEmpty() || IsAbsolutePath(path)) {
        return path;
    }
    if(path.IsEmpty()) {
        return folder;
    }
    CUnicodeString result = folder;
    if(!IsSeparator(folder[folder.Length() - 1])) {
        result += Separator;
    }
    result += path;
    return result;
}

CUnicodeString Merge(const CUnicodeString& folder, const CUnicodeString& name, const CUnicodeString& ext)
{
    CUnicodeString fileName = name;
    if(!ext.IsEmpty()) {
        // The extension may come with or without its dot: "txt" and ".txt" both turn "report" into
        // "report.txt".
        if(ext[0] != u'.') {
            fileName += u'.';
        }
        fileName += ext;
    }
    return MergePath(folder, fileName);
}

CUnicodeString CombinePath(const CUnicodeString& folder, const CUnicodeString& path)
{
    return CanonicalizePath(MergePath(folder, path));
}

// Works on the text alone and never looks at the disk, so ".." removes the part before it even
// where that part is a symbolic link. Repeated and trailing separators disappear. An empty path
// stays empty, while one that cancels out, like "a/..", becomes ".".
CUnicodeString CanonicalizePath(const CUnicodeString& path)
{
    if(path.IsEmpty()) {
        return path;
    }
    const bool absolute = IsAbsolutePath(path);
    // The parts are views into the argument's text, not copies; they are used up before the
    // function returns.
    std::vector<std::u16string_view> parts;
    const std::u16string_view text = path.View();
    std::size_t begin = 0;
    while(begin <= text.size()) {
        std::size_t end = begin;
        while(end < text.size() && !IsSeparator(text[end])) {
            ++end;
        }
        const std::u16string_view part = text.substr(begin, end - begin);
        if(part == u"..") {
            // For "a/b/../c" the ".." drops b and leaves a and c. With nothing to drop, a relative
            // path keeps it, as in "../a", but an absolute one loses it, since the root has no
            // parent: "/../a" becomes "/a".
            if(!parts.empty() && parts.back() != u"..") {
                parts.pop_back();
            } else if(!absolute) {
                parts.push_back(part);
            }
        } else if(!part.empty() && part != u".") {
            parts.push_back(part);
        }
        // Steps over the separator. After the last part this passes the end of the text and stops
        // the loop.
        begin = end + 1;
    }
    std::u16string result = absolute ? u"/" : u"";
    for(std::size_t i = 0; i < parts.size(); ++i) {
        if(i > 0) {
            result += Separator;
        }
        result += parts[i];
    }
    if(result.empty()) {
        return CUnicodeString(u".");
    }
    return CUnicodeString(std::move(result));
}

// With neither access bit in the mask this only tells whether the path exists and is not a folder.
// Folders give false whatever the mask.
bool AccessFile(const CUnicodeString& path, DWORD accessMask)
{
    std::string systemPath;
    struct stat info;
    if(!TrySystemPath(path, systemPath) || ::stat(systemPath.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return false;
    }
    int mode = 0;
    if((accessMask & AM_Read) != 0) {
        mode |= R_OK;
    }
    if((accessMask & AM_Write) != 0) {
        mode |= W_OK;
    }
    return mode == 0 || ::access(systemPath.c_str(), mode) == 0;
}

bool AccessDir(const CUnicodeString& path)
{
    std::string systemPath;
    return TrySystemPath(path, systemPath) && IsFolder(systemPath);
}

void Remove(const CUnicodeString& path)
{
    std::string systemPath;
    if(!TrySystemPath(path, systemPath)) {
        ThrowFileException(path.IsEmpty() ? FE_NotFound : FE_Generic, path);
    }
    if(::unlink(systemPath.c_str()) != 0) {
        // Each case leaves by a throw, which is why there are no breaks.
        switch(errno) {
            case ENOENT:
            case ENOTDIR:
                ThrowFileException(FE_NotFound, path);
            case EACCES:
            case EPERM:
            case EROFS:
                ThrowFileException(FE_AccessDenied, path);
            default:
                ThrowFileException(FE_Generic, path);
        }
    }
}

CArray<CUnicodeString> GetFilesInDirEx(const CUnicodeString& folder, const CUnicodeString& mask)
{
    CArray<CUnicodeString> paths;
    // An empty folder means the current one. It is read as "." but the results are bare names,
    // because MergePath adds nothing for an empty folder.
    std::string systemFolder = ".";
    if(!folder.IsEmpty() && !TrySystemPath(folder, systemFolder)) {
        return paths;
    }
    std::vector<std::string> names;
    if(!ReadFolder(systemFolder, names)) {
        return paths;
    }
    // An empty mask selects every file. The mask is folded once here, and each entry name inside
    // the loop.
    const std::u16string foldedMask = mask.IsEmpty() ? std::u16string(u"*") : Folded(mask);
    for(const std::string& name : names) {
        const CUnicodeString unicodeName = FromSystemPath(name);
        // The mask is tried first because the folder test costs a system call for each name.
        if(MatchFolded(Folded(unicodeName), foldedMask) && !IsFolder(systemFolder + "/" + name)) {
            paths.Add(MergePath(folder, unicodeName));
        }
    }
    return paths;
}

// Walks the path one component at a time and returns it in the spelling found on disk, or empty
// when a component has no match. A choice made for one component is final: a dead end further down
// does not lead back to another folder whose name differs only in case.
CUnicodeString FindPathIgnoringCase(const CUnicodeString& path)
{
    std::string unused;
    if(!TrySystemPath(path, unused)) {
        return {};
    }
    CUnicodeString current = IsAbsolutePath(path) ? CUnicodeString(u"/") : CUnicodeString();
    const std::u16string_view text = path.View();
    std::size_t begin = 0;
    while(begin < text.size()) {
        std::size_t end = begin;
        while(end < text.size() && !IsSeparator(text[end])) {
            ++end;
        }
        const CUnicodeString part(text.substr(begin, end - begin));
        begin = end + 1;
        if(part.IsEmpty()) {
            continue;
        }
        const CUnicodeString exact = current.IsEmpty() ? part : MergePath(current, part);
        struct stat info;
        // An exact spelling wins over any other and saves reading the folder. lstat also accepts a
        // link whose target is gone; the stat at the end rejects it if it is the final result.
        if(::lstat(ToSystemPath(exact).c_str(), &info) == 0) {
            current = exact;
            continue;
        }
        std::vector<std::string> names;
        if(!ReadFolder(current.IsEmpty() ? std::string(".") : ToSystemPath(current), names)) {
            return {};
        }
        // Takes the first match in byte order: with both "README" and "Readme" present, a search
        // for "readme" finds "README".
        const auto match = std::find_if(names.begin(), names.end(),
            [&part](const std::string& name) { return CmpNames(FromSystemPath(name), part) == 0; });
        if(match == names.end()) {
            return {};
        }
        const CUnicodeString found = FromSystemPath(*match);
        current = current.IsEmpty() ? found : MergePath(current, found);
    }
    struct stat info;
    if(current.IsEmpty() || ::stat(ToSystemPath(current).c_str(), &info) != 0) {
        return {};
    }
    return current;
}

CUnicodeString GetModuleFileNameW(HINSTANCE module)
{
    if(module == nullptr) {
        return MainProgramPath();
    }
    // The argument may be a dlopen handle or an address inside the module. A handle points to a
    // loader record and not into the module's image, so the records are searched first and the
    // address lookup is the fallback.
    CHandleSearch search{module, false, {}};
    ::dl_iterate_phdr(FindHandleWithLoaderLocked, &search);
    if(search.found) {
        return ModulePath(search.loaderName.c_str());
    }
    Dl_info info;
    link_map* map = nullptr;
    if(::dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) {
        GenerateInternalErrorHere();
    }
    return ModulePath(map->l_name);
}

// An empty path gives an empty string, and only one holding a NUL throws. Callers with an empty
// path thus get their error from the system call that follows.
std::string ToSystemPath(const CUnicodeString& path)
{
    std::string result;
    if(!TrySystemPath(path, result) && !path.IsEmpty()) {
        ThrowFileException(FE_Generic, path);
    }
    return result;
}

CUnicodeString FromSystemPath(const std::string& path)
{
    return CUnicodeString(Utf8ToUtf16(path));
}

} // namespace BObj::FileSystem

#include "brioobj/SharedFiles.h"
#include "brioobj/FileSystem.h"
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace BObj {

namespace {

// The root as an absolute path: a relative one is taken from the current
// folder now, so that the folders found stay valid for readers that accept
// absolute paths only. Without a current folder it stays as it is.
CUnicodeString AbsoluteRoot(const CUnicodeString& root)
{
    if(root.IsEmpty() || FileSystem::IsAbsolutePath(root)) {
        return root;
    }
    std::string current(PATH_MAX, '\0');
    if(::getcwd(current.data(), current.size()) == nullptr) {
        return root;
    }
    current.resize(std::char_traits<char>::length(current.c_str()));
    return FileSystem::MergePath(FileSystem::FromSystemPath(current), root);
}

CUnicodeString Candidate(const CUnicodeString& root, const CUnicodeString& name, const CUnicodeString& subfolder)
{
    return FileSystem::CanonicalizePath(
        FileSystem::MergePath(FileSystem::MergePath(AbsoluteRoot(root), name), subfolder));
}

// The roots of the environment variable, in its order.
std::vector<CUnicodeString> EnvironmentRoots()
{
    std::vector<CUnicodeString> roots;
    const char* value = std::getenv(SharedFilesPathVariable);
    if(value == nullptr) {
        return roots;
    }
    std::string_view rest = value;
    while(!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view item = rest.substr(0, colon);
        if(!item.empty()) {
            roots.push_back(FileSystem::FromSystemPath(std::string(item)));
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return roots;
}

} // namespace

void GetSharedFilesFolders(const CUnicodeString& moduleFolder, CArray<CUnicodeString>& folders,
    const CUnicodeString& name, const CUnicodeString& subfolder)
{
    std::vector<CUnicodeString> roots = EnvironmentRoots();
    roots.push_back(moduleFolder);
    folders.DeleteAll();
    for(const CUnicodeString& root : roots) {
        const CUnicodeString folder = Candidate(root, name, subfolder);
        const bool listed = std::any_of(folders.begin(), folders.end(),
            [&folder](const CUnicodeString& other) { return FileSystem::CmpNames(other, folder) == 0; });
        if(!listed && (FileSystem::AccessDir(folder) || FileSystem::AccessFile(folder, 0))) {
            folders.Add(folder);
        }
    }
}

CUnicodeString GetSharedFilesFolder(const CUnicodeString& moduleFolder, const CUnicodeString& name,
    const CUnicodeString& subfolder)
{
    CArray<CUnicodeString> folders;
    GetSharedFilesFolders(moduleFolder, folders, name, subfolder);
    return folders.IsEmpty() ? Candidate(moduleFolder, name, subfolder) : folders.First();
}

} // namespace BObj

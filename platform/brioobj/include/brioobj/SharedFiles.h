// Shared-files folders: where the data files that a module ships with (its
// models, for example) are installed.
//
// The candidates for a name, in priority order:
//   1. <root>/<name>[/<subfolder>] for each root of the environment variable
//      IA_SHARED_FILES_PATH, a ':'-separated list of folders, in its order
//      (empty items are skipped);
//   2. <moduleFolder>/<name>[/<subfolder>], beside the module itself.
// Every candidate is in canonical form (FileSystem::CanonicalizePath); a
// relative root is taken from the current folder, so candidates are absolute.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/UnicodeString.h"

namespace BObj {

// The environment variable that lists the shared-files roots.
constexpr const char* SharedFilesPathVariable = "IA_SHARED_FILES_PATH";

// Replaces the content of `folders` by the candidates that exist, in priority
// order, each listed once (compared as file names). A candidate is usually a
// folder; an existing file under the same path (a packed package such as a zip
// archive or a package index) is listed too, so its reader can open it.
BOBJ_EXPORT void GetSharedFilesFolders(const CUnicodeString& moduleFolder, CArray<CUnicodeString>& folders,
    const CUnicodeString& name, const CUnicodeString& subfolder = {});

// The shared-files folder of the name: the first existing candidate, or the
// candidate beside the module when none exists (that path is not checked).
BOBJ_EXPORT CUnicodeString GetSharedFilesFolder(const CUnicodeString& moduleFolder, const CUnicodeString& name,
    const CUnicodeString& subfolder = {});

} // namespace BObj

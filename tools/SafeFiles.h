// The host's file-system helpers for writes that other runs may race with
// and for folders that may hold odd entries: files replaced whole or not at
// all, files replaced together, exclusive locks on a file and folder
// listings that skip the entries that cannot be used.
#pragma once
#include "brioobj/BaseFile.h"
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace Host {

// A file that replaces its target whole or not at all. The bytes go to a new
// file of a unique name in the target's folder (so that two runs writing one
// target never share a file), which Finish flushes to the disk and Replace
// renames over the target, flushing the folder after it. Until then the
// target is untouched; the temporary file is removed when the object goes
// without having replaced its target. Every failure is one line naming the
// target, never the temporary file. Not for reading.
class CFileReplacement : public BObj::CBaseFile {
public:
    explicit CFileReplacement(std::filesystem::path target);
    ~CFileReplacement() override;

    const std::filesystem::path& Target() const { return target; }
    BObj::CUnicodeString GetFileName() const override;

    int Read(void* buffer, int count) override;
    void Write(const void* buffer, int count) override;
    BObj::INT64 Seek(BObj::INT64 offset, TSeekOrigin origin) override;
    BObj::INT64 GetPosition() const override;
    BObj::INT64 GetLength() const override;
    // Nothing is buffered here; the disk is reached by Finish.
    void Flush() override {}
    // Closing leaves the bytes for Finish.
    void Close() override {}

    // Flushes the bytes to the disk and closes the temporary file.
    void Finish();
    // Finish when not done yet, then the rename over the target.
    void Replace();

private:
    friend void ReplaceTogether(const std::vector<CFileReplacement*>& files);

    std::filesystem::path target;
    std::filesystem::path temporary;
    int handle = -1;
    bool replaced = false;

    [[noreturn]] void fail(const std::string& what, int error) const;
    void discard() noexcept;
};

// Replaces the targets of the replacements together: when one cannot be
// replaced, those replaced before it get their old files back (or are
// removed when they had none) and the failure is raised. A crash between
// the renames may still leave some replaced.
void ReplaceTogether(const std::vector<CFileReplacement*>& files);

// An exclusive lock on an existing file, held for the object's life. The lock
// is advisory (flock): it binds the runs that ask for it. When another
// holder has the file, the failure says `busy`.
class CFileLock {
public:
    CFileLock(const std::filesystem::path& path, const std::string& busy);
    ~CFileLock();
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

private:
    int handle = -1;
};

// The entries of a folder that a job can use, each sorted by path.
struct CFolderListing {
    std::vector<std::filesystem::path> Files;
    std::vector<std::filesystem::path> Folders;
};

// The regular files and the folders of the folder, links followed. An entry
// that is neither, whose kind cannot be told (a link loop, a link to nothing,
// a link into a folder that may not be searched) or a file that may not be
// read is left out with
// the line "skipped: NAME: reason" on `errors`, NAME being `shownAs` and the
// entry's name. A folder that cannot be listed gives false with the reason.
bool TryListFolder(const std::filesystem::path& folder, const std::string& shownAs, std::FILE* errors,
                   CFolderListing& listing, std::string& reason);
// The same for a folder that must be listed: when it cannot be, the failure
// names it.
CFolderListing ListFolder(const std::filesystem::path& folder, std::FILE* errors);

} // namespace Host

#include "SafeFiles.h"
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Host {

namespace fs = std::filesystem;

namespace {

// A temporary name keeps this much of the target's name, so that it stays
// within the file-name limit.
constexpr std::size_t KeptNameLength = 200;
// Attempts at a backup name that no other file holds.
constexpr int BackupNameAttempts = 16;
// Attempts at locking a file that other runs keep replacing.
constexpr int LockAttempts = 8;

std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

std::string ErrorText(int error)
{
    return std::generic_category().message(error);
}

fs::path FolderOf(const fs::path& path)
{
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// The mode of a new file as the process's file-creation mask makes it.
mode_t NewFileMode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// A new empty file of a unique name in the target's folder, open for writing.
int MakeUniqueFile(const fs::path& target, const char* kind, fs::path& made)
{
    std::string pattern =
        (FolderOf(target) / ("." + target.filename().string().substr(0, KeptNameLength) + "." + kind + ".XXXXXX"))
            .string();
    const int handle = ::mkostemp(pattern.data(), O_CLOEXEC);
    if(handle >= 0) {
        made = pattern;
    }
    return handle;
}

// Flushes the folder's entries (a rename in it) to the disk; a file system
// that cannot flush folders is taken as it is.
int SyncFolder(const fs::path& folder)
{
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if(handle < 0) {
        return errno;
    }
    const int result = ::fsync(handle) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS ? 0 : errno;
    ::close(handle);
    return result;
}

void SyncFolderOf(const fs::path& target)
{
    if(const int error = SyncFolder(FolderOf(target)); error != 0) {
        throw std::runtime_error("the file " + Quoted(target) + " was replaced, but its folder cannot be flushed to "
                                 "the disk: " + ErrorText(error));
    }
}

// The old file of a target kept under a second name while the targets are
// replaced together: a hard link where the file system allows one (the target
// stays in place meanwhile), else the file itself moved.
struct CBackup {
    fs::path Target;
    fs::path Saved;
};

bool KeepOldFile(const fs::path& target, fs::path& saved)
{
    struct stat status {};
    if(::lstat(target.c_str(), &status) != 0) {
        if(errno == ENOENT) {
            return false;
        }
        throw std::runtime_error("cannot replace the file " + Quoted(target) + ": " + ErrorText(errno));
    }
    if(S_ISDIR(status.st_mode)) {
        // A folder is never moved aside: the rename over it would fail anyway.
        throw std::runtime_error("cannot replace the file " + Quoted(target) + ": " + ErrorText(EISDIR));
    }
    for(int attempt = 0; attempt < BackupNameAttempts; ++attempt) {
        fs::path name;
        const int handle = MakeUniqueFile(target, "old", name);
        if(handle < 0) {
            throw std::runtime_error("cannot replace the file " + Quoted(target) + ": " + ErrorText(errno));
        }
        ::close(handle);
        // The name is free again for a moment: the link takes it, or another
        // process did and the next attempt draws a new one.
        ::unlink(name.c_str());
        if(::link(target.c_str(), name.c_str()) == 0) {
            saved = name;
            return true;
        }
        if(errno == EEXIST) {
            continue;
        }
        if(::rename(target.c_str(), name.c_str()) == 0) {
            saved = name;
            return true;
        }
        throw std::runtime_error("cannot replace the file " + Quoted(target) + ": " + ErrorText(errno));
    }
    throw std::runtime_error("cannot replace the file " + Quoted(target) + ": no free name beside it");
}

} // namespace

CFileReplacement::CFileReplacement(fs::path targetPath) : target(std::move(targetPath))
{
    if(target.filename().empty()) {
        throw std::runtime_error("cannot write the file " + Quoted(target) + ": it names a folder");
    }
    handle = MakeUniqueFile(target, "new", temporary);
    if(handle < 0) {
        fail("cannot write the file", errno);
    }
    // The new file takes the old one's permissions, or those of any new file.
    struct stat old {};
    const mode_t mode =
        ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : NewFileMode();
    if(::fchmod(handle, mode) != 0) {
        const int error = errno;
        discard();
        fail("cannot write the file", error);
    }
}

CFileReplacement::~CFileReplacement()
{
    discard();
}

BObj::CUnicodeString CFileReplacement::GetFileName() const
{
    return BObj::CUnicodeString(BObj::Utf8ToUtf16(target.string()));
}

int CFileReplacement::Read(void*, int)
{
    throw std::runtime_error("the file " + Quoted(target) + " is being written, not read");
}

void CFileReplacement::Write(const void* buffer, int count)
{
    if(handle < 0) {
        throw std::runtime_error("the file " + Quoted(target) + " is closed for writing");
    }
    const char* bytes = static_cast<const char*>(buffer);
    std::size_t left = count > 0 ? static_cast<std::size_t>(count) : 0;
    while(left > 0) {
        const ssize_t written = ::write(handle, bytes, left);
        if(written < 0) {
            if(errno == EINTR) {
                continue;
            }
            fail("cannot write the file", errno);
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

BObj::INT64 CFileReplacement::Seek(BObj::INT64 offset, TSeekOrigin origin)
{
    const int whence = origin == Begin ? SEEK_SET : origin == Current ? SEEK_CUR : SEEK_END;
    const off_t position = handle < 0 ? -1 : ::lseek(handle, static_cast<off_t>(offset), whence);
    if(position < 0) {
        fail("cannot write the file", handle < 0 ? EBADF : errno);
    }
    return position;
}

BObj::INT64 CFileReplacement::GetPosition() const
{
    const off_t position = handle < 0 ? -1 : ::lseek(handle, 0, SEEK_CUR);
    if(position < 0) {
        fail("cannot write the file", handle < 0 ? EBADF : errno);
    }
    return position;
}

BObj::INT64 CFileReplacement::GetLength() const
{
    struct stat status {};
    if(handle < 0 || ::fstat(handle, &status) != 0) {
        fail("cannot write the file", handle < 0 ? EBADF : errno);
    }
    return status.st_size;
}

void CFileReplacement::Finish()
{
    if(handle < 0) {
        if(temporary.empty()) {
            throw std::runtime_error("the file " + Quoted(target) + " was not written");
        }
        return;
    }
    const int error = ::fsync(handle) != 0 ? errno : 0;
    const int closeError = ::close(handle) != 0 ? errno : 0;
    handle = -1;
    if(error != 0 || closeError != 0) {
        fail("cannot write the file", error != 0 ? error : closeError);
    }
}

void CFileReplacement::Replace()
{
    Finish();
    if(replaced) {
        return;
    }
    if(::rename(temporary.c_str(), target.c_str()) != 0) {
        fail("cannot replace the file", errno);
    }
    replaced = true;
    SyncFolderOf(target);
}

void CFileReplacement::fail(const std::string& what, int error) const
{
    throw std::runtime_error(what + " " + Quoted(target) + ": " + ErrorText(error));
}

void CFileReplacement::discard() noexcept
{
    if(handle >= 0) {
        ::close(handle);
        handle = -1;
    }
    if(!replaced && !temporary.empty()) {
        ::unlink(temporary.c_str());
    }
}

void ReplaceTogether(const std::vector<CFileReplacement*>& files)
{
    for(CFileReplacement* file : files) {
        file->Finish();
    }
    std::vector<CBackup> backups;
    std::vector<CFileReplacement*> done;
    // The replaced targets get their old files back, newest first; the old
    // file of the target that failed stays or comes back.
    const auto undo = [&] {
        for(auto file = done.rbegin(); file != done.rend(); ++file) {
            const auto backup = std::find_if(backups.begin(), backups.end(),
                                             [&](const CBackup& b) { return b.Target == (*file)->target; });
            if(backup != backups.end()) {
                ::rename(backup->Saved.c_str(), backup->Target.c_str());
                backups.erase(backup);
            } else {
                ::unlink((*file)->target.c_str());
            }
        }
        for(const CBackup& backup : backups) {
            if(::access(backup.Target.c_str(), F_OK) == 0) {
                ::unlink(backup.Saved.c_str());
            } else {
                ::rename(backup.Saved.c_str(), backup.Target.c_str());
            }
        }
    };
    try {
        for(CFileReplacement* file : files) {
            fs::path saved;
            if(KeepOldFile(file->target, saved)) {
                backups.push_back({file->target, saved});
            }
            if(::rename(file->temporary.c_str(), file->target.c_str()) != 0) {
                file->fail("cannot replace the file", errno);
            }
            file->replaced = true;
            done.push_back(file);
        }
    } catch(...) {
        undo();
        // Their new files are gone again: nothing is left to remove.
        for(CFileReplacement* file : done) {
            file->temporary.clear();
        }
        throw;
    }
    for(const CBackup& backup : backups) {
        ::unlink(backup.Saved.c_str());
    }
    std::set<fs::path> folders;
    for(const CFileReplacement* file : files) {
        if(folders.insert(FolderOf(file->target)).second) {
            SyncFolderOf(file->target);
        }
    }
}

CFileLock::CFileLock(const fs::path& path, const std::string& busy)
{
    for(int attempt = 0; attempt < LockAttempts; ++attempt) {
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if(file < 0) {
            throw std::runtime_error("cannot open the file " + Quoted(path) + ": " + ErrorText(errno));
        }
        if(::flock(file, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(file);
            if(error == EWOULDBLOCK) {
                throw std::runtime_error(busy);
            }
            throw std::runtime_error("cannot lock the file " + Quoted(path) + ": " + ErrorText(error));
        }
        // The lock holds the file that was opened: when another run replaced
        // the path meanwhile, the lock is taken again on the new file.
        struct stat locked {};
        struct stat current {};
        if(::fstat(file, &locked) == 0 && ::stat(path.c_str(), &current) == 0 && locked.st_dev == current.st_dev &&
           locked.st_ino == current.st_ino) {
            handle = file;
            return;
        }
        ::close(file);
    }
    throw std::runtime_error(busy);
}

CFileLock::~CFileLock()
{
    if(handle >= 0) {
        ::close(handle);
    }
}

bool TryListFolder(const fs::path& folder, const std::string& shownAs, std::FILE* errors, CFolderListing& listing,
                   std::string& reason)
{
    std::error_code error;
    for(fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code kindError;
        const fs::file_status status = entry->status(kindError);
        const std::string name = shownAs + entry->path().filename().string();
        if(status.type() == fs::file_type::regular) {
            if(::access(entry->path().c_str(), R_OK) != 0) {
                std::fprintf(errors, "skipped: %s: %s\n", name.c_str(), ErrorText(errno).c_str());
                continue;
            }
            listing.Files.push_back(entry->path());
        } else if(status.type() == fs::file_type::directory) {
            listing.Folders.push_back(entry->path());
        } else if(status.type() == fs::file_type::not_found) {
            std::fprintf(errors, "skipped: %s: a link to nothing\n", name.c_str());
        } else if(kindError) {
            std::fprintf(errors, "skipped: %s: %s\n", name.c_str(), kindError.message().c_str());
        } else {
            std::fprintf(errors, "skipped: %s: not a regular file or folder\n", name.c_str());
        }
    }
    if(error) {
        reason = error.message();
        return false;
    }
    std::sort(listing.Files.begin(), listing.Files.end());
    std::sort(listing.Folders.begin(), listing.Folders.end());
    return true;
}

CFolderListing ListFolder(const fs::path& folder, std::FILE* errors)
{
    CFolderListing listing;
    std::string reason;
    if(!TryListFolder(folder, "", errors, listing, reason)) {
        throw std::runtime_error("cannot list the folder " + Quoted(folder) + ": " + reason);
    }
    return listing;
}

} // namespace Host

/*
 * Wraps a POSIX file descriptor in an object whose failures surface as file exceptions that carry
 * the file's name. Open turns the mode flags into system flags and stores the descriptor, and the
 * reading, writing, positioning and length calls work on it until Close gives it up. Those calls
 * first assert that the file is open. When a system call fails, errno is usually sorted into one
 * of a few error kinds before the throw.
 */
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Errors.h"
#include "brioobj/String.h"
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BObj {

namespace {

// EBADF counts as denied access because the system also returns it for an operation the open mode
// does not allow, such as writing to a file opened for reading.
int fileErrorType(int error)
{
    switch(error) {
        case ENOENT:
        case ENOTDIR:
            return FE_NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EBADF:
            return FE_AccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FE_DiskFull;
        case EINVAL:
        case ESPIPE:
        case EOVERFLOW:
            return FE_BadSeek;
        default:
            return FE_Generic;
    }
}

constexpr DWORD knownFlags = CFile::ModeReadWrite | CFile::ModeCreate | CFile::ModeNoTruncate
    | CFile::ShareExclusive | CFile::ShareDenyWrite | CFile::ShareDenyNone;

} // namespace

CFile::CFile(const CUnicodeString& name, DWORD flags)
{
    Open(name, flags);
}

CFile::~CFile()
{
    // Close can throw, and an exception leaving a destructor ends the program. A caller that must
    // learn of a close error has to call Close itself.
    try {
        Close();
    } catch(const std::exception& e) {
        TraceDestructorException("CFile", e);
    }
}

void CFile::Open(const CUnicodeString& name, DWORD flags)
{
    BObjAssert(!IsOpen());
    BObjAssert((flags & ~knownFlags) == 0 && (flags & ModeReadWrite) != 0);
    // ModeNoTruncate only qualifies ModeCreate. ModeCreate alone empties an existing file, both
    // together keep its contents, and without ModeCreate the file must already exist.
    BObjAssert((flags & ModeNoTruncate) == 0 || (flags & ModeCreate) != 0);
    int osFlags = O_CLOEXEC;
    switch(flags & ModeReadWrite) {
        case ModeRead: osFlags |= O_RDONLY; break;
        case ModeWrite: osFlags |= O_WRONLY; break;
        default: osFlags |= O_RDWR; break;
    }
    if((flags & ModeCreate) != 0) {
        osFlags |= O_CREAT;
        if((flags & ModeNoTruncate) == 0) {
            osFlags |= O_TRUNC;
        }
    }
    // Set before the open so that the exception of a failed open can name the file.
    fileName = name;
    const std::string path = FileSystem::ToSystemPath(name);
    int fd;
    do {
        fd = ::open(path.c_str(), osFlags, 0666);
    } while(fd < 0 && errno == EINTR);
    if(fd < 0) {
        throwLastError();
    }
    struct stat info;
    // The system lets a folder be opened for reading, so folders are turned away here. The
    // descriptor is closed by hand because handle does not own it yet.
    if(::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        ThrowFileException(FE_AccessDenied, fileName);
    }
    handle = fd;
}

int CFile::Read(void* buffer, int count)
{
    checkOpen();
    BObjAssert(count >= 0 && (buffer != nullptr || count == 0));
    char* out = static_cast<char*>(buffer);
    int done = 0;
    // One read may deliver less than was asked, so the loop goes on until the count is met or the
    // file ends. With 7 bytes left and 10 asked, it gets 7, then 0, and returns 7.
    while(done < count) {
        const ssize_t got = ::read(handle, out + done, static_cast<std::size_t>(count - done));
        if(got < 0) {
            if(errno == EINTR) {
                continue;
            }
            throwLastError();
        }
        if(got == 0) {
            break;
        }
        done += static_cast<int>(got);
    }
    return done;
}

void CFile::Write(const void* buffer, int count)
{
    checkOpen();
    BObjAssert(count >= 0 && (buffer != nullptr || count == 0));
    const char* in = static_cast<const char*>(buffer);
    int done = 0;
    while(done < count) {
        const ssize_t put = ::write(handle, in + done, static_cast<std::size_t>(count - done));
        if(put < 0) {
            if(errno == EINTR) {
                continue;
            }
            throwLastError();
        }
        // A zero result makes no progress, and without this exit the loop could spin forever.
        if(put == 0) {
            ThrowFileException(FE_DiskFull, fileName);
        }
        done += static_cast<int>(put);
    }
}

INT64 CFile::Seek(INT64 offset, TSeekOrigin origin)
{
    checkOpen();
    const int whence = origin == Begin ? SEEK_SET : (origin == Current ? SEEK_CUR : SEEK_END);
    const off_t position = ::lseek(handle, static_cast<off_t>(offset), whence);
    if(position < 0) {
        ThrowFileException(FE_BadSeek, fileName);
    }
    return position;
}

INT64 CFile::GetPosition() const
{
    checkOpen();
    // A zero offset from the current place reports the position without moving it.
    const off_t position = ::lseek(handle, 0, SEEK_CUR);
    if(position < 0) {
        throwLastError();
    }
    return position;
}

INT64 CFile::GetLength() const
{
    checkOpen();
    struct stat info;
    if(::fstat(handle, &info) != 0) {
        throwLastError();
    }
    return info.st_size;
}

void CFile::SetLength(INT64 length)
{
    checkOpen();
    BObjAssert(length >= 0);
    if(::ftruncate(handle, static_cast<off_t>(length)) != 0) {
        throwLastError();
    }
}

void CFile::Flush()
{
    checkOpen();
    // These two codes mean the descriptor does not support syncing, as with a pipe, so they do not
    // count as a failure.
    if(::fsync(handle) != 0 && errno != EINVAL && errno != EROFS) {
        throwLastError();
    }
}

void CFile::Close()
{
    if(!IsOpen()) {
        return;
    }
    const int fd = handle;
    // Cleared before the close, so that a Close that throws is not repeated by the destructor on a
    // number the system may have handed out again.
    handle = -1;
    // The descriptor is released even when close reports an error.
    if(::close(fd) != 0 && errno != EINTR) {
        throwLastError();
    }
}

void CFile::checkOpen() const
{
    BObjAssert(IsOpen());
}

// Reads errno, so it has to be called before anything else can overwrite the failing call's code.
void CFile::throwLastError() const
{
    ThrowFileException(fileErrorType(errno), fileName);
}

} // namespace BObj

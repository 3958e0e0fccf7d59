// Files that hold one stored object, as the host writes and reads them.
//
// The plain form is the archive of one polymorphic object
// (CArchive::WriteObject) and nothing after it: the form of the model files
// that modules read from the shared-files folders. The checked form is the
// plain form followed by a trailer of ObjectFileTrailerBytes: the tag
// "OBJSUM01", the archive's length (INT64) and the CRC-32 of the archive's
// bytes (the IEEE 802.3 polynomial, reflected, as zlib computes it; 4
// bytes), numbers little-endian. It serves the files that only the host
// reads back (its own pattern and model files), so that a damaged copy is
// refused before any of it is interpreted.
#pragma once
#include "brioobj/BaseFile.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include <cstddef>
#include <cstdint>

namespace BObj {

inline constexpr int ObjectFileTrailerBytes = 20;

// The CRC-32 of the bytes, continuing from `crc` (0 to start).
BOBJ_EXPORT std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

// Writes the object's checked form at the stream's position.
BOBJ_EXPORT void WriteCheckedObject(CBaseFile& file, IObject* object);

// The object stored from the stream's position to its end, in either form.
// When the last bytes are a trailer, its length must be that of the bytes
// before it and its checksum theirs; without one, the bytes are the plain
// form. Either way the archive must end where the object ends. Anything
// else raises ERR_BAD_ARCHIVE with the stream's name, as the archive's own
// checks do. A stream that cannot tell its length is read as the plain form.
BOBJ_EXPORT CPtr<IObject> ReadObjectFile(CBaseFile& file);

} // namespace BObj

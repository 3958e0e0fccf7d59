// The metadata query reader of EXIF blocks (libexif).
#pragma once
#include "image/Metadata.h"
#include <cstddef>

namespace Image::Detail {

// The reader of an EXIF block as a JPEG APP1 segment holds it (starting with
// "Exif\0\0"), or null when the bytes hold no readable block. The block is
// read once; damaged parts are skipped, never an error.
BObj::CPtr<IMetadataQueryReader> ReadExifMetadata(const BYTE* data, std::size_t size);

} // namespace Image::Detail

// Metadata of image files: a reader answers query paths with value objects.
//
// Query paths name a tag of a file's EXIF block by its directory and number:
//   "/ifd/{id=N}"       the tag N of the main (first) directory,
//   "/ifd/exif/{id=N}"  the tag N of the EXIF directory,
// N in decimal, 0 to 65535. A tag the file does not hold gives a null value;
// a path of any other form is an internal error.
#pragma once
#include "image/Export.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"

namespace Image {

using BObj::BYTE;

// One tag's value.
class IMAGE_EXPORT IMetadataValue : public virtual BObj::IObject {
public:
    // Text tags: their characters up to the first NUL (bytes above 127 as
    // Latin-1); undefined-type tags: their bytes as Latin-1 characters up to
    // the first NUL; numbers: the values in decimal joined by ", ", rationals
    // as "numerator/denominator".
    virtual BObj::CUnicodeString GetText() const = 0;
    // The value's bytes as the file stores them (numbers in the file's byte order).
    virtual void GetBytes(BObj::CArray<BYTE>& bytes) const = 0;
};

class IMAGE_EXPORT IMetadataQueryReader : public virtual BObj::IObject {
public:
    // The value at the path, or null when the file holds no such tag.
    virtual BObj::CPtr<IMetadataValue> GetMetadataByName(const BObj::CUnicodeString& path) const = 0;
};

} // namespace Image

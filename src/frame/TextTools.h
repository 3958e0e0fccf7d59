// Text helpers: numbers as text, decoding bytes of any of four encodings,
// reading a whole file or stream as text.
#pragma once
#include "brioobj/BaseFile.h"
#include "brioobj/UnicodeString.h"

namespace Zentrope {

// The value with `decimals` decimals (an internal error when negative). With
// `dropTrailingZeros`, trailing zero decimals and a bare point go. Values
// within +-2000 with at most 6 decimals are formatted exactly (rounded half
// away from zero); others as printf's "%.*f", with "." as the point.
BObj::CUnicodeString DoubleToString(double value, int decimals, bool dropTrailingZeros);

// Decodes `length` bytes: UTF-16 with a little- or big-endian byte-order
// mark, UTF-8 with its mark, otherwise the default code page (UTF-8 here).
// Zero units (or bytes) become spaces. False when the bytes are not valid in
// their encoding; `result` then holds the text with replacement characters.
// Internal error for a negative length or a null buffer with a length.
bool DecodeText(const void* bytes, int length, BObj::CUnicodeString& result);

// Reads the whole file (whose length is known) and decodes it. A file that
// does not know its length is read as a stream. Internal error when no file
// is given; read errors are the file's.
BObj::CUnicodeString ReadTextFile(BObj::CBaseFile* file);
// Reads the file block by block to its end and decodes it.
BObj::CUnicodeString ReadTextStream(BObj::CBaseFile* file);

} // namespace Zentrope

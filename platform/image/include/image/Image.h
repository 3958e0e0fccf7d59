// Images of the image module: their information, kinds and line access.
//
// Pixel conventions every user relies on:
//   kind 0 (black-and-white): run-length lines (RunLine.h);
//   kind 1 (gray): one byte a pixel holding darkness: 0 is white paper, 255 full ink;
//   kind 2 (colour): three bytes a pixel in the order blue, green, red (brightness).
// Lines are taken and released strictly in pairs: every line a caller takes
// it releases with the same number through the same reader or writer.
#pragma once
#include "image/Export.h"
#include "image/Metadata.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

using BObj::BYTE;
using BObj::DWORD;

enum TImageKind {
    IK_BlackWhite = 0,
    IK_Gray = 1,
    IK_Color = 2,
};

// Size and resolution (dots per inch; 0 when unknown) of an image.
class IMAGE_EXPORT IImageInfo : public virtual BObj::IObject {
public:
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetHorizontalResolution() const = 0;
    virtual int GetVerticalResolution() const = 0;
    // The kind of the images this information describes (TImageKind).
    virtual int GetImageKind() const = 0;
    // The metadata of the file the image was read from (JPEG files with an
    // EXIF block), or null when there is none.
    virtual BObj::CPtr<IMetadataQueryReader> GetMetadataQueryReader() const { return nullptr; }
};

class IMAGE_EXPORT IImage : public virtual BObj::IObject {
public:
    virtual BObj::CPtr<IImageInfo> GetInfo() const = 0;
    virtual int GetKind() const = 0;
    // A new reader of the image's kind: IRLEImageReader, IGrayImageReader or
    // IRGBImageReader. It keeps the image alive.
    virtual BObj::CPtr<BObj::IObject> GetReader() = 0;
    // A new writer of the image's kind: IRLEImageWriter, IGrayImageWriter or
    // IRGBImageWriter. It keeps the image alive.
    virtual BObj::CPtr<BObj::IObject> GetWriter() = 0;
};

class IMAGE_EXPORT IGrayImageReader : public virtual BObj::IObject {
public:
    virtual void ReleaseLine(int y) = 0;
    // The width bytes of line y, valid until the line is released.
    virtual const BYTE* GetLine(int y) = 0;
};

class IMAGE_EXPORT IRGBImageReader : public virtual BObj::IObject {
public:
    virtual void ReleaseLine(int y) = 0;
    // The 3 x width bytes (blue, green, red) of line y.
    virtual const BYTE* GetLine(int y) = 0;
};

class IMAGE_EXPORT IGrayImageWriter : public virtual BObj::IObject {
public:
    // Commits what was written into line y and releases it.
    virtual void ReleaseLine(int y) = 0;
    virtual int GetLineLength() const = 0;
    // The writable width bytes of line y, holding the line's present content.
    virtual BYTE* GetLine(int y) = 0;
};

class IMAGE_EXPORT IRGBImageWriter : public virtual BObj::IObject {
public:
    virtual void ReleaseLine(int y) = 0;
    // Bytes of one line: 3 x width.
    virtual int GetLineLength() const = 0;
    virtual BYTE* GetLine(int y) = 0;
};

class IMAGE_EXPORT IRLEImageReader : public virtual BObj::IObject {
public:
    virtual void ReleaseLine(int y) = 0;
    // The run words of line y up to and including its terminator.
    virtual const DWORD* GetLine(int y) = 0;
};

class IMAGE_EXPORT IRLEImageWriter : public virtual BObj::IObject {
public:
    // Checks and stores the line (see SetLineEnd) and releases it. A line
    // that breaks the run-length form is an internal error and leaves the
    // stored line unchanged.
    virtual void ReleaseLine(int y) = 0;
    // Words of the buffer GetLine gives: room for any line of the width.
    virtual int GetLineBufferSize() const = 0;
    // A buffer for line y holding the line's present words.
    virtual DWORD* GetLine(int y) = 0;
    // Words written without a fixed end are read up to the first terminator
    // inside the buffer.
    virtual void ClearLine(int y) = 0;
    // Fixes the line's content: the words from the buffer's start up to
    // `end`, the position after the written terminator.
    virtual void SetLineEnd(int y, const DWORD* end) = 0;
};

// Supplies the lines of an image when they are first read (IImageServices::CreateFetchedGrayImage).
class IMAGE_EXPORT IGrayImageFetcher : public virtual BObj::IObject {
public:
    // Fills a block of lines that holds line y through the writer.
    virtual void FetchLine(int y, IGrayImageWriter* writer) = 0;
};

// Progress of a long operation: percent from 0 to 100.
class IMAGE_EXPORT IProgressCallback : public virtual BObj::IObject {
public:
    virtual void OnProgress(int percent) = 0;
};

} // namespace Image

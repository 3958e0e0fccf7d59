// The module's image objects, their information and line access.
#pragma once
#include "RunOps.h"
#include "image/Image.h"
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace Image::Detail {

class CImageInfo : public IImageInfo {
public:
    CImageInfo(int kind, int width, int height, int horizontalResolution, int verticalResolution,
        BObj::CPtr<IMetadataQueryReader> metadata = nullptr);
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int GetHorizontalResolution() const override { return xResolution; }
    int GetVerticalResolution() const override { return yResolution; }
    int GetImageKind() const override { return kind; }
    BObj::CPtr<IMetadataQueryReader> GetMetadataQueryReader() const override { return metadata; }
private:
    int kind;
    int width;
    int height;
    int xResolution;
    int yResolution;
    BObj::CPtr<IMetadataQueryReader> metadata;
};

// Bytes that a vector grows by without a value: pixels that their maker
// writes at once are not written twice.
template<class T>
struct CUnsetAllocator : std::allocator<T> {
    template<class U>
    struct rebind {
        using other = CUnsetAllocator<U>;
    };
    CUnsetAllocator() = default;
    template<class U>
    CUnsetAllocator(const CUnsetAllocator<U>& /*other*/) noexcept
    {
    }
    template<class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new(static_cast<void*>(at)) U;
    }
    template<class U, class... TArgs>
    void construct(U* at, TArgs&&... args)
    {
        ::new(static_cast<void*>(at)) U(std::forward<TArgs>(args)...);
    }
};

// One image: gray and colour pixels in one block of lines, black-and-white
// lines as run words. A fetched image asks its fetcher for lines not yet filled.
class CImageObject : public IImage {
public:
    // White image; kinds and sizes are checked (internal errors). Gray and
    // colour pixels are left unset instead where `white` is false, for a
    // maker that writes every one of them.
    CImageObject(int kind, int width, int height, int horizontalResolution, int verticalResolution, bool white = true);

    BObj::CPtr<IImageInfo> GetInfo() const override { return info; }
    int GetKind() const override { return kind; }
    BObj::CPtr<BObj::IObject> GetReader() override;
    BObj::CPtr<BObj::IObject> GetWriter() override;

    int Width() const { return width; }
    int Height() const { return height; }
    int BytesPerPixel() const { return kind == IK_Color ? 3 : 1; }
    int LineLength() const { return width * BytesPerPixel(); }
    void CheckLine(int y) const;
    // Pixel bytes of line y (gray or colour); fetches the line first.
    BYTE* PixelLine(int y);
    // Pixel bytes of every line, line after line (gray or colour); fetches
    // the lines not yet filled first.
    BYTE* PixelBlock();
    // Run words of line y (black-and-white).
    const std::vector<DWORD>& RunLine(int y) const;
    void SetRunLine(int y, std::vector<DWORD> words);
    void SetFetcher(IGrayImageFetcher* fetcher);
    void MarkFilled(int y);
    void FillValue(BYTE value);
    // Gives the image's information the metadata (null: none).
    void SetMetadata(IMetadataQueryReader* metadata);

private:
    int kind;
    int width;
    int height;
    BObj::CPtr<IImageInfo> info;
    std::vector<BYTE, CUnsetAllocator<BYTE>> pixels;
    std::vector<std::vector<DWORD>> runLines;
    BObj::CPtr<IGrayImageFetcher> fetcher;
    std::vector<bool> filled;
    bool fetching = false;

    void ensureFilled(int y);
};

BObj::CPtr<CImageObject> NewImage(int kind, int width, int height, int horizontalResolution, int verticalResolution,
    bool white = true);

// Encodes the runs into line y of a new black-and-white image; an empty list
// leaves the line white as the new image has it (no line allocated).
void SetLineRuns(CImageObject& image, int y, const CRunList& runs);

} // namespace Image::Detail

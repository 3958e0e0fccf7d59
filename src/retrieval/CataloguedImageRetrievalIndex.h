// What every image-retrieval index answers from its image catalogue: the
// image counts, indices, string ids and duplicates, each on an open index
// only (an internal error otherwise).
#pragma once
#include "retrieval/ImageCatalogue.h"
#include "retrieval/ImageRetrievalIndex.h"
#include "brioobj/Errors.h"

namespace Image {

class CCataloguedImageRetrievalIndex : public IImageRetrievalIndex {
public:
    int GetImagesCount() const override
    {
        checkOpen();
        return catalogue.GetImagesCount();
    }
    int GetUniqueImagesCount() const override
    {
        checkOpen();
        return catalogue.GetUniqueImagesCount();
    }
    void GetImageIndices(BObj::CArray<int>& indices) const override
    {
        checkOpen();
        catalogue.GetImageIndices(indices);
    }
    BObj::CUnicodeString GetImageStringId(int imageIndex) const override
    {
        checkOpen();
        return catalogue.GetImageStringId(imageIndex);
    }
    void GetDuplicates(int imageIndex, BObj::CArray<int>& duplicates) const override
    {
        checkOpen();
        catalogue.GetDuplicates(imageIndex, duplicates);
    }

protected:
    bool isOpen = false;
    CImageCatalogue catalogue;

    void checkOpen() const { BObjAssert(isOpen); }
};

} // namespace Image

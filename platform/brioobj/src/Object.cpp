#include "brioobj/Object.h"
#include "brioobj/Memory.h"
#include "brioobj/Archive.h"

namespace BObj {

void IObject::Serialize(CArchive& archive)
{
    // A loaded archive may name any registered class, also one that has no
    // stored form: that is bad data, not a broken precondition.
    if(archive.IsLoading()) {
        archive.GenerateBadArchive();
    }
    GenerateInternalErrorHere();
}

IObject::~IObject() = default;

void* IObject::operator new(std::size_t size)
{
    return doAlloc(size);
}

void IObject::operator delete(void* block) noexcept
{
    doFree(block);
}

void* CFastObject::operator new(std::size_t size)
{
    return doAlloc(size);
}

void CFastObject::operator delete(void* block) noexcept
{
    doFree(block);
}

} // namespace BObj

#include "brioobj/Object.h"
#include "brioobj/Memory.h"

namespace BObj {

void IObject::Serialize(CArchive&)
{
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

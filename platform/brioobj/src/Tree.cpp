/*
 * Keeps doubly linked lists whose links live in the nodes, and builds a tree on them in which a
 * node is an entry in its parent's list and itself the list of its children. Every node records
 * its owner, which lets it unlink itself and lets the list refuse foreign nodes. Lists only unlink
 * their nodes, while tree nodes delete their children.
 */
#include "brioobj/Tree.h"
#include "brioobj/Errors.h"

namespace BObj {

void CListNodeBase::Detach() noexcept
{
    if(owner != nullptr) {
        owner->Remove(this);
    }
}

CListBase::~CListBase()
{
    while(first != nullptr) {
        Remove(first);
    }
}

void CListBase::checkMember(const CListNodeBase* node) const
{
    if(node == nullptr || node->owner != this) {
        GenerateInternalError(__FILE__, __LINE__);
    }
}

// The node must be unlinked already. A null neighbour means that end of the list, so in an empty
// list both `first` and `last` become the node.
void CListBase::link(CListNodeBase* node, CListNodeBase* before, CListNodeBase* after)
{
    node->owner = this;
    node->prev = before;
    node->next = after;
    (before != nullptr ? before->next : first) = node;
    (after != nullptr ? after->prev : last) = node;
    ++count;
}

// Takes the node out of its present list so that it can be linked anew.
static void detachForInsertion(CListNodeBase* node, const CListNodeBase* position)
{
    if(node == nullptr || node == position) {
        GenerateInternalError(__FILE__, __LINE__);
    }
    node->Detach();
}

void CListBase::AddFirst(CListNodeBase* node)
{
    detachForInsertion(node, nullptr);
    // `first` is read after detaching, because the node may have been the first one itself.
    link(node, nullptr, first);
}

void CListBase::AddLast(CListNodeBase* node)
{
    detachForInsertion(node, nullptr);
    link(node, last, nullptr);
}

void CListBase::InsertAfter(CListNodeBase* node, CListNodeBase* position)
{
    checkMember(position);
    detachForInsertion(node, position);
    // Detaching may change the neighbour: moving B after A in A, B, C first leaves A, C, and only
    // then is C the right successor.
    link(node, position, position->next);
}

void CListBase::InsertBefore(CListNodeBase* node, CListNodeBase* position)
{
    checkMember(position);
    detachForInsertion(node, position);
    link(node, position->prev, position);
}

void CListBase::Remove(CListNodeBase* node)
{
    checkMember(node);
    (node->prev != nullptr ? node->prev->next : first) = node->next;
    (node->next != nullptr ? node->next->prev : last) = node->prev;
    node->owner = nullptr;
    node->prev = nullptr;
    node->next = nullptr;
    --count;
}

CTreeBase::~CTreeBase()
{
    DeleteAllChildren();
    // Leaves the parent's list without a pointer to the deleted node.
    DetachFromParent();
}

void CTreeBase::DeleteAllChildren() noexcept
{
    while(CTreeBase* child = lastChildBase()) {
        delete child; // the child unlinks itself
    }
}

void CTreeBase::addChildBase(CTreeBase* child, TPlace place, CTreeBase* position)
{
    if(child == nullptr) {
        GenerateInternalError(__FILE__, __LINE__);
    }
    // A node cannot become a child of itself or of a node in its own subtree.
    for(const CTreeBase* node = this; node != nullptr; node = node->parentBase()) {
        // Starting at this node covers the self case too; a cycle would make such upward walks
        // endless.
        if(node == child) {
            GenerateInternalError(__FILE__, __LINE__);
        }
    }
    // A child that already has a parent is moved, since the insertions detach it first. `position`
    // matters only for P_After and P_Before and must be a child of this node.
    switch(place) {
        case P_Last: AddLast(child); break;
        case P_First: AddFirst(child); break;
        case P_After: InsertAfter(child, position); break;
        case P_Before: InsertBefore(child, position); break;
    }
}

} // namespace BObj

// Intrusive lists and trees.
//
// CListNodeBase is a node that can stand in one CListBase (owner, previous,
// next); a list does not own its nodes. CTreeBase is at once a node in its
// parent's child list and the list of its own children, and it owns them:
// destroying a node destroys its subtree. Children are made with new and
// handed to their parent; deleting a child directly also unlinks it. An
// insertion that fails (a null node, a position outside the list, a node
// that would become its own descendant) is an internal error and takes
// nothing: the node stays where it was, with its former owner.
// CTree<TNode, TParent, TChild> adds the typed accessors; TParent and TChild
// must derive from CTreeBase (without a virtual base).
#pragma once
#include "brioobj/Types.h"

namespace BObj {

class CListBase;

class BOBJ_EXPORT CListNodeBase {
public:
    CListNodeBase() noexcept = default;
    CListNodeBase(const CListNodeBase&) = delete;
    CListNodeBase& operator=(const CListNodeBase&) = delete;
    // A node still in a list leaves it.
    ~CListNodeBase() { Detach(); }

    CListBase* Owner() const noexcept { return owner; }
    CListNodeBase* NextNode() const noexcept { return next; }
    CListNodeBase* PrevNode() const noexcept { return prev; }
    // Leaves the owner list (nothing when in none).
    void Detach() noexcept;

private:
    friend class CListBase;
    CListBase* owner = nullptr;
    CListNodeBase* prev = nullptr;
    CListNodeBase* next = nullptr;
};

class BOBJ_EXPORT CListBase {
public:
    CListBase() noexcept = default;
    CListBase(const CListBase&) = delete;
    CListBase& operator=(const CListBase&) = delete;
    // The nodes left in the list are unlinked, not destroyed.
    ~CListBase();

    CListNodeBase* FirstNode() const noexcept { return first; }
    CListNodeBase* LastNode() const noexcept { return last; }
    bool IsEmpty() const noexcept { return first == nullptr; }
    int NodesCount() const noexcept { return count; }

    // Each insertion first takes the node out of the list it stands in.
    void AddFirst(CListNodeBase* node);
    void AddLast(CListNodeBase* node);
    // `position` must stand in this list (internal error otherwise).
    void InsertAfter(CListNodeBase* node, CListNodeBase* position);
    void InsertBefore(CListNodeBase* node, CListNodeBase* position);
    // `node` must stand in this list.
    void Remove(CListNodeBase* node);

private:
    CListNodeBase* first = nullptr;
    CListNodeBase* last = nullptr;
    int count = 0;

    void link(CListNodeBase* node, CListNodeBase* before, CListNodeBase* after);
    void checkMember(const CListNodeBase* node) const;
};

class BOBJ_EXPORT CTreeBase : protected CListNodeBase, protected CListBase {
public:
    CTreeBase() noexcept = default;
    // Destroys the children (the last first), then leaves the parent.
    virtual ~CTreeBase();

    bool HasChildren() const noexcept { return !CListBase::IsEmpty(); }
    int ChildrenCount() const noexcept { return NodesCount(); }
    // Leaves the parent; the caller then owns the node.
    void DetachFromParent() noexcept { CListNodeBase::Detach(); }
    void DeleteAllChildren() noexcept;

protected:
    CTreeBase* parentBase() const noexcept { return static_cast<CTreeBase*>(Owner()); }
    CTreeBase* nextBase() const noexcept { return asTree(NextNode()); }
    CTreeBase* prevBase() const noexcept { return asTree(PrevNode()); }
    CTreeBase* firstChildBase() const noexcept { return asTree(FirstNode()); }
    CTreeBase* lastChildBase() const noexcept { return asTree(LastNode()); }
    enum TPlace { P_Last, P_First, P_After, P_Before };
    // Links a child (taken from its former parent) at the place; `position`
    // (for P_After and P_Before) must be a child of this node.
    void addChildBase(CTreeBase* child, TPlace place, CTreeBase* position = nullptr);

private:
    static CTreeBase* asTree(CListNodeBase* node) noexcept { return static_cast<CTreeBase*>(node); }
};

template<class TNode, class TParent = TNode, class TChild = TNode>
class CTree : public CTreeBase {
public:
    TParent* GetParent() const noexcept { return static_cast<TParent*>(parentBase()); }
    TNode* GetNext() const noexcept { return static_cast<TNode*>(nextBase()); }
    TNode* GetPrev() const noexcept { return static_cast<TNode*>(prevBase()); }
    TChild* GetFirstChild() const noexcept { return static_cast<TChild*>(firstChildBase()); }
    TChild* GetLastChild() const noexcept { return static_cast<TChild*>(lastChildBase()); }

    // The node takes ownership of the child (leaving its former parent).
    void AddChild(TChild* child) { addChildBase(child, P_Last); }
    void AddFirstChild(TChild* child) { addChildBase(child, P_First); }
    // `position` must be a child of this node (internal error otherwise).
    void InsertChildAfter(TChild* child, TChild* position) { addChildBase(child, P_After, position); }
    void InsertChildBefore(TChild* child, TChild* position) { addChildBase(child, P_Before, position); }
};

} // namespace BObj

/*
 * Checks intrusive trees and lists, where the links live in the nodes themselves. A parent owns
 * its children: destroying it destroys the subtree, while a node that is deleted, detached or
 * added elsewhere first leaves its old place. Most checks read the order of ids, either from a
 * walk over the siblings or from a log written by the destructors.
 */
#include "brioobj/Tree.h"
#include "brioobj/Errors.h"
#include <gtest/gtest.h>
#include <vector>

using namespace BObj;

namespace {

// Logs its id on destruction. The log is held by reference, so the vector must be declared before
// the nodes that use it.
class CNode : public CTree<CNode> {
public:
    CNode(std::vector<int>& destroyedLog, int nodeId) : log(destroyedLog), id(nodeId) {}
    ~CNode() override { log.push_back(id); }
    int Id() const { return id; }
private:
    std::vector<int>& log;
    int id;
};

std::vector<int> ChildIds(const CNode& node)
{
    std::vector<int> ids;
    for(const CNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext()) {
        ids.push_back(child->Id());
    }
    return ids;
}

// An item whose parent and siblings are untyped tree nodes, under a root whose children are items.
struct CItem : public CTree<CItem, CTreeBase, CTreeBase> {
    int value = 0;
};

} // namespace

TEST(Tree, DestroyingANodeDestroysItsSubtree)
{
    std::vector<int> destroyed;
    {
        CNode root(destroyed, 0);
        CNode* a = new CNode(destroyed, 1);
        root.AddChild(a);
        a->AddChild(new CNode(destroyed, 11));
        a->AddChild(new CNode(destroyed, 12));
        root.AddChild(new CNode(destroyed, 2));
        EXPECT_EQ(root.ChildrenCount(), 2);
        EXPECT_EQ(a->GetParent(), &root);

        // Deleting a child directly unlinks it from its parent, so 11 goes and 12 stays.
        delete a->GetFirstChild();
        EXPECT_EQ(ChildIds(*a), (std::vector<int>{12}));
        destroyed.clear();
    }
    // A node's own destructor body runs before the base class deletes its children, so 0 precedes
    // 2 and 1 precedes 12. Siblings go from the last to the first.
    EXPECT_EQ(destroyed, (std::vector<int>{0, 2, 1, 12}));
}

TEST(Tree, ChildrenMoveBetweenParentsAndPlaces)
{
    std::vector<int> destroyed;
    CNode first(destroyed, 100);
    CNode second(destroyed, 200);
    CNode* one = new CNode(destroyed, 1);
    CNode* two = new CNode(destroyed, 2);
    CNode* three = new CNode(destroyed, 3);
    first.AddFirstChild(one);
    first.AddFirstChild(two);
    first.InsertChildAfter(three, two);
    EXPECT_EQ(ChildIds(first), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(one->GetPrev(), three);

    // No detach is needed first: adding a node that has a parent moves it.
    second.AddChild(three);
    EXPECT_EQ(ChildIds(first), (std::vector<int>{2, 1}));
    EXPECT_EQ(three->GetParent(), &second);
    second.InsertChildBefore(two, three);
    EXPECT_EQ(ChildIds(second), (std::vector<int>{2, 3}));

    // Detaching hands ownership back to the caller, hence the delete below.
    one->DetachFromParent();
    EXPECT_FALSE(first.HasChildren());
    EXPECT_EQ(one->GetParent(), nullptr);
    delete one;

    CNode stray(destroyed, 4);
    EXPECT_THROW(first.InsertChildAfter(&stray, three), CInternalError); // not a child of first
    EXPECT_EQ(stray.GetParent(), nullptr);
    // second is the parent of three, so this would close a cycle.
    EXPECT_THROW(three->AddChild(&second), CInternalError); // its own ancestor
    EXPECT_THROW(second.AddChild(&second), CInternalError);
    EXPECT_EQ(ChildIds(second), (std::vector<int>{2, 3}));
}

TEST(Tree, RootOfTypedChildrenOverUntypedNodes)
{
    CTree<CTreeBase, CTreeBase, CItem> root;
    for(int i = 0; i < 3; ++i) {
        CItem* item = new CItem;
        item->value = i;
        root.AddChild(item);
    }
    int sum = 0;
    for(CItem* item = root.GetFirstChild(); item != nullptr; item = item->GetNext()) {
        EXPECT_EQ(item->GetParent(), &root);
        sum += item->value;
    }
    EXPECT_EQ(sum, 3);
    EXPECT_EQ(root.GetLastChild()->value, 2);
    root.DeleteAllChildren();
    EXPECT_FALSE(root.HasChildren());
}

TEST(List, NodesLeaveTheirListWhenDestroyedOrMoved)
{
    CListBase a;
    CListBase b;
    CListNodeBase n1;
    {
        // Dies at the end of the inner scope while still linked, and must take itself out of the
        // list.
        CListNodeBase n2;
        a.AddLast(&n1);
        a.AddLast(&n2);
        EXPECT_EQ(a.NodesCount(), 2);
        EXPECT_EQ(n1.NextNode(), &n2);
    }
    EXPECT_EQ(a.NodesCount(), 1);
    EXPECT_EQ(n1.NextNode(), nullptr);
    b.AddFirst(&n1);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(n1.Owner(), &b);
    EXPECT_THROW(a.Remove(&n1), CInternalError);
}

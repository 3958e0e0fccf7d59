#include "frame/PriorityQueues.h"
#include "support/ErrorChecks.h"
#include "brioobj/Sort.h"
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using TestSupport::InternalErrorSource;

// A keyed, named element that counts its destructions.
struct CItem {
    int Key;
    std::string Name;
    int* Destroyed = nullptr;

    CItem(int key, std::string name, int* destroyed = nullptr) : Key(key), Name(std::move(name)), Destroyed(destroyed) {}
    ~CItem()
    {
        if(Destroyed != nullptr) {
            ++*Destroyed;
        }
    }
};

using CByKey = BObj::AscendingPtrByMember<CItem, int, &CItem::Key>;
using CQueue = Zentrope::CPointerPriorityQueue<CItem, CByKey>;
using CDeletionQueue = Zentrope::CDeletionPriorityQueue<CItem, CByKey>;

// The reports a queue makes, as "name@index".
class CReportingQueue : public CQueue {
public:
    std::vector<std::string> Reports;

protected:
    void OnIndexChanged(const CItem* element, int index) override
    {
        Reports.push_back(element->Name + "@" + std::to_string(index));
    }
};

template<class TQueue>
void pushAll(TQueue& queue, const std::vector<std::pair<int, std::string>>& items)
{
    for(const auto& [key, name] : items) {
        queue.Push(std::make_unique<CItem>(key, name));
    }
}

template<class TQueue>
std::vector<std::string> heapNames(const TQueue& queue)
{
    std::vector<std::string> names;
    for(int i = 0; i < queue.Size(); ++i) {
        names.push_back(queue.GetAt(i)->Name);
    }
    return names;
}

template<class TQueue>
std::vector<std::string> popAll(TQueue& queue)
{
    std::vector<std::string> names;
    while(!queue.IsEmpty()) {
        names.push_back(queue.Pop()->Name);
    }
    return names;
}

// Every element's recorded position is where it is.
void expectPositionsKept(const CDeletionQueue& queue)
{
    for(int i = 0; i < queue.Size(); ++i) {
        EXPECT_EQ(queue.IndexOf(queue.GetAt(i)), i) << queue.GetAt(i)->Name;
    }
}

// Heaps worked out by hand from the moves: a push climbs while strictly
// smaller than its parent; a pop puts the last element on top and lets it
// sink towards the smaller child, the right one of equal keys, while that
// child is strictly smaller.
TEST(PriorityQueues, EqualKeysComeOutAsTheHeapMovesThem)
{
    const struct {
        const char* Name;
        std::vector<std::pair<int, std::string>> Pushed;
        std::vector<std::string> Heap;
        std::vector<std::string> Popped;
    } cases[] = {
        // [a b c]; popping a puts c on top, b is not smaller: c before b.
        {"three equal", {{0, "a"}, {0, "b"}, {0, "c"}}, {"a", "b", "c"}, {"a", "c", "b"}},
        // [x l r y]; popping x puts y on top, which sinks towards r (equal
        // children: the right one): r before l.
        {"equal children", {{1, "x"}, {2, "l"}, {2, "r"}, {5, "y"}}, {"x", "l", "r", "y"}, {"x", "r", "l", "y"}},
        // An equal key does not climb past its parent; popping s puts p on
        // top, q is not smaller: p before q.
        {"equal parent", {{3, "p"}, {3, "q"}, {1, "s"}}, {"s", "q", "p"}, {"s", "p", "q"}},
        // Distinct keys come out sorted.
        {"distinct", {{5, "5"}, {3, "3"}, {8, "8"}, {1, "1"}, {9, "9"}, {2, "2"}},
         {"1", "3", "2", "5", "9", "8"}, {"1", "2", "3", "5", "8", "9"}},
    };
    for(const auto& c : cases) {
        CQueue queue;
        pushAll(queue, c.Pushed);
        EXPECT_EQ(heapNames(queue), c.Heap) << c.Name;
        EXPECT_EQ(queue.Peek()->Name, c.Heap.front()) << c.Name;
        EXPECT_EQ(popAll(queue), c.Popped) << c.Name;
    }
}

TEST(PriorityQueues, EveryMoveIsReported)
{
    CReportingQueue queue;
    queue.Push(std::make_unique<CItem>(5, "a"));
    queue.Push(std::make_unique<CItem>(3, "b"));
    queue.Push(std::make_unique<CItem>(4, "c"));
    // b climbs over a; c stays under b.
    EXPECT_EQ(queue.Reports, (std::vector<std::string>{"a@0", "b@1", "a@1", "b@0", "c@2"}));
    queue.Reports.clear();
    // c goes to the top, b leaves; a (5) is not smaller than c (4).
    EXPECT_EQ(queue.Pop()->Name, "b");
    EXPECT_EQ(queue.Reports, (std::vector<std::string>{"c@0", "b@-1"}));
    queue.Reports.clear();
    EXPECT_EQ(queue.Pop()->Name, "c");
    EXPECT_EQ(queue.Pop()->Name, "a");
    EXPECT_EQ(queue.Reports, (std::vector<std::string>{"a@0", "c@-1", "a@-1"}));
}

// The heap [a1 b5 c2 d6 e7 f3 g4] (pushed in that order, no element climbs).
TEST(PriorityQueues, RemovalRefillsTheGapUpOrDown)
{
    const std::vector<std::pair<int, std::string>> pushed = {{1, "a"}, {5, "b"}, {2, "c"}, {6, "d"},
                                                             {7, "e"}, {3, "f"}, {4, "g"}};
    const struct {
        int Index;
        std::string Removed;
        std::vector<std::string> Heap;
    } cases[] = {
        // g4 in d's place climbs over b5.
        {3, "d", {"a", "g", "c", "b", "e", "f"}},
        // g4 in b's place neither climbs over a1 nor sinks under d6.
        {1, "b", {"a", "g", "c", "d", "e", "f"}},
        // g4 in c's place sinks under f3.
        {2, "c", {"a", "b", "f", "d", "e", "g"}},
        // g4 in a's place sinks under c2, then under f3.
        {0, "a", {"c", "b", "f", "d", "e", "g"}},
        // The last element leaves nothing to move.
        {6, "g", {"a", "b", "c", "d", "e", "f"}},
    };
    for(const auto& c : cases) {
        CDeletionQueue queue;
        pushAll(queue, pushed);
        ASSERT_EQ(heapNames(queue), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
        const std::unique_ptr<CItem> removed = queue.RemoveAt(c.Index);
        EXPECT_EQ(removed->Name, c.Removed) << c.Index;
        EXPECT_EQ(queue.IndexOf(removed.get()), -1) << c.Index;
        EXPECT_EQ(heapNames(queue), c.Heap) << c.Index;
        expectPositionsKept(queue);
    }
}

TEST(PriorityQueues, DeletionFindsTheElementWhereverItIs)
{
    std::mt19937 random(7);
    CDeletionQueue queue;
    std::vector<const CItem*> held;
    for(int i = 0; i < 200; ++i) {
        auto item = std::make_unique<CItem>(static_cast<int>(random() % 20), std::to_string(i));
        held.push_back(item.get());
        queue.Push(std::move(item));
        expectPositionsKept(queue);
    }
    // Every third element deleted, the others popped in key order.
    for(std::size_t i = 0; i < held.size(); i += 3) {
        const std::unique_ptr<CItem> deleted = queue.Delete(held[i]);
        EXPECT_EQ(deleted.get(), held[i]);
        expectPositionsKept(queue);
    }
    int previous = -1;
    while(!queue.IsEmpty()) {
        const std::unique_ptr<CItem> top = queue.Pop();
        EXPECT_LE(previous, top->Key);
        previous = top->Key;
        EXPECT_EQ(queue.IndexOf(top.get()), -1);
        expectPositionsKept(queue);
    }
}

TEST(PriorityQueues, TheQueueOwnsWhatItHolds)
{
    int destroyed = 0;
    std::unique_ptr<CItem> taken;
    {
        CDeletionQueue queue;
        for(int i = 0; i < 5; ++i) {
            queue.Push(std::make_unique<CItem>(i, std::to_string(i), &destroyed));
        }
        taken = queue.Pop();
        queue.Delete(queue.GetAt(2));
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(taken->Key, 0);
}

TEST(PriorityQueues, BrokenPreconditionsAreInternalErrors)
{
    CDeletionQueue queue;
    EXPECT_NE(InternalErrorSource([&] { queue.Pop(); }), "");
    EXPECT_NE(InternalErrorSource([&] { queue.Peek(); }), "");
    EXPECT_NE(InternalErrorSource([&] { queue.Push(nullptr); }), "");
    pushAll(queue, {{1, "a"}, {2, "b"}});
    EXPECT_NE(InternalErrorSource([&] { queue.RemoveAt(2); }), "");
    EXPECT_NE(InternalErrorSource([&] { queue.RemoveAt(-1); }), "");
    const CItem outsider(1, "outsider");
    EXPECT_NE(InternalErrorSource([&] { queue.Delete(&outsider); }), "");
    EXPECT_EQ(heapNames(queue), (std::vector<std::string>{"a", "b"}));
}

} // namespace

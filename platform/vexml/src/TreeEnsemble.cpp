/*
 * Turns a boosting library's JSON model into compact node arrays, stores and loads them, and
 * evaluates them. ReadLibraryModel parses the text into CJsonValue objects with CJsonReader, and
 * readTree then renumbers the nodes of each tree. Margins walks the trees with leafOf and adds the
 * leaves to the outputs. The walk relies on children standing after their parent: readTree numbers
 * them so, and Serialize checks it on loading. Faults in the JSON raise assertions, while faults
 * in stored data are reported as a bad archive.
 */
#include "TreeEnsemble.h"
#include "ClassicSupport.h"
#include "vexml/StoredLimits.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace VexML {

namespace {

// A value of the library's own JSON output (trusted: its faults are ours).
struct CJsonValue {
    enum TKind { Null, Number, Text, Array, Object } Kind = Null;
    double NumberValue = 0;
    std::string TextValue;
    std::vector<CJsonValue> Items;
    // An object's members: Keys[i] names Items[i].
    std::vector<std::string> Keys;

    // Searches the keys in order, so the first of two equal keys wins, and a missing key is an
    // internal error. The reference points into this value and lives only as long as it does.
    const CJsonValue& operator[](const char* key) const
    {
        BObjAssert(Kind == Object);
        for(std::size_t i = 0; i < Keys.size(); ++i) {
            if(Keys[i] == key) {
                return Items[i];
            }
        }
        BObj::GenerateInternalErrorHere();
    }
    // The model's numbers may come as quoted text, so "5E-1" and 0.5 both give 0.5.
    double AsNumber() const
    {
        BObjAssert(Kind == Number || Kind == Text);
        return Kind == Number ? NumberValue : std::strtod(TextValue.c_str(), nullptr);
    }
};

// A recursive reader with a single cursor, position, that each method moves past what it has
// consumed. It keeps a reference to the text, which must outlive it.
class CJsonReader {
public:
    explicit CJsonReader(const std::string& text) : text(text) {}

    // Reads one value at the cursor and leaves the cursor right behind it. Nested lists call it
    // again through the lambdas, so the depth of recursion follows the nesting of the text.
    CJsonValue Read()
    {
        CJsonValue value;
        skipSpace();
        BObjAssert(position < text.size());
        const char c = text[position];
        if(c == '{') {
            value.Kind = CJsonValue::Object;
            readList('}', [&] {
                skipSpace();
                std::string key = readText();
                skipSpace();
                expect(':');
                value.Keys.push_back(std::move(key));
                value.Items.push_back(Read());
            });
        } else if(c == '[') {
            value.Kind = CJsonValue::Array;
            readList(']', [&] { value.Items.push_back(Read()); });
        } else if(c == '"') {
            value.Kind = CJsonValue::Text;
            value.TextValue = readText();
        } else if(text.compare(position, 4, "null") == 0) {
            position += 4;
        } else {
            value.Kind = CJsonValue::Number;
            char* end = nullptr;
            value.NumberValue = std::strtod(text.c_str() + position, &end);
            // If strtod consumed nothing there was no number here; going on would leave the cursor
            // in place.
            BObjAssert(end != text.c_str() + position);
            position = static_cast<std::size_t>(end - text.c_str());
        }
        return value;
    }

private:
    const std::string& text;
    std::size_t position = 0;

    void skipSpace()
    {
        while(position < text.size() && std::isspace(static_cast<unsigned char>(text[position]))) {
            ++position;
        }
    }
    void expect(char c)
    {
        BObjAssert(position < text.size() && text[position] == c);
        ++position;
    }
    std::string readText()
    {
        expect('"');
        const std::size_t end = text.find('"', position);
        BObjAssert(end != std::string::npos);
        std::string result = text.substr(position, end - position);
        position = end + 1;
        return result;
    }
    // Expects the cursor on the opening bracket and leaves it after the closing one. item must
    // consume exactly one element; for an empty list it is not called.
    template<class TItem>
    void readList(char close, TItem item)
    {
        ++position;
        skipSpace();
        if(position < text.size() && text[position] == close) {
            ++position;
            return;
        }
        for(;;) {
            item();
            skipSpace();
            if(position < text.size() && text[position] == ',') {
                ++position;
                continue;
            }
            expect(close);
            return;
        }
    }
};

// The live nodes of a library tree, numbered from the root so that children
// come after their parent.
std::vector<CTreeNode> readTree(const CJsonValue& tree)
{
    const CJsonValue& left = tree["left_children"];
    const CJsonValue& right = tree["right_children"];
    const CJsonValue& features = tree["split_indices"];
    const CJsonValue& values = tree["split_conditions"];
    const CJsonValue& defaultLeft = tree["default_left"];
    const std::size_t count = left.Items.size();
    BObjAssert(count > 0 && right.Items.size() == count && features.Items.size() == count &&
        values.Items.size() == count && defaultLeft.Items.size() == count);
    std::vector<CTreeNode> nodes;
    // The list is also the queue of a breadth-first walk: it grows while the loop reads it. If the
    // root has library children 3 and 4, it becomes {0, 3, 4} and the root gets Left = 1 and Right
    // = 2. Library nodes that cannot be reached from the root are dropped.
    std::vector<int> order{0}; // library ids in our order
    for(std::size_t next = 0; next < order.size(); ++next) {
        const auto id = static_cast<std::size_t>(order[next]);
        // The size limit also ends the walk if the child links form a cycle, because the list
        // would then outgrow the number of nodes.
        BObjAssert(id < count && order.size() <= count);
        CTreeNode node;
        node.Feature = static_cast<int>(features.Items[id].AsNumber());
        node.Value = static_cast<float>(values.Items[id].AsNumber());
        node.DefaultLeft = defaultLeft.Items[id].AsNumber() != 0;
        const int leftId = static_cast<int>(left.Items[id].AsNumber());
        // A negative child marks a leaf, which keeps the default -1 in both links. Its Value then
        // holds the leaf's output, taken from the same array as the thresholds.
        if(leftId >= 0) {
            node.Left = static_cast<int>(order.size());
            order.push_back(leftId);
            node.Right = static_cast<int>(order.size());
            order.push_back(static_cast<int>(right.Items[id].AsNumber()));
        }
        nodes.push_back(node);
    }
    return nodes;
}

// Goes from node 0 to a leaf. The index grows with each step, so the loop ends. The comparison is
// strict: with a threshold of 2.5, 2.4 goes left and 2.5 goes right.
float leafOf(const std::vector<CTreeNode>& tree, const CFloatVector& vector)
{
    int index = 0;
    while(tree[static_cast<std::size_t>(index)].Left >= 0) {
        const CTreeNode& node = tree[static_cast<std::size_t>(index)];
        const float value = vector[node.Feature];
        const bool left = std::isnan(value) ? node.DefaultLeft : value < node.Value;
        index = left ? node.Left : node.Right;
    }
    return tree[static_cast<std::size_t>(index)].Value;
}

} // namespace

std::vector<float> CTreeEnsemble::Margins(const CFloatVectorDesc& data, int iterations) const
{
    CFloatVector vector(FeatureCount);
    for(int i = 0; i < data.Size; ++i) {
        const int index = data.Indexes != nullptr ? data.Indexes[i] : i;
        // Features beyond those known in training are ignored, as no split can test them.
        if(index < FeatureCount) {
            vector.SetAt(index, data.Values[i]);
        }
    }
    std::vector<float> margins(static_cast<std::size_t>(GroupCount), BaseMargin);
    // Each iteration adds one tree per output. With GroupCount 3, two iterations use trees 0 to 5,
    // and tree 4 adds to output 1. The product is formed in size_t, and asking for more iterations
    // than exist simply uses all trees.
    const std::size_t treeCount = static_cast<std::size_t>(iterations) * static_cast<std::size_t>(GroupCount);
    for(std::size_t t = 0; t < treeCount && t < Trees.size(); ++t) {
        margins[t % static_cast<std::size_t>(GroupCount)] += leafOf(Trees[t], vector);
    }
    return margins;
}

void CTreeEnsemble::Serialize(BObj::CArchive& archive)
{
    constexpr int nodeBytes = 4 + 4 + 4 + 4 + 1;
    if(archive.IsStoring()) {
        archive << FeatureCount << GroupCount << BaseMargin << static_cast<int>(Trees.size());
    } else {
        FeatureCount = ReadStoredCount(archive, 0, MaxStoredCount, 0);
        // At least 1, because the tree count is divided by it here and in Iterations.
        GroupCount = ReadStoredCount(archive, 1, MaxStoredCount, 0);
        archive >> BaseMargin;
        // The smallest tree is its node count and one node: 4 + 17 = 21 bytes.
        const int treeCount = ReadStoredCount(archive, 0, MaxStoredCount, 4 + nodeBytes);
        if(treeCount % GroupCount != 0) {
            archive.GenerateBadArchive();
        }
        Trees.assign(static_cast<std::size_t>(treeCount), {});
    }
    for(std::vector<CTreeNode>& tree : Trees) {
        if(archive.IsStoring()) {
            archive << static_cast<int>(tree.size());
        } else {
            // A tree needs at least one node, since leafOf reads node 0 without asking.
            tree.assign(static_cast<std::size_t>(ReadStoredCount(archive, 1, MaxStoredCount, nodeBytes)), {});
        }
        for(std::size_t i = 0; i < tree.size(); ++i) {
            CTreeNode& node = tree[i];
            archive.Serialize(node.Left);
            archive.Serialize(node.Right);
            archive.Serialize(node.Feature);
            archive.Serialize(node.Value);
            archive.Serialize(node.DefaultLeft);
            if(archive.IsLoading()) {
                const int count = static_cast<int>(tree.size());
                // In a tree of 5 nodes, node 2 may only have children 3 and 4. This keeps leafOf
                // inside the array and free of loops, and the feature check keeps its lookup
                // inside the vector. A leaf's feature is not checked, as it is never read.
                const int after = static_cast<int>(i) + 1;
                const bool leaf = node.Left == -1 && node.Right == -1;
                const bool split = node.Left >= after && node.Left < count && node.Right >= after && node.Right < count &&
                    node.Feature >= 0 && node.Feature < FeatureCount;
                if(!leaf && !split) {
                    archive.GenerateBadArchive();
                }
            }
        }
    }
}

CTreeEnsemble ReadLibraryModel(const std::string& json, int featureCount)
{
    const CJsonValue root = CJsonReader(json).Read();
    // These references point into root, which therefore has to stay alive to the end of the
    // function.
    const CJsonValue& learner = root["learner"];
    const CJsonValue& parameters = learner["learner_model_param"];
    const CJsonValue& model = learner["gradient_booster"]["model"];
    // With more parallel trees an iteration would hold more than GroupCount trees, and the
    // counting in Margins and Iterations would no longer hold.
    BObjAssert(model["gbtree_model_param"]["num_parallel_tree"].AsNumber() == 1);
    CTreeEnsemble ensemble;
    ensemble.FeatureCount = featureCount;
    // A class count of 0, used for models with a single output, becomes one group.
    ensemble.GroupCount = std::max(1, static_cast<int>(parameters["num_class"].AsNumber()));
    const double baseScore = parameters["base_score"].AsNumber();
    // The logistic objective keeps its base score as a probability.
    const bool logistic = learner["objective"]["name"].TextValue == "binary:logistic";
    // The inverse of the logistic function brings the probability to the scale of the leaves: 0.5
    // gives a margin of 0, and 0.8 gives about 1.39.
    ensemble.BaseMargin = static_cast<float>(logistic ? -std::log(1.0 / baseScore - 1.0) : baseScore);
    const CJsonValue& groups = model["tree_info"];
    const CJsonValue& trees = model["trees"];
    BObjAssert(groups.Items.size() == trees.Items.size() && trees.Items.size() % ensemble.GroupCount == 0);
    for(std::size_t t = 0; t < trees.Items.size(); ++t) {
        // The library's own group of each tree must match t mod GroupCount, because the groups
        // themselves are not kept.
        BObjAssert(static_cast<int>(groups.Items[t].AsNumber()) == static_cast<int>(t % ensemble.GroupCount));
        ensemble.Trees.push_back(readTree(trees.Items[t]));
        for(const CTreeNode& node : ensemble.Trees.back()) {
            BObjAssert(node.Left < 0 || (node.Feature >= 0 && node.Feature < featureCount));
        }
    }
    return ensemble;
}

} // namespace VexML

// The cross-validation model search: its grids and families, the choice
// among candidates with its progress messages, and, end to end, a learner
// chosen for a three-class problem, trained one versus all, stored as a
// classifier pattern file and read back in a fresh process.
#include "LearningTestModels.h"
#include "cnn/CrossValidationTrainingModelFinder.h"
#include "support/TempFolder.h"
#include "brioobj/File.h"
#include "brioobj/Trace.h"
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// The model search is checked from the outside: by the progress messages a recorder collects, by
// the trace lines captured around a call, and by comparing the address of the returned learner
// with those a test family handed out. The last two tests form a pair. The first searches, trains,
// writes a pattern file and starts this same program again; the second, running in that new
// process, reads the file and writes its answers for the first to compare. The environment
// declared here is what the child process inherits.
extern char** environ;

namespace {

using Finder = Image::CCrossValidationTrainingModelFinder;
using TestSupport::InternalErrorSource;

// Every message of a search, with its percent.
class CProgressRecorder : public Image::IModelFinderCallback {
public:
    std::vector<std::pair<int, std::string>> Messages;

    void ReportProgress(int percent, const BObj::CUnicodeString& message) override
    {
        // Kept as UTF-8 so that tests can compare with ordinary string literals.
        Messages.emplace_back(percent, BObj::Utf16ToUtf8(message.View()));
    }
};

// A family of SVMs on given parameter blocks that remembers what it made.
class CSvmFamily : public Image::ICrossValidationModels {
public:
    CSvmFamily(const VexML::CSvm::CParams& defaultParams, std::vector<VexML::CSvm::CParams> candidateParams) :
        defaultParams(defaultParams),
        candidateParams(std::move(candidateParams))
    {
    }

    // Default and Candidates do not own anything: the learners belong to the caller of the two
    // create methods. After a search the learners not chosen may be gone, so these pointers are
    // for comparing addresses, not for use.
    const VexML::ITrainingModel* Default = nullptr;
    std::vector<const VexML::ITrainingModel*> Candidates;

    std::unique_ptr<VexML::ITrainingModel> CreateDefaultModel() override
    {
        auto model = std::make_unique<VexML::CSvm>(defaultParams);
        Default = model.get();
        return model;
    }
    void CreateModels(Image::TTrainingModels& models) override
    {
        // Candidates are made in the order of the given blocks, so Candidates[1] is the learner
        // that the search's messages call number 1. The address noted stays valid when the vector
        // grows, because growth moves the owning pointers and not the learners.
        for(const VexML::CSvm::CParams& params : candidateParams) {
            models.push_back(std::make_unique<VexML::CSvm>(params));
            Candidates.push_back(models.back().get());
        }
    }
    bool NeedsOneVersusAll() const override { return true; }

private:
    const VexML::CSvm::CParams defaultParams;
    const std::vector<VexML::CSvm::CParams> candidateParams;
};

VexML::CSvm::CParams LinearSvm()
{
    VexML::CSvm::CParams params;
    // Only the tolerance is set; the kernel and the error weight keep the defaults of CParams.
    params.Tolerance = 0.001;
    return params;
}

// An RBF SVM whose kernel is almost constant: it cannot separate the classes.
VexML::CSvm::CParams FlatSvm()
{
    VexML::CSvm::CParams params;
    params.KernelType = VexML::CSvm::KT_RBF;
    // An RBF kernel is exp(-gamma * d²). At a squared distance of 8, for example, this gamma gives
    // about 0.999992, so distant points look nearly identical.
    params.Gamma = 1e-6;
    params.ErrorWeight = 1e-3;
    return params;
}

BObj::CPtr<const VexML::IProblem> SmallProblem()
{
    return VexMLTest::SeparableProblem(40).Ptr();
}

// Swaps the trace sink for one that collects, runs the action and returns the text traced
// meanwhile. Some tests use it just to keep the output of a search out of the log.
std::vector<std::string> Lines(const std::function<void()>& action)
{
    std::vector<std::string> lines;
    const BObj::TTraceSink previous =
        BObj::SetTraceSink([&](const BObj::CUnicodeString& text) { lines.push_back(BObj::Utf16ToUtf8(text.View())); });
    action();
    // The collecting sink refers to the local vector, so the previous sink has to be back before
    // this function returns.
    BObj::SetTraceSink(previous);
    return lines;
}

TEST(SpaceIterators, GridsApplyTheirStepInTheirOwnType)
{
    Image::CLogSpaceIterator<double> log(1e-05, 10.0, 10);
    std::vector<double> expected;
    // The expected values come from repeated multiplication, because the comparison is exact and a
    // power function could differ in the last bit.
    for(double value = 1e-05; expected.size() < 10; value *= 10.0) {
        expected.push_back(value);
    }
    EXPECT_EQ(log.GetValues(), expected);
    EXPECT_EQ(log.GetValues(), expected); // reset before every walk
    Image::CLinearSpaceIterator<float> linear(0.1f, 0.25f, 4);
    // The sums are written out in float, step by step from the left. Adding in double, or
    // multiplying the step by an index, could round differently.
    EXPECT_EQ(linear.GetValues(), (std::vector<float>{0.1f, 0.1f + 0.25f, 0.1f + 0.25f + 0.25f, 0.1f + 0.25f + 0.25f + 0.25f}));
    // GetValues has just walked through all four values, so one more step is an error and does not
    // wrap around.
    EXPECT_EQ(InternalErrorSource([&] { linear.GetNext(); }), "SpaceIterators");
    // A grid without values is refused when it is constructed, not when it is walked.
    EXPECT_EQ(InternalErrorSource([] { Image::CLogSpaceIterator<double>(1.0, 2.0, 0); }), "SpaceIterators");
}

TEST(ClassficationTasks, RadialBasisFamiliesHaveAHundredCandidatesErrorWeightFirst)
{
    for(const int family : {0, 2, 3}) {
        SCOPED_TRACE(family);
        const BObj::CPtr<Image::ICrossValidationModels> models =
            Image::CreateCrossValidationModels(Image::CSearchSpace{}, family);
        EXPECT_TRUE(models->NeedsOneVersusAll());
        EXPECT_NE(models->CreateDefaultModel(), nullptr);
        // The family is asked twice, since the second request must again give the full grid and
        // not continue where the first walk ended.
        for(int ask = 0; ask < 2; ++ask) {
            Image::TTrainingModels candidates;
            const std::vector<std::string> lines = Lines([&] { models->CreateModels(candidates); });
            EXPECT_EQ(candidates.size(), 100u);
            ASSERT_EQ(lines.size(), 100u);
            EXPECT_EQ(lines[0], "0, err=0.000010 gamma=0.000010\n");
            EXPECT_EQ(lines[1], "1, err=0.000010 gamma=0.000100\n");
            // The gamma runs fastest: candidate number = 10 * error weight index + gamma index.
            // Number 10 is therefore the second error weight with the first gamma, and number 99
            // the last of both, 1e-5 * 10^9 = 10000.
            EXPECT_EQ(lines[10], "10, err=0.000100 gamma=0.000010\n");
            EXPECT_EQ(lines[99], "99, err=10000.000000 gamma=10000.000000\n");
        }
    }
    EXPECT_EQ(InternalErrorSource([] { Image::CreateCrossValidationModels(Image::CSearchSpace{}, 4); }),
        "ClassficationTasks");
}

TEST(CrossValidationTrainingModelFinder, DefaultKindNeedsNoProblem)
{
    Finder finder;
    Finder::CResult result;
    // Without SetParams the search refuses and leaves the result empty.
    EXPECT_EQ(InternalErrorSource([&] { finder.FindModel(0, result); }), "CrossValidationTrainingModelFinder");
    EXPECT_FALSE(result.HasModel());
    Finder::CParams params;
    params.Kind = Finder::DefaultModelKind;
    finder.SetParams(params);
    for(const int family : {0, 2, 3}) {
        // Reset before each call, so that a true left by the previous family cannot satisfy the
        // check.
        result.NeedsOneVersusAll = false;
        finder.FindModel(family, result);
        ASSERT_TRUE(result.HasModel());
        EXPECT_NE(dynamic_cast<VexML::CSvm*>(result.Model.get()), nullptr);
        EXPECT_TRUE(result.NeedsOneVersusAll);
    }
    params.Kind = 3;
    finder.SetParams(params);
    EXPECT_EQ(InternalErrorSource([&] { finder.FindModel(0, result); }), "CrossValidationTrainingModelFinder");
}

// The percent after each candidate: the share done, rounded up, exactly 100 at the end.
TEST(CrossValidationTrainingModelFinder, PercentsEndAtExactlyOneHundred)
{
    // With 7 candidates the third gives 300 / 7 = 42.86 and so 43; with 3 candidates the first
    // gives 33.3 and so 34.
    const struct {
        int Count;
        std::vector<int> Percents; // empty: only the end is checked
    } cases[] = {
        {1, {100}},
        {3, {34, 67, 100}},
        {7, {15, 29, 43, 58, 72, 86, 100}},
        {11, {10, 19, 28, 37, 46, 55, 64, 73, 82, 91, 100}},
        {100, {}},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.Count);
        // All candidates are the same learner, as only their number matters here.
        CSvmFamily family(LinearSvm(), std::vector<VexML::CSvm::CParams>(static_cast<std::size_t>(c.Count), LinearSvm()));
        BObj::CPtr<CProgressRecorder> recorder(new CProgressRecorder());
        Image::FindModelByCrossValidation(family, SmallProblem(), 2, recorder.Ptr());
        const std::vector<std::pair<int, std::string>>& messages = recorder->Messages;
        // The four extra messages are the start, the class filter, the default's result and the
        // final choice.
        ASSERT_EQ(messages.size(), static_cast<std::size_t>(c.Count) + 4);
        std::vector<int> percents;
        for(int i = 0; i < c.Count; ++i) {
            // Three messages precede the first candidate's, hence the offset.
            percents.push_back(messages[static_cast<std::size_t>(i) + 3].first);
        }
        // With 100 candidates each share is a whole number. Rounding up a value with a tiny
        // floating-point excess would show here: 0.07 * 100 in double is slightly above 7 and
        // would become 8.
        if(c.Count == 100) {
            for(int i = 0; i < 100; ++i) {
                EXPECT_EQ(percents[static_cast<std::size_t>(i)], i + 1);
            }
        } else {
            EXPECT_EQ(percents, c.Percents);
        }
        EXPECT_EQ(messages.back().first, 100);
    }
}

TEST(CrossValidationTrainingModelFinder, EqualCandidatesKeepTheDefault)
{
    // Default and candidates have equal parameters and so equal results; a tie must not replace
    // the default.
    CSvmFamily family(LinearSvm(), {LinearSvm(), LinearSvm()});
    BObj::CPtr<CProgressRecorder> recorder(new CProgressRecorder());
    const std::unique_ptr<VexML::ITrainingModel> chosen =
        Image::FindModelByCrossValidation(family, SmallProblem(), 4, recorder.Ptr());
    EXPECT_EQ(chosen.get(), family.Default);
    const std::vector<std::pair<int, std::string>>& messages = recorder->Messages;
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[0], std::make_pair(0, std::string("Starting cross-validation")));
    EXPECT_EQ(messages[1], std::make_pair(0, std::string("Before filter classes: 2, after filter 2")));
    const std::string prefix = "Default result: ";
    ASSERT_EQ(messages[2].second.substr(0, prefix.size()), prefix);
    // The statistics are cut from the default's message and expected word for word in the later
    // ones. This holds only if every learner is tried on the same folds and gives the same result
    // each time.
    const std::string statistics = messages[2].second.substr(prefix.size());
    EXPECT_EQ(statistics.substr(0, 5), "mean=");
    EXPECT_EQ(messages[2].first, 0);
    EXPECT_EQ(messages[3], std::make_pair(50, "Result 0: " + statistics));
    EXPECT_EQ(messages[4], std::make_pair(100, "Result 1: " + statistics));
    EXPECT_EQ(messages[5], std::make_pair(100, "Return default model, " + statistics));
}

TEST(CrossValidationTrainingModelFinder, StrictlyBetterCandidateWins)
{
    // Candidate 0 only ties with the poor default, candidate 1 is better, and candidate 2 ties
    // with 1. The answer 1 shows both that a better learner wins and that the first of equals is
    // kept.
    CSvmFamily family(FlatSvm(), {FlatSvm(), LinearSvm(), LinearSvm()});
    BObj::CPtr<CProgressRecorder> recorder(new CProgressRecorder());
    const std::unique_ptr<VexML::ITrainingModel> chosen =
        Image::FindModelByCrossValidation(family, SmallProblem(), 4, recorder.Ptr());
    ASSERT_EQ(family.Candidates.size(), 3u);
    EXPECT_EQ(chosen.get(), family.Candidates[1]);
    EXPECT_EQ(recorder->Messages.back().first, 100);
    EXPECT_EQ(recorder->Messages.back().second.substr(0, 16), "Return 1 model, ");
}

TEST(CrossValidationTrainingModelFinder, SmallClassesAreLeftOutOfTheSearch)
{
    // Classes of 12, 3 and 9 vectors: with 4 folds the middle class is left out.
    BObj::CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(2, 3));
    for(int i = 0; i < 24; ++i) {
        const int c = i < 12 ? 0 : (i < 15 ? 1 : 2);
        VexML::CFloatVector point(2);
        // The first coordinate keeps the classes apart: about 0 to 0.11 for class 0, 1.12 to 1.14
        // for class 1 and 2.15 to 2.23 for class 2.
        point.SetAt(0, static_cast<float>(c) + 0.01f * i);
        point.SetAt(1, static_cast<float>(i % 3));
        problem->Add(point, 1.0, c);
    }
    CSvmFamily family(LinearSvm(), {LinearSvm()});
    BObj::CPtr<CProgressRecorder> recorder(new CProgressRecorder());
    Image::FindModelByCrossValidation(family, problem.Ptr(), 4, recorder.Ptr());
    ASSERT_GE(recorder->Messages.size(), 2u);
    // Classes of 12 and 9 vectors reach the 4 folds, the class of 3 does not.
    EXPECT_EQ(recorder->Messages[1].second, "Before filter classes: 3, after filter 2");
    // With 10 folds only class 0 is large enough: the default, without cross-validation.
    CSvmFamily unsearched(LinearSvm(), {LinearSvm()});
    // The recorder is reused, so the messages of the first search have to go before the next
    // count.
    recorder->Messages.clear();
    const std::unique_ptr<VexML::ITrainingModel> chosen =
        Image::FindModelByCrossValidation(unsearched, problem.Ptr(), 10, recorder.Ptr());
    EXPECT_EQ(chosen.get(), unsearched.Default);
    // The family was never asked for candidates: the search ends before CreateModels, and before
    // the filter message as well.
    EXPECT_TRUE(unsearched.Candidates.empty());
    ASSERT_EQ(recorder->Messages.size(), 1u);
    EXPECT_EQ(recorder->Messages[0].second, "Starting cross-validation");
}

TEST(CrossValidationTrainingModelFinder, WithoutCallbackTheGridsStillTrace)
{
    VexML::CSvm::CParams params = LinearSvm();
    const Image::CLogSpaceIterator<double> grid(0.1, 10.0, 2);
    // The same two-value grid, 0.1 and 1, serves for error weight and gamma, which makes four
    // candidates.
    const BObj::CPtr<Image::CBinarySvmCVModels> family(new Image::CBinarySvmCVModels(params, grid, grid));
    std::unique_ptr<VexML::ITrainingModel> chosen;
    const std::vector<std::string> lines =
        Lines([&] { chosen = Image::FindModelByCrossValidation(*family, SmallProblem(), 2, nullptr); });
    EXPECT_NE(chosen, nullptr);
    // The whole trace must equal these four lines, so without a callback the progress messages may
    // not appear in the trace instead.
    EXPECT_EQ(lines, (std::vector<std::string>{"0, err=0.100000 gamma=0.100000\n", "1, err=0.100000 gamma=1.000000\n",
                         "2, err=1.000000 gamma=0.100000\n", "3, err=1.000000 gamma=1.000000\n"}));
}

// Three classes: x < -0.3, x > 0.3 with y < 0, and x > 0.3 with y > 0.
BObj::CPtr<VexML::CMemoryProblem> ThreeClasses(int count, unsigned seed)
{
    // Returning -1 leaves a point out, which opens gaps between the classes: (0.5, -0.5) is class
    // 1, while (0.5, 0.05) and (0, 0.5) belong to none. A problem therefore ends up with fewer
    // vectors than the count passed in.
    return VexMLTest::PointsProblem(count, 3, seed, [](float x, float y) {
        if(x < -0.3f) {
            return 0;
        }
        if(x > 0.3f && std::fabs(y) > 0.1f) {
            return y < 0 ? 1 : 2;
        }
        return -1;
    });
}

// The held-out vectors that the fresh process classifies.
BObj::CPtr<VexML::CMemoryProblem> HeldOut()
{
    // The seed differs from that of the training problem, so these are other points. Both
    // processes generate them from the same seed, so they need not be handed over in a file.
    return ThreeClasses(300, 91);
}

const char* const ReloadFolderVariable = "IA_TEST_ICP_RELOAD_FOLDER";

// Runs this test program again with only the given test and the variable set.
int RunChild(const std::string& test, const std::string& folder)
{
    // On Linux this link leads to the running executable, whatever path or working directory it
    // was started with.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + test;
    std::vector<std::string> environment;
    for(char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    environment.push_back(std::string(ReloadFolderVariable) + "=" + folder);
    std::vector<char*> envp;
    // The pointers are taken only after the last string has been added, because a growing vector
    // may move its strings and leave earlier pointers dangling.
    for(std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    // The environment array, like argv below, has to end with a null pointer.
    envp.push_back(nullptr);
    // The argument array takes non-const pointers, so the path is copied into a string that data()
    // may expose for writing.
    std::string programCopy = program;
    char* argv[] = {programCopy.data(), filter.data(), nullptr};
    pid_t child = 0;
    if(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, like one that could not be started, so 0 means that it
    // ran to its end and reported success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<int> Classified(const Image::CClassifierWrapper& wrapper, const VexML::IProblem& problem)
{
    std::vector<int> classes;
    for(int i = 0; i < problem.GetVectorCount(); ++i) {
        const VexML::CFloatVectorDesc row = problem.GetMatrix().GetRow(i);
        // Two values are passed per row, in column order, which suits wrappers with exactly two
        // feature ids.
        classes.push_back(wrapper.Classify({row.GetValue(0), row.GetValue(1)}));
    }
    return classes;
}

// Chooses a learner for the three classes with the radial-basis family,
// trains it one versus all and stores it as a classifier pattern; a fresh
// process reads the file and classifies held-out vectors as this one does.
TEST(CrossValidationTrainingModelFinder, ChosenLearnerSurvivesAsClassifierPatternInAFreshProcess)
{
    const BObj::CPtr<VexML::CMemoryProblem> problem = ThreeClasses(300, 37);
    Finder finder;
    Finder::CParams params;
    params.Kind = Finder::CrossValidationKind;
    params.Problem = problem.Ptr();
    params.FoldsCount = 5;
    BObj::CPtr<CProgressRecorder> recorder(new CProgressRecorder());
    params.Callback = recorder.Ptr();
    finder.SetParams(params);
    Finder::CResult result;
    // The captured lines are dropped; this call just keeps the hundred lines of the grid out of
    // the test's output.
    Lines([&] { finder.FindModel(0, result); });
    ASSERT_TRUE(result.HasModel());
    ASSERT_TRUE(result.NeedsOneVersusAll);
    const std::vector<std::pair<int, std::string>>& messages = recorder->Messages;
    // 104 is 100 candidates and the four messages around them, so indexes 102 and 103 are the last
    // candidate and the final choice.
    ASSERT_EQ(messages.size(), 104u);
    for(std::size_t i = 1; i < messages.size(); ++i) {
        EXPECT_LE(messages[i - 1].first, messages[i].first);
    }
    EXPECT_EQ(messages[102].first, 100);
    EXPECT_EQ(messages[103].first, 100);
    // The almost constant kernel of the default cannot win here.
    EXPECT_EQ(messages[103].second.find("Return default"), std::string::npos);

    // Training the chosen learner twice gives the same model.
    VexML::COneVersusAll oneVersusAll(*result.Model);
    const BObj::CPtr<VexML::IModel> model = oneVersusAll.Train(*problem);
    // Learners are compared through their stored bytes, which is stricter than comparing classes
    // for some vectors.
    EXPECT_EQ(CnnTest::ModelForm(oneVersusAll.Train(*problem)), CnnTest::ModelForm(model));

    // The record is loaded and stored once more, so the file on disk holds what the wrapper itself
    // writes and not what the test helper composed.
    const CnnTest::TBytes pattern = CnnTest::StoredWrapper(*CnnTest::LoadedWrapper(
        CnnTest::WrapperForm(2, u"three classes", 3, {0, 1}, CnnTest::ModelForm(model))));
    TestSupport::CTempFolder folder("ia-icp");
    // Built from a pair of iterators, the string keeps zero bytes inside the pattern.
    folder.Write("three.icp", std::string(pattern.begin(), pattern.end()));
    // The test is named here as text and must match the TEST below; the exit code alone is weak
    // evidence, since a skipped or unmatched test also ends with 0. The comparison of the answers
    // closes that gap.
    ASSERT_EQ(RunChild("ClassifierPatternInFreshProcess.ClassifiesHeldOutVectors", folder.Path()), 0);

    const BObj::CPtr<VexML::CMemoryProblem> heldOut = HeldOut();
    const std::vector<int> inThisProcess = Classified(*CnnTest::LoadedWrapper(pattern), *heldOut);
    std::vector<int> inFreshProcess;
    std::ifstream answers(folder.Path("answers.txt"));
    // Reading stops at the first failed extraction, which is normally the end of the file. A
    // missing file gives an empty list and so a failed comparison.
    for(int c = 0; answers >> c;) {
        inFreshProcess.push_back(c);
    }
    EXPECT_EQ(inFreshProcess, inThisProcess);
    int correct = 0;
    for(int i = 0; i < heldOut->GetVectorCount(); ++i) {
        // The size is checked first because the comparison above does not stop the test, and a
        // child that wrote too few answers must not cause a read past the end. Missing answers
        // count as wrong.
        correct += inFreshProcess.size() > static_cast<std::size_t>(i) && inFreshProcess[static_cast<std::size_t>(i)] == heldOut->GetClass(i) ? 1 : 0;
    }
    // 200 held-out vectors; at least 98 % of them right.
    ASSERT_EQ(heldOut->GetVectorCount(), 200);
    EXPECT_GE(correct, 196);
}

// The fresh process of the test above: reads the pattern file and writes the
// class of every held-out vector.
TEST(ClassifierPatternInFreshProcess, ClassifiesHeldOutVectors)
{
    const char* folder = std::getenv(ReloadFolderVariable);
    // In an ordinary run of all tests the variable is absent and there is no file to read, so the
    // test steps aside.
    if(folder == nullptr) {
        GTEST_SKIP() << "runs in the process that the search test starts";
    }
    BObj::CFile file(BObj::CUnicodeString(BObj::Utf8ToUtf16(std::string(folder) + "/three.icp")), BObj::CFile::ReadFlags);
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    Image::CClassifierWrapper wrapper;
    wrapper.Serialize(archive);
    // Checked before classifying, since Classified hands over two values per vector.
    ASSERT_EQ(wrapper.GetFeaturesCount(), 2);
    ASSERT_EQ(wrapper.GetClassesCount(), 3);
    // One class per line, in the order of the held-out vectors. The stream is closed when the test
    // body ends, and the parent reads the file only after waiting for this process.
    std::ofstream answers(std::string(folder) + "/answers.txt");
    for(const int c : Classified(wrapper, *HeldOut())) {
        answers << c << "\n";
    }
}

} // namespace

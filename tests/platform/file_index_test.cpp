// The layer's index of a folder's names (what answers a name in other
// letters or a short name, and which short names a new name must not take)
// on real folders that plain programs change at the same time: another
// process that makes a name the moment the layer's own appears, on any CPU
// or on the layer's, this process right after a call, a flood of changes
// beyond what the kernel queues, folders removed or moved under the index,
// the forked child of a process that indexes, and a process whose watches
// the kernel refuses. A name there before a call began is seen by that call.
#include <windows.h>
#include <w32test.h>

#include "common/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <string>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A fresh layer root per test, with drive C made.
class FolderIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root_.path().empty());
        GetFileAttributesA("C:\\");
    }

    // Host path of a path below drive C's folder ("a/b" -> <root>/drive_c/a/b).
    std::string host(const std::string &below) const { return root_.path() + "/drive_c/" + below; }

    testcommon::TempRoot root_;
};

// Makes the host file `path` as a plain program does; true when made.
bool makeHostFile(const std::string &path)
{
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return file >= 0 && close(file) == 0;
}

// Makes `path` through the layer, only where no file has the name; true when made.
bool makeWin32File(const std::string &path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    return file != INVALID_HANDLE_VALUE && CloseHandle(file);
}

// "" when the layer finds `path`, else why not.
std::string findsFile(const std::string &path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "not found (error " + std::to_string(GetLastError()) + ")";
    CloseHandle(file);
    return {};
}

// "" when a call that makes a file only where none has the name refused
// (`made` false) as it must where one has it, else what it did.
std::string refusedAsExisting(bool made)
{
    if (made)
        return "made a second file beside the one that has the name";
    return GetLastError() == ERROR_FILE_EXISTS ? "" : "failed with error " + std::to_string(GetLastError());
}

// Holds this process, and the children it forks meanwhile, on the one CPU
// it runs on while it lives.
class OneCpu {
public:
    OneCpu()
    {
        if (sched_getaffinity(0, sizeof before_, &before_) != 0)
            return;
        int cpu = sched_getcpu();
        for (int i = 0; i < CPU_SETSIZE && (cpu < 0 || !CPU_ISSET(cpu, &before_)); ++i)
            cpu = CPU_ISSET(i, &before_) ? i : -1;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pinned_ = cpu >= 0 && sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCpu()
    {
        if (pinned_)
            sched_setaffinity(0, sizeof before_, &before_);
    }
    OneCpu(const OneCpu &) = delete;
    OneCpu &operator=(const OneCpu &) = delete;
    bool pinned() const { return pinned_; }

private:
    cpu_set_t before_;
    bool pinned_ = false;
};

// A plain program (a child process that never calls the layer) watching a
// host folder through inotify: the moment a name "a<N>" appears there, it
// makes "X<N>.TXT" beside it, then tells N.
class InotifyOutsider {
public:
    explicit InotifyOutsider(const std::string &folder)
    {
        int told[2];
        if (pipe2(told, O_CLOEXEC) != 0)
            return;
        // Watching before this returns: no name of the test's goes unseen.
        const int watcher = inotify_init1(IN_CLOEXEC);
        if (watcher >= 0 && inotify_add_watch(watcher, folder.c_str(), IN_CREATE) >= 0)
            child_ = fork();
        if (child_ == 0) {
            close(told[0]);
            answer(watcher, folder, told[1]);
            _exit(0);
        }
        if (watcher >= 0)
            close(watcher);
        close(told[1]);
        told_ = told[0];
    }
    ~InotifyOutsider()
    {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (told_ >= 0)
            close(told_);
    }
    InotifyOutsider(const InotifyOutsider &) = delete;
    InotifyOutsider &operator=(const InotifyOutsider &) = delete;

    bool running() const { return child_ > 0; }

    // Waits until the outsider has made X<round>.TXT; false when it could not.
    bool await(int round)
    {
        int made = -1;
        return read(told_, &made, sizeof made) == sizeof made && made == round;
    }

private:
    // The outsider's life: reacts to each "a<N>" made in `folder`.
    [[noreturn]] static void answer(int watcher, const std::string &folder, int told)
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = read(watcher, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                _exit(1);
            for (ssize_t at = 0; at < got;) {
                const auto &event = *reinterpret_cast<const inotify_event *>(buffer + at);
                at += static_cast<ssize_t>(sizeof event + event.len);
                int round = -1;
                char rest = 0;
                if (event.len == 0 || std::sscanf(event.name, "a%d%c", &round, &rest) != 1)
                    continue;
                const int made = makeHostFile(folder + "/X" + std::to_string(round) + ".TXT") ? round : -1;
                if (write(told, &made, sizeof made) != sizeof made)
                    _exit(1);
            }
        }
    }

    pid_t child_ = -1;
    int told_ = -1;
};

// What the layer is asked of "x<N>.txt" once a plain program made
// "X<N>.TXT": "" when it answered right, else what went wrong.
struct Question {
    const char *call;
    std::function<std::string(const std::string &folder, int round)> ask; // folder as "C:\\Name"
};

const Question kQuestions[] = {
    {"CreateFileA CREATE_NEW",
     [](const std::string &folder, int round) {
         return refusedAsExisting(makeWin32File(folder + "\\x" + std::to_string(round) + ".txt"));
     }},
    {"CopyFileA without overwrite",
     [](const std::string &folder, int round) {
         return refusedAsExisting(CopyFileA((folder + "\\source.dat").c_str(),
                                            (folder + "\\x" + std::to_string(round) + ".txt").c_str(), TRUE));
     }},
    {"CreateFileA OPEN_EXISTING",
     [](const std::string &folder, int round) { return findsFile(folder + "\\x" + std::to_string(round) + ".txt"); }},
};

TEST_F(FolderIndexTest, NamesAPlainProgramMakesWhileTheLayerMakesItsOwnAreSeen)
{
    constexpr int kRounds = 300;
    enum class Outsider { ThisProcessRightAfter, WokenByInotify, WokenByInotifyOnOneCpu };
    const struct {
        const char *who;
        Outsider outsider;
    } outsiders[] = {
        {"this process, right after the layer's call", Outsider::ThisProcessRightAfter},
        {"another process woken by inotify", Outsider::WokenByInotify},
        {"another process woken by inotify, on the layer's CPU", Outsider::WokenByInotifyOnOneCpu},
    };
    int folderNumber = 0;
    for (const auto &o : outsiders) {
        for (const Question &q : kQuestions) {
            SCOPED_TRACE(std::string(o.who) + ", " + q.call);
            const std::string below = "Race" + std::to_string(++folderNumber);
            const std::string folder = "C:\\" + below;
            ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
            std::ofstream(host(below + "/source.dat")) << "copied";
            std::unique_ptr<OneCpu> oneCpu;
            if (o.outsider == Outsider::WokenByInotifyOnOneCpu) {
                oneCpu = std::make_unique<OneCpu>();
                ASSERT_TRUE(oneCpu->pinned());
            }
            std::unique_ptr<InotifyOutsider> outsider;
            if (o.outsider != Outsider::ThisProcessRightAfter) {
                outsider = std::make_unique<InotifyOutsider>(host(below));
                ASSERT_TRUE(outsider->running());
            }
            int bad = 0;
            std::string first;
            for (int round = 0; round < kRounds; ++round) {
                ASSERT_TRUE(makeWin32File(folder + "\\a" + std::to_string(round))) << round;
                if (outsider)
                    ASSERT_TRUE(outsider->await(round)) << round;
                else
                    ASSERT_TRUE(makeHostFile(host(below + "/X" + std::to_string(round) + ".TXT"))) << round;
                const std::string wrong = q.ask(folder, round);
                if (!wrong.empty() && bad++ == 0)
                    first = "round " + std::to_string(round) + ": " + wrong;
            }
            EXPECT_EQ(bad, 0) << "of " << kRounds << " rounds; the first, " << first;
            // No case twin on the host either.
            for (int round = 0; round < kRounds; ++round)
                if (fs::exists(host(below + "/x" + std::to_string(round) + ".txt"))) {
                    ADD_FAILURE() << "x" << round << ".txt made beside X" << round << ".TXT";
                    break;
                }
        }
    }
}

// The most events the kernel queues for one watcher.
int kernelQueueLength()
{
    int length = -1;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> length;
    return length;
}

TEST_F(FolderIndexTest, ChangesBeyondWhatTheKernelQueuesListTheFolderAgain)
{
    const int queued = kernelQueueLength();
    if (queued <= 0 || queued > 200000)
        GTEST_SKIP() << "the kernel queues " << queued << " events: too many names to make";
    ASSERT_TRUE(CreateDirectoryA("C:\\Flood", nullptr));
    ASSERT_EQ(findsFile("C:\\Flood\\FIRST.TXT").empty(), false); // the folder is indexed from here on
    for (int i = 0; i <= queued; ++i)
        ASSERT_TRUE(makeHostFile(host("Flood/F" + std::to_string(i)))) << i;
    ASSERT_TRUE(makeHostFile(host("Flood/Last One.TXT")));
    EXPECT_EQ(findsFile("C:\\Flood\\last one.txt"), "");
    EXPECT_EQ(findsFile("C:\\Flood\\f" + std::to_string(queued)), "");
    EXPECT_EQ(refusedAsExisting(makeWin32File("C:\\Flood\\LAST ONE.txt")), "");
    // And followed again from there.
    ASSERT_TRUE(makeHostFile(host("Flood/After.TXT")));
    EXPECT_EQ(findsFile("C:\\Flood\\after.txt"), "");
}

TEST_F(FolderIndexTest, AFolderRemovedOrMovedUnderItsIndexIsListedAgain)
{
    // What a plain program does to <below>/Inner, indexed and empty, before
    // it makes Name.TXT in the folder that then has that path.
    const struct {
        const char *what;
        std::function<void(const std::string &below)> act; // host path of the folder that holds Inner
    } cases[] = {
        {"removed and made again",
         [](const std::string &below) {
             fs::remove(below + "/Inner");
             fs::create_directory(below + "/Inner");
         }},
        {"moved away and made again",
         [](const std::string &below) {
             fs::rename(below + "/Inner", below + "/Inner.old");
             fs::create_directory(below + "/Inner");
         }},
        {"replaced by another folder moved over it",
         [](const std::string &below) {
             fs::create_directory(below + "/Other");
             fs::rename(below + "/Other", below + "/Inner");
         }},
        {"its parent moved away and made again",
         [](const std::string &below) {
             fs::rename(below, below + ".old");
             fs::create_directories(below + "/Inner");
         }},
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string below = "Swap" + std::to_string(++number), folder = "C:\\" + below;
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((folder + "\\Inner").c_str(), nullptr));
        // Both folders indexed: names looked for in other letters.
        ASSERT_NE(findsFile(folder + "\\INNER\\NAME.TXT"), "");
        c.act(host(below));
        ASSERT_TRUE(makeHostFile(host(below + "/Inner/Name.TXT")));
        EXPECT_EQ(findsFile(folder + "\\INNER\\name.txt"), "");
        EXPECT_EQ(refusedAsExisting(makeWin32File(folder + "\\Inner\\NAME.txt")), "");
    }
}

// The descriptors of this process that are inotify instances.
std::vector<int> inotifyDescriptors()
{
    std::vector<int> found;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() == "anon_inode:inotify")
            found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

TEST_F(FolderIndexTest, AForkedChildNeitherTakesNorSharesItsParentsWatch)
{
    constexpr int kRounds = 40;
    ASSERT_TRUE(CreateDirectoryA("C:\\Forked", nullptr));
    ASSERT_NE(findsFile("C:\\Forked\\NONE.TXT"), ""); // indexed, and watched
    const std::vector<int> watches = inotifyDescriptors();
    ASSERT_FALSE(watches.empty());
    for (int descriptor : watches)
        EXPECT_TRUE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC) << "no program the layer's process runs inherits it";

    // The child looks each name up as soon as it is made, the parent after it.
    int ask[2], told[2];
    ASSERT_EQ(pipe2(ask, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(ask[1]); // its input ends when the parent's copy closes
        close(told[0]);
        int round = 0;
        while (read(ask[0], &round, sizeof round) == sizeof round) {
            const char found = findsFile("C:\\Forked\\y" + std::to_string(round) + ".txt").empty();
            if (write(told[1], &found, 1) != 1)
                break;
        }
        _exit(0);
    }
    close(ask[0]);
    close(told[1]);
    int childMissed = 0, parentMissed = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(makeHostFile(host("Forked/Y" + std::to_string(round) + ".TXT")));
        char found = 0;
        ASSERT_EQ(write(ask[1], &round, sizeof round), static_cast<ssize_t>(sizeof round));
        ASSERT_EQ(read(told[0], &found, 1), 1);
        childMissed += !found;
        parentMissed += !findsFile("C:\\Forked\\y" + std::to_string(round) + ".txt").empty();
    }
    close(ask[1]);
    close(told[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(childMissed, 0) << "of " << kRounds;
    EXPECT_EQ(parentMissed, 0) << "of " << kRounds;
}

// Runs `body` in a child process in which the kernel refuses the system
// call `number` with `error`: the child's exit code, or 100 and more when
// it could not be run.
int runWithRefusedCall(long number, int error, const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(100);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return 101;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 102;
}

TEST_F(FolderIndexTest, WhereTheKernelRefusesAWatchEveryCallListsTheFolder)
{
    constexpr int kRounds = 60;
    const struct {
        const char *limit;
        long call;
        int error;
    } cases[] = {
        {"the user's watches all taken", SYS_inotify_add_watch, ENOSPC},
        {"the user's instances all taken", SYS_inotify_init1, EMFILE},
    };
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        const std::string below = "Refused" + std::to_string(++number), folder = "C:\\" + below;
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        std::ofstream(host(below + "/source.dat")) << "copied";
        // The parent's watches are no use there either: the child has none.
        ASSERT_NE(findsFile(folder + "\\NONE.TXT"), "");
        const int bad = runWithRefusedCall(c.call, c.error, [&] {
            int wrong = 0;
            for (int round = 0; round < kRounds; ++round) {
                if (!makeWin32File(folder + "\\a" + std::to_string(round)) ||
                    !makeHostFile(host(below + "/X" + std::to_string(round) + ".TXT")))
                    return 99;
                for (const Question &q : kQuestions)
                    wrong += !q.ask(folder, round).empty();
            }
            return std::min(wrong, 98);
        });
        EXPECT_EQ(bad, 0) << "wrong answers (99: a file could not be made, 100 and more: no child)";
    }
}

} // namespace

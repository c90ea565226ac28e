// tools/test-debian.sh as a user meets it: Ctrl-C at a terminal and TERM
// end the run at once, with nothing of it left running or mounted; a
// folder it did not make is never deleted; two runs never share a root: a
// second waits for the first; a full disk is named.
// A small root of busybox stands in for Debian, a sleep for the suite.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string Slurp(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of its own under the system's temporary folder, removed at the end.
struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/pigmento-debian-run-test.XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir()
    {
        if (!path.empty())
            std::system(("rm -rf --one-file-system '" + path + "'").c_str());
    }
};

// A root that the script takes for one of its own, for a suite: busybox, and
// the marker, as the script writes it or as it wrote it under its former name.
void MakeRoot(const std::string &root, const std::string &suite = "trixie",
              const std::string &script = "tools/test-debian.sh")
{
    ASSERT_EQ(std::system(("mkdir -p '" + root + "/bin' && cp /bin/busybox '" + root + "/bin/' && ln -s busybox '" +
                           root + "/bin/sh' && ln -s busybox '" + root + "/bin/sleep'")
                              .c_str()),
              0);
    std::ofstream(root + "/.pigmento-root") << "made by Pigmento's " << script << " for Debian " << suite << "\n";
}

// The processes whose command line holds `token`: the sandbox's monitor and
// first process and the shell inside, whose command it is. When they are
// gone, the kernel has ended everything in the sandbox with them.
std::vector<int> ProcessesWith(const std::string &token)
{
    std::vector<int> found;
    DIR *proc = opendir("/proc");
    while (dirent *e = proc ? readdir(proc) : nullptr) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == getpid())
            continue;
        std::string cmdline = Slurp("/proc/" + std::string(e->d_name) + "/cmdline");
        if (cmdline.find(token) != std::string::npos)
            found.push_back(pid);
    }
    if (proc)
        closedir(proc);
    return found;
}

// The script as a user or a service starts it. At a terminal: a pty whose
// session leader stays, as an interactive shell does, and runs the script
// as the foreground job, a process group of its own. Else with no terminal
// at all, in a session of its own, its output to a pipe.
struct ScriptRun {
    pid_t pid = -1;      // the script
    pid_t leader = -1;   // the terminal's session leader, at a terminal
    int master = -1;     // where its output comes
    std::string output;

    ScriptRun(const std::string &root, const std::string &command, bool terminal)
    {
        setenv("PIGMENTO_DEBIAN_ROOT", root.c_str(), 1);
        setenv("PIGMENTO_DEBIAN_COMMAND", command.c_str(), 1);
        int fds[2] = {-1, -1};
        if (terminal) {
            leader = forkpty(&master, nullptr, nullptr, nullptr);
            if (leader == 0)
                _exit(Shell());
        } else if (pipe(fds) == 0) {
            master = fds[0];
            pid = fork();
            if (pid == 0) {
                setsid();
                dup2(fds[1], 1);
                dup2(fds[1], 2);
                Exec();
            }
            close(fds[1]);
        }
        unsetenv("PIGMENTO_DEBIAN_ROOT");
        unsetenv("PIGMENTO_DEBIAN_COMMAND");
        if (terminal && leader > 0) {
            // The shell says which process is the script.
            if (AwaitOutput("\n", std::chrono::seconds(10)))
                pid = std::atoi(output.c_str());
            output.clear();
        }
    }
    ~ScriptRun()
    {
        for (pid_t p : {pid, leader})
            if (p > 0 && kill(p, 0) == 0) {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
        if (master >= 0)
            close(master);
    }

    [[noreturn]] static void Exec()
    {
        execl("/bin/bash", "bash", DEBIAN_RUN_SCRIPT, static_cast<char *>(nullptr));
        _exit(127);
    }

    // The terminal's session leader: starts the script as the foreground
    // job and then only waits, so the terminal never hangs up meanwhile.
    static int Shell()
    {
        signal(SIGTTOU, SIG_IGN);
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            tcsetpgrp(0, getpgrp());
            signal(SIGTTOU, SIG_DFL);
            Exec();
        }
        setpgid(job, job);
        tcsetpgrp(0, job);
        std::printf("%d\n", static_cast<int>(job));
        std::fflush(stdout);
        for (;;)
            pause();
    }

    // Reads what it printed until `text` shows or the deadline passes.
    bool AwaitOutput(const std::string &text, std::chrono::milliseconds within)
    {
        const auto deadline = Clock::now() + within;
        while (output.find(text) == std::string::npos && Clock::now() < deadline) {
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[512];
                const ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0)
                    break;
                output.append(buf, static_cast<std::size_t>(n));
            }
        }
        return output.find(text) != std::string::npos;
    }

    // Its exit status once it has ended within the deadline, else -1. At a
    // terminal the script is the shell's child: it is seen to end when its
    // process is gone.
    int AwaitEnd(std::chrono::milliseconds within)
    {
        const auto deadline = Clock::now() + within;
        int status = 0;
        while (Clock::now() < deadline) {
            AwaitOutput("\x01never", std::chrono::milliseconds(20));   // keep the output drained
            if (leader > 0) {
                if (kill(pid, 0) != 0 || Slurp("/proc/" + std::to_string(pid) + "/stat").find(") Z") != std::string::npos)
                    return 0;
            } else if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }
};

// The script's own command line, with the environment given, its output and
// status; as the user running the tests, or as one who is not root: the
// user nobody when that is root.
int RunScript(const std::string &env, const std::string &args, std::string &output, bool notRoot = false,
              const std::string &script = DEBIAN_RUN_SCRIPT)
{
    TempDir out;
    const std::string log = out.path + "/log";
    const std::string as = notRoot && geteuid() == 0 ? " setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    const int status = std::system(
        (env + as + " bash '" + script + "' " + args + " >'" + log + "' 2>&1 </dev/null").c_str());
    output = Slurp(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

struct Stop {
    const char *name;
    bool terminal;   // Ctrl-C at a terminal, or else TERM to the script, which has none
};

void PrintTo(const Stop &s, std::ostream *os) { *os << s.name; }

class DebianRunStop : public ::testing::TestWithParam<Stop> {};

} // namespace

TEST_P(DebianRunStop, EndsAtOnceLeavingNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the run needs root, as it says";
    TempDir tmp;
    const std::string root = tmp.path + "/root";
    MakeRoot(root);
    // The folder's name, unique to this test, marks the run's processes.
    ScriptRun run(root, ": " + root + "; echo sandbox-ready; sleep 600", GetParam().terminal);
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.AwaitOutput("sandbox-ready", std::chrono::seconds(60))) << run.output;
    ASSERT_GE(ProcessesWith(": " + root).size(), 2u) << "no sandbox found";

    // A second run of the same root, meanwhile, waits for it, saying so
    // (a second CI on the machine), and runs once the first has ended.
    ScriptRun second(root, "echo second-ran", false);
    ASSERT_GT(second.pid, 0);
    EXPECT_TRUE(second.AwaitOutput("Another run is using " + root + ": waiting for it to end", std::chrono::seconds(30)))
        << second.output;
    EXPECT_EQ(second.output.find("second-ran"), std::string::npos) << "the second run did not wait\n" << second.output;

    const auto t0 = Clock::now();
    if (GetParam().terminal)
        ASSERT_EQ(write(run.master, "\x03", 1), 1);   // Ctrl-C: INT to the terminal's foreground group
    else
        kill(run.pid, SIGTERM);
    EXPECT_GE(run.AwaitEnd(std::chrono::seconds(5)), 0)
        << "the script still runs 5 s after " << GetParam().name << "\n" << run.output;
    EXPECT_TRUE(second.AwaitOutput("second-ran", std::chrono::seconds(30))) << second.output;
    EXPECT_EQ(second.AwaitEnd(std::chrono::seconds(10)), 0) << second.output;
    // The sandbox's processes are gone, with its mount namespace and mounts.
    std::vector<int> left;
    const auto deadline = t0 + std::chrono::seconds(5);
    while (!(left = ProcessesWith(": " + root)).empty() && Clock::now() < deadline)
        usleep(10000);
    EXPECT_TRUE(left.empty()) << left.size() << " processes of the run still there, e.g. pid " << left[0];
    // A run that failed this leaves nothing behind either.
    for (int pid : left)
        kill(pid, SIGKILL);
    EXPECT_EQ(Slurp("/proc/self/mountinfo").find(root), std::string::npos) << "a mount of the run is left";
}

INSTANTIATE_TEST_SUITE_P(Signals, DebianRunStop,
                         ::testing::Values(Stop{"CtrlC", true}, Stop{"TERM", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A folder the script did not make holds no marker: --remove, and a run
// that would make its root there, refuse and leave it as it was.
TEST(DebianRun, NeverDeletesAFolderItDidNotMake)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the run needs root, as it says";
    TempDir tmp;
    const std::string mine = tmp.path + "/my-files";
    ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
    std::ofstream(mine + "/thesis.txt") << "years of work\n";
    // A marker of another suite does not count either.
    std::ofstream(mine + "/.pigmento-root") << "made by Pigmento's tools/test-debian.sh for Debian sid\n";
    // Its message names the variable that named the folder.
    for (const std::string var : {"PIGMENTO_DEBIAN_ROOT", "PIGMENTO_DEBIAN13_ROOT"})
        for (const char *args : {"--remove", ""}) {
            std::string output;
            EXPECT_EQ(RunScript(var + "='" + mine + "' PIGMENTO_DEBIAN_COMMAND=true", args, output), 1)
                << var << " tools/test-debian.sh " << args << "\n" << output;
            EXPECT_NE(output.find("Not deleting " + mine), std::string::npos) << output;
            EXPECT_NE(output.find("name another root with " + var + "."), std::string::npos) << output;
            EXPECT_EQ(Slurp(mine + "/thesis.txt"), "years of work\n") << "after tools/test-debian.sh " << args;
        }
}

// --remove takes its root and nothing beside it: not the folder it is in,
// not the other suite's root there, not a file of the user's.
TEST(DebianRun, RemoveDeletesExactlyItsRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the run needs root, as it says";
    TempDir tmp;
    const std::string parent = tmp.path + "/cache", made = parent + "/debian13", sibling = parent + "/debian-sid";
    MakeRoot(made, "trixie", "tools/test-debian13.sh");   // its former name: a root of its own still
    MakeRoot(sibling, "sid");
    std::ofstream(parent + "/notes.txt") << "keep\n";
    std::string output;
    EXPECT_EQ(RunScript("PIGMENTO_DEBIAN_ROOT='" + made + "'", "--remove", output), 0) << output;
    EXPECT_NE(output.find("removed " + made), std::string::npos) << output;
    EXPECT_FALSE(Exists(made)) << "the root it made is still there";
    EXPECT_FALSE(Exists(made + ".lock")) << "its lock file is still there";
    EXPECT_TRUE(Exists(sibling + "/.pigmento-root")) << "the sid root beside it went too";
    EXPECT_EQ(Slurp(parent + "/notes.txt"), "keep\n") << "the file beside it went too";

    // Once gone, there is nothing to remove, and it says so.
    EXPECT_EQ(RunScript("PIGMENTO_DEBIAN_ROOT='" + made + "'", "--remove", output), 0) << output;
    EXPECT_NE(output.find("nothing removed"), std::string::npos) << output;
    EXPECT_EQ(output.find("removed " + made), std::string::npos) << output;
    // And it makes nothing: of a root in a folder that is not there, not the folder, not a lock.
    const std::string nowhere = tmp.path + "/not-made/debian13";
    EXPECT_EQ(RunScript("PIGMENTO_DEBIAN_ROOT='" + nowhere + "'", "--remove", output), 0) << output;
    EXPECT_NE(output.find("nothing removed"), std::string::npos) << output;
    EXPECT_FALSE(Exists(tmp.path + "/not-made")) << "--remove of nothing made its folder";
}

// --remove takes the lock file beside the root, while it holds it. A run
// that was waiting on that file meanwhile locks the one the name holds
// next, so that it and a run that starts later never both go on.
TEST(DebianRun, ARunThatWaitedOnARemovedLockLocksAnew)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the run needs root, as it says";
    TempDir tmp;
    const std::string root = tmp.path + "/root", lock = root + ".lock";
    MakeRoot(root);
    // The run that holds the root, and then removes it: here the test itself.
    int held = open(lock.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ScriptRun waiting(root, ": " + root + "; echo waited-ran; sleep 600", false);
    ASSERT_GT(waiting.pid, 0);
    ASSERT_TRUE(waiting.AwaitOutput("waiting for it to end", std::chrono::seconds(30))) << waiting.output;
    ASSERT_EQ(unlink(lock.c_str()), 0);
    close(held);
    ASSERT_TRUE(waiting.AwaitOutput("waited-ran", std::chrono::seconds(30))) << waiting.output;
    // A run starting now finds the lock that the name holds taken.
    int later = open(lock.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(later, 0);
    EXPECT_NE(flock(later, LOCK_EX | LOCK_NB), 0) << "a later run took the lock beside a run that holds the root";
    close(later);
}

// Each suite has a root of its own where none is named, as the docs tell
// them: seen by --remove in a box whose /var/cache is empty, where there is
// nothing to remove, and it says where it looked.
TEST(DebianRun, EachSuiteHasItsOwnDefaultRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the run needs root, as it says";
    const std::string script = DEBIAN_RUN_SCRIPT;
    const std::string box = script.substr(0, script.rfind('/')) + "/box.sh";
    const std::string inBox = "env -u PIGMENTO_DEBIAN_ROOT -u PIGMENTO_DEBIAN13_ROOT bash '" + box +
                              "' --tmpfs /var/cache -- env";
    struct Default {
        const char *args, *suite, *root;
    };
    for (const Default &d : {Default{"--remove", "trixie", "debian13"},
                             Default{"--suite trixie --remove", "trixie", "debian13"},
                             Default{"--suite sid --remove", "sid", "debian-sid"},
                             Default{"--suite bookworm --remove", "bookworm", "debian-bookworm"},
                             Default{"--suite forky --remove", "forky", "debian-forky"}}) {
        std::string output;
        EXPECT_EQ(RunScript(inBox, d.args, output), 0) << d.args << ": " << output;
        EXPECT_NE(output.find(std::string("nothing removed: there is no Debian ") + d.suite + " root at /var/cache/pigmento/" +
                              d.root + "\n"),
                  std::string::npos)
            << d.args << ": " << output;
    }
}

// A run that fills the disk names the folder that filled, whatever failed
// of it: here a root on a file system of 4 MiB, of which busybox takes 2.
TEST(DebianRun, NamesAFullDisk)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the run needs root, as it says";
    TempDir tmp;
    const std::string root = tmp.path + "/root";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    // In a mount namespace of this test's own, gone with its process.
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(mount("tmpfs", root.c_str(), "tmpfs", 0, "size=4m"), 0) << std::strerror(errno);
    MakeRoot(root);
    std::string output;
    EXPECT_EQ(RunScript("PIGMENTO_DEBIAN_ROOT='" + root + "' PIGMENTO_DEBIAN_COMMAND='head -c 8388608 /dev/zero >/fill'",
                        "", output),
              1)
        << output;
    EXPECT_NE(output.find("tools/test-debian.sh: no space left on device in " + root + " (4.0M in all)"),
              std::string::npos)
        << output;
    umount2(root.c_str(), MNT_DETACH);
}

// What runs inside decides the run's status, in each suite: a command that
// fails fails the run, even when a command that passes follows it, and a
// root of one suite is never taken for another's. Nothing of the caller's
// environment reaches inside.
struct Inner {
    const char *name;
    const char *rootSuite;
    const char *args;
    const char *command;
    int status;
    const char *says;      // in the output
    const char *never;     // not in it
};

void PrintTo(const Inner &c, std::ostream *os) { *os << c.name; }

const Inner kInner[] = {
    {"Exit3", "trixie", "", "echo inside; exit 3", 3, "inside", "usage"},
    {"FailThenPass", "trixie", "", "echo first; false; echo after-the-failure", 1, "first", "after-the-failure"},
    {"SidExit3", "sid", "--suite sid", "echo inside; exit 3", 3, "inside", "usage"},
    {"SidPasses", "sid", "--suite sid", "echo ran-in-sid", 0, "ran-in-sid", "usage"},
    {"SidRefusesTrixieRoot", "trixie", "--suite sid", "echo ran-in-sid", 1,
     "was not made by this script for Debian sid", "ran-in-sid"},
    {"NoCallerEnvironment", "trixie", "",
     "if [ -n \"${PIGMENTO_FROM_OUTSIDE+set}\" ]; then echo leaked; exit 5; fi; echo clean-inside", 0, "clean-inside",
     "leaked"},
};

class DebianRunInner : public ::testing::TestWithParam<Inner> {};

TEST_P(DebianRunInner, StatusIsTheCommands)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the run needs root, as it says";
    const Inner &c = GetParam();
    TempDir tmp;
    const std::string root = tmp.path + "/root";
    MakeRoot(root, c.rootSuite);
    std::string output;
    EXPECT_EQ(RunScript("PIGMENTO_FROM_OUTSIDE=1 PIGMENTO_DEBIAN_ROOT='" + root + "' PIGMENTO_DEBIAN_COMMAND='" +
                            c.command + "'",
                        c.args, output),
              c.status)
        << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_EQ(output.find(c.never), std::string::npos) << output;
    EXPECT_EQ(Slurp(root + "/.pigmento-root"),
              std::string("made by Pigmento's tools/test-debian.sh for Debian ") + c.rootSuite + "\n");
    // Its lock stays beside the root, one for each root, not in /run/lock
    // (which other runs on the machine write to meanwhile).
    EXPECT_TRUE(Exists(root + ".lock")) << "no lock beside the root";
}

INSTANTIATE_TEST_SUITE_P(Commands, DebianRunInner, ::testing::ValuesIn(kInner),
                         [](const auto &info) { return std::string(info.param.name); });

// Refused at once, even for a user who is not root and so can change
// nothing: a root set but empty, or the file system's own; and as such a
// user, the hint to run as root repeats the command as it was given.
struct Refusal {
    const char *name;
    const char *env;
    const char *args;
    int status;
    const char *says;
};

void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

const Refusal kRefusals[] = {
    {"EmptyRoot", "PIGMENTO_DEBIAN13_ROOT=", "--remove", 2, "PIGMENTO_DEBIAN13_ROOT=\"\" names no folder"},
    {"SlashRoot", "PIGMENTO_DEBIAN13_ROOT=/", "--remove", 2, "PIGMENTO_DEBIAN13_ROOT=\"/\" names no folder"},
    {"SlashesRoot", "PIGMENTO_DEBIAN_ROOT=//", "--suite sid --remove", 2, "PIGMENTO_DEBIAN_ROOT=\"//\" names no folder"},
    {"NotRoot", "PIGMENTO_DEBIAN_ROOT=/nonexistent/root", "--suite sid --remove", 1, "Run as root: "},
};

// The words a shell makes of the command line `line`, one a line.
std::string WordsOf(const std::string &line)
{
    TempDir tmp;
    std::ofstream(tmp.path + "/line") << line;
    std::string words;
    FILE *p = popen(("bash -c 'eval \"set -- $(cat \"$0\")\"; printf \"%s\\n\" \"$@\"' '" + tmp.path + "/line'")
                        .c_str(),
                    "r");
    char buf[512];
    for (std::size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;)
        words.append(buf, n);
    if (p)
        pclose(p);
    return words;
}

class DebianRunRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(DebianRunRefusal, AsAUserWhoIsNotRoot)
{
    // A copy of the script where that user may read it, wherever the
    // checkout is: a home folder, or what mktemp -d made, is closed to nobody.
    TempDir tmp;
    const std::string script = tmp.path + "/a folder/tools/test-debian.sh";
    ASSERT_EQ(std::system(("mkdir -p '" + tmp.path + "/a folder/tools' && cp '" DEBIAN_RUN_SCRIPT "' '" + script +
                           "' && chmod -R a+rX '" + tmp.path + "'")
                              .c_str()),
              0);
    std::string output;
    ASSERT_EQ(RunScript("", "--help", output, true, script), 2) << "the script's usage, as a user who is not root\n"
                                                                << output;
    const Refusal &r = GetParam();
    EXPECT_EQ(RunScript(r.env, r.args, output, true, script), r.status) << output;
    EXPECT_NE(output.find(r.says), std::string::npos) << output;
    // Given to a shell as printed, the hint runs the command as it was given,
    // however the script's path is spelt.
    const std::size_t hint = output.find("Run as root: ");
    if (hint != std::string::npos) {
        const std::size_t from = hint + std::strlen("Run as root: ");
        EXPECT_EQ(WordsOf(output.substr(from, output.find('\n', from) - from)),
                  script + "\n" + "--suite\nsid\n--remove\n")
            << output;
    }
}

INSTANTIATE_TEST_SUITE_P(Roots, DebianRunRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

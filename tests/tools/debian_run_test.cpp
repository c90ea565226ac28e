// tools/test-debian13.sh as a user meets it: Ctrl-C at a terminal and TERM
// end the run at once, with nothing of it left running or mounted; a
// folder it did not make is never deleted; two runs never share a root.
// A small root of busybox stands in for Debian, a sleep for the suite.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// A root that the script takes for one of its own: busybox, and the marker.
void MakeRoot(const std::string &root)
{
    ASSERT_EQ(std::system(("mkdir -p '" + root + "/bin' && cp /bin/busybox '" + root + "/bin/' && ln -s busybox '" +
                           root + "/bin/sh' && ln -s busybox '" + root + "/bin/sleep'")
                              .c_str()),
              0);
    std::ofstream(root + "/.pigmento-root") << "made by Pigmento's tools/test-debian13.sh for Debian trixie\n";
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

// The script's own command line, with the environment given, its output and status.
int RunScript(const std::string &env, const std::string &args, std::string &output)
{
    TempDir out;
    const std::string log = out.path + "/log";
    const int status =
        std::system((env + " bash " DEBIAN_RUN_SCRIPT " " + args + " >'" + log + "' 2>&1 </dev/null").c_str());
    output = Slurp(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

    // A second run of the same root, meanwhile, refuses.
    std::string second;
    EXPECT_EQ(RunScript("PIGMENTO_DEBIAN_ROOT='" + root + "' PIGMENTO_DEBIAN_COMMAND=true", "", second), 1);
    EXPECT_NE(second.find("Another run is using " + root), std::string::npos) << second;

    const auto t0 = Clock::now();
    if (GetParam().terminal)
        ASSERT_EQ(write(run.master, "\x03", 1), 1);   // Ctrl-C: INT to the terminal's foreground group
    else
        kill(run.pid, SIGTERM);
    EXPECT_GE(run.AwaitEnd(std::chrono::seconds(5)), 0)
        << "the script still runs 5 s after " << GetParam().name << "\n" << run.output;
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
    std::ofstream(mine + "/.pigmento-root") << "made by Pigmento's tools/test-debian13.sh for Debian sid\n";
    for (const char *args : {"--remove", ""}) {
        std::string output;
        EXPECT_EQ(RunScript("PIGMENTO_DEBIAN_ROOT='" + mine + "' PIGMENTO_DEBIAN_COMMAND=true", args, output), 1)
            << "tools/test-debian13.sh " << args << "\n" << output;
        EXPECT_NE(output.find("Not deleting " + mine), std::string::npos) << output;
        EXPECT_EQ(Slurp(mine + "/thesis.txt"), "years of work\n") << "after tools/test-debian13.sh " << args;
    }
    // And a root it made goes.
    const std::string made = tmp.path + "/made";
    MakeRoot(made);
    std::string output;
    EXPECT_EQ(RunScript("PIGMENTO_DEBIAN_ROOT='" + made + "'", "--remove", output), 0) << output;
    struct stat st;
    EXPECT_NE(stat(made.c_str(), &st), 0) << "the root it made is still there";
}

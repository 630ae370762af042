/*
 * Runs the telbase program as a child process in a given folder and returns its exit status with
 * what it wrote to standard output and standard error, beside the small file helpers the tests
 * share. runTelbase forks. The child points its standard input at /dev/null, its output at a
 * scratch file and its error at either a scratch file or one side of a pseudo-terminal, then
 * changes folder and executes the program. The parent drains the terminal when there is one, then
 * waits (killing the child once a time limit passes), reads the scratch files and removes them.
 */
#include "telbase_runner.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace telbase::testing {

RunResult runTelbase(const std::vector<std::string> &args, const std::string &dir,
                     ErrorStream errorStream, int timeLimit)
{
    const std::string outPath = dir + "/.telbase.out";
    const std::string errPath = dir + "/.telbase.err";
    int terminal = -1, terminalSide = -1;
    if (errorStream == ErrorStream::Terminal) {
        struct termios raw;
        ::memset(&raw, 0, sizeof raw);
        ::cfmakeraw(&raw);
        // cfmakeraw turns off output processing, so each carriage return or newline the program
        // writes reaches the reader as that same byte, untranslated.
        if (::openpty(&terminal, &terminalSide, nullptr, &raw, nullptr) != 0)
            throw std::runtime_error("openpty failed");
    }
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = terminalSide >= 0
                            ? terminalSide
                            : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // The child keeps the terminal only through its standard error; closing both original
        // descriptors here, and the slave in the parent below, means the parent's read fails once
        // the program exits.
        if (terminal >= 0) {
            ::close(terminal);
            ::close(terminalSide);
        }
        std::vector<char *> argv;
        std::string exe = TELBASE_EXE;
        argv.push_back(exe.data());
        // execv takes non-const char pointers, so the arguments are copied into strings that the
        // child owns for the call.
        std::vector<std::string> copies = args;
        for (std::string &a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    std::string terminalText;
    if (terminal >= 0) {
        // Read while the program runs, so it never waits for room on the terminal; the
        // read fails (EIO) once the program has closed its side.
        ::close(terminalSide);
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(terminal, buf, sizeof buf);
            if (n > 0)
                terminalText.append(buf, std::size_t(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        ::close(terminal);
    }
    int wstatus = 0;
    if (timeLimit > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimit);
        // Polls every 10 ms instead of blocking, so the deadline can be checked between polls; a
        // 20-second limit allows about 2000 polls before SIGKILL.
        while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &wstatus, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } else {
        ::waitpid(pid, &wstatus, 0);
    }
    RunResult r;
    // A killed run gets 128 plus the signal number, as a shell reports it: a run ended by SIGKILL
    // (9) shows as 137.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = readFile(outPath);
    r.err = terminal >= 0 ? terminalText : readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return r;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool fileExists(const std::string &path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

} // namespace telbase::testing

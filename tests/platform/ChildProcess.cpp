/*
 * Starts a child process with its standard output on a pipe, hands that output out line by line,
 * and collects the exit status within a time limit. The constructor sets the process number and
 * the read end of the pipe, and both stay -1 if the pipe cannot be made. Text read beyond a
 * newline waits in a buffer for the next call. Once the child is reaped its number is cleared, so
 * later calls do not wait for it or signal it again.
 */
#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace olvex::test
{

Child::Child (const std::vector<std::string>& arguments)
{
    int fds[2];
    if (::pipe (fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    posix_spawn_file_actions_addclose (&actions, fds[0]);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    if (::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    out = fds[0];
}

Child::~Child()
{
    // A wait of 0 ms returns -1 while the child still runs. It is then asked to end and given up
    // to five seconds, so that it gets reaped.
    if (pid > 0 && wait (0) == -1)
    {
        ::kill (pid, SIGTERM);
        wait (5000);
    }
    if (out >= 0) ::close (out);
}

std::string Child::readLine (int timeoutMs)
{
    // The limit covers the whole line, however many reads it takes, so the time left is worked out
    // again on each round.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        if (const auto nl = buffered.find ('\n'); nl != std::string::npos)
        {
            auto line = buffered.substr (0, nl);
            buffered.erase (0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        pollfd p { out, POLLIN, 0 };
        if (left <= 0 || ::poll (&p, 1, (int) left) <= 0) return {};
        char chunk[256];
        const auto n = ::read (out, chunk, sizeof chunk);
        if (n <= 0) return {};
        buffered.append (chunk, (size_t) n);
    }
}

int Child::wait (int timeoutMs)
{
    if (pid <= 0) return -1;
    const int status = waitFor (pid, timeoutMs);
    // A reaped process number may be given to another process, so it is forgotten here.
    if (status != -1) pid = -1;
    return status;
}

int Child::waitFor (pid_t child, int timeoutMs)
{
    // A process descriptor becomes readable when the child ends.
    const int ended = (int) ::syscall (SYS_pidfd_open, child, 0);
    if (ended >= 0)
    {
        pollfd p { ended, POLLIN, 0 };
        ::poll (&p, 1, timeoutMs);
        ::close (ended);
    }
    int status = 0;
    if (::waitpid (child, &status, WNOHANG) != child) return -1;
    // A child ended by a signal gives 128 plus the signal number, as shells do: SIGTERM (15)
    // becomes 143.
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

} // namespace olvex::test

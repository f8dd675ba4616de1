// A child process with its standard output on a pipe, read line by line with a time limit.
#pragma once

#include <string>
#include <vector>
#include <sys/types.h>

namespace olvex::test
{

class Child
{
public:
    explicit Child (const std::vector<std::string>& arguments);
    ~Child(); // ends the child if it still runs

    bool started() const { return pid > 0; }
    /** The next line (without its newline), or "" after timeoutMs or at end of output. */
    std::string readLine (int timeoutMs = 5000);
    /** The exit status, or -1 when the child did not end within timeoutMs. */
    int wait (int timeoutMs = 5000);
    /** The same for any child process of this one; it is reaped when it ended. */
    static int waitFor (pid_t pid, int timeoutMs);

private:
    pid_t pid = -1;
    int out = -1;
    std::string buffered;
};

} // namespace olvex::test

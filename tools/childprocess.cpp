/*
 * Runs one program to its end in a forked child and reduces the outcome to true or false. The pid
 * is shared with Interruption while the parent waits.
 */
#include "tools/childprocess.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/interruption.h"

namespace Cli
{
bool runProgram(const std::vector<std::string>& aArgument, const std::string& sDirectory)
{
    // The pointers borrow from aArgument, which must outlive the call and hold at least the
    // program's name; execvp needs the closing null.
    std::vector<char*> aArgv;
    for (const std::string& sArgument : aArgument)
        aArgv.push_back(const_cast<char*>(sArgument.c_str()));
    aArgv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        Interruption::resetInChild();
        const int iNull = open("/dev/null", O_RDWR);
        if (iNull >= 0)
        {
            dup2(iNull, STDOUT_FILENO);
            dup2(iNull, STDERR_FILENO);
        }
        if (!sDirectory.empty() && chdir(sDirectory.c_str()) != 0)
            _exit(127);
        execvp(aArgv[0], aArgv.data());
        // _exit leaves the parent's copied stdio buffers unflushed.
        _exit(127);
    }
    if (pid < 0)
        return false;
    Interruption::child = pid;
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
    {
    }
    Interruption::child = 0;
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}

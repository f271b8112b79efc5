// SPDX-License-Identifier: GPL-3.0-or-later
#include "WriterProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the writer with posix_spawn and keeps its process id and the parent's ends of two pipes.
// Send and Receive pass single bytes over those pipes, while Running and Wait collect the wait
// status. Whichever of them reaps the process stores the status and sets m_pid to -1, so a later
// Wait returns the kept value and Kill cannot signal a process id that was given out again.
extern char** environ;

namespace rotavex::stress {

WriterProcess::WriterProcess(const std::vector<std::string>& arguments)
{
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of spawned programs; the dup2 copies on 0 and 1
    // lack the flag and survive. Otherwise a second writer would hold the first one's pipes open.
    if (pipe2(input, O_CLOEXEC) != 0) return;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);

    std::vector<std::string> words = {ROTAVEX_STRESS_WRITER};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        m_pid = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end of output, or Receive would never see end of
    // file after the writer ends.
    close(input[0]);
    close(output[1]);
    m_input = input[1];
    m_output = output[0];
}

WriterProcess::~WriterProcess()
{
    // The grow and big commands loop until killed, so waiting without this could block forever.
    if (Running()) Kill();
    Wait();
    close(m_input);
    close(m_output);
}

bool WriterProcess::Send(char byte)
{
    for (;;) {
        const ssize_t n = write(m_input, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

bool WriterProcess::Receive()
{
    char byte = 0;
    for (;;) {
        const ssize_t n = read(m_output, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

bool WriterProcess::Running()
{
    if (m_pid <= 0) return false;
    int status = 0;
    const pid_t ended = waitpid(m_pid, &status, WNOHANG);
    if (ended == 0) return true;
    if (ended == m_pid) m_status = status;
    m_pid = -1;
    return false;
}

void WriterProcess::Kill()
{
    if (m_pid > 0) kill(m_pid, SIGKILL);
}

int WriterProcess::Wait()
{
    if (m_pid > 0) {
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_status = status;
        m_pid = -1;
    }
    return m_status;
}

std::string DescribeStatus(int status)
{
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace rotavex::stress

// SPDX-License-Identifier: GPL-3.0-or-later
// A stress_writer process started by a test, with pipes to its standard input and output; its
// standard error is the test's.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace rotavex::stress {

class WriterProcess {
public:
    // Starts stress_writer with arguments; Started() tells whether that worked.
    explicit WriterProcess(const std::vector<std::string>& arguments);
    // Kills a writer that still runs and waits for it.
    ~WriterProcess();
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // Writes one byte to its standard input.
    bool Send(char byte);
    // Waits for one byte from its standard output; false when it ended without one.
    bool Receive();
    // Whether it still runs (a writer that ended is waited for, and its status kept).
    bool Running();
    void Kill();
    // Waits for it to end and returns its wait status.
    int Wait();

private:
    pid_t m_pid = -1;
    int m_status = 0;
    int m_input = -1;
    int m_output = -1;
};

// What a wait status says, for failure messages: "exit 0", "signal 9".
std::string DescribeStatus(int status);

} // namespace rotavex::stress

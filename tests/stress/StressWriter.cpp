// SPDX-License-Identifier: GPL-3.0-or-later
// The writer process of the stress tests. Each command writes one file in a loop, the way the
// game does, and reports on its standard output or in its exit status:
//
//   stress_writer grow FILE FIRST   sets Stage1's HighScore of the stage set FILE to FIRST,
//                                   FIRST + 1, ... with WritePrivateProfileString, one byte
//                                   on stdout after each write, until it is killed
//   stress_writer big FILE FIRST    replaces FILE with BigContents(FIRST), BigContents(FIRST + 1),
//                                   ... with WriteFileAtomically, likewise
//   stress_writer best FILE STAGE FIRST STEP COUNT exclusive|plain
//                                   waits for one byte on stdin, then offers the scores FIRST,
//                                   FIRST + STEP, ... (COUNT of them) as STAGE's high score:
//                                   reads the stored one and writes the new one when it is
//                                   higher, inside DiskProfileFiles::Exclusively as the game does
//                                   ("exclusive") or without it ("plain")
//
// Exit status: 0 when every write succeeded and every stored score read was at least the last
// one this writer wrote (scores only grow, so a lower one means a write was lost); 1 with a
// message on stderr otherwise; 2 for a bad command line.
#include "StressFiles.h"
#include "platform/Files.h"
#include "platform/PrivateProfile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using namespace rotavex;

bool ToLong(std::string_view text, long& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

int Failed(const std::string& what)
{
    std::fprintf(stderr, "stress_writer: %s\n", what.c_str());
    return 1;
}

void SayWritten()
{
    while (write(STDOUT_FILENO, "w", 1) < 0 && errno == EINTR) {
    }
}

int Grow(const std::string& file, long first)
{
    for (long score = first;; ++score) {
        std::string reason;
        if (!WritePrivateProfileString("Stage1", "HighScore", std::to_string(score), file,
                                       &reason)) {
            return Failed("write " + std::to_string(score) + ": " + reason);
        }
        SayWritten();
    }
}

int Big(const std::string& file, long first)
{
    for (long number = first;; ++number) {
        std::string reason;
        if (!WriteFileAtomically(file, stress::BigContents(number), &reason)) {
            return Failed("write " + std::to_string(number) + ": " + reason);
        }
        SayWritten();
    }
}

int Best(const std::string& file, const std::string& stage, long first, long step, long count,
         bool exclusive)
{
    char go = 0;
    if (read(STDIN_FILENO, &go, 1) != 1) return Failed("no start signal");

    DiskProfileFiles files;
    long lastWritten = 0;
    std::string failure;
    for (long i = 0; i < count && failure.empty(); ++i) {
        const long score = first + i * step;
        const auto offer = [&] {
            long stored = 0;
            const std::string text = files.Get(file, stage, "HighScore", 1024);
            if (!ToLong(text, stored)) {
                failure = "stored score \"" + text + "\" is not a number";
            } else if (stored < lastWritten) {
                failure = "stored score " + text + " is below " + std::to_string(lastWritten) +
                          ", which this writer wrote";
            } else if (score > stored) {
                std::string reason;
                if (!files.Write(file, stage, "HighScore", std::to_string(score), &reason)) {
                    failure = "write: " + reason;
                }
                lastWritten = score;
            }
        };
        if (exclusive) {
            files.Exclusively(file, offer);
        } else {
            offer();
        }
    }
    return failure.empty() ? 0 : Failed("[" + stage + "] " + failure);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string command = argc > 1 ? argv[1] : "";
    long first = 0;
    long step = 0;
    long count = 0;
    if ((command == "grow" || command == "big") && argc == 4 && ToLong(argv[3], first)) {
        return command == "grow" ? Grow(argv[2], first) : Big(argv[2], first);
    }
    const std::string mode = argc == 8 ? argv[7] : "";
    if (command == "best" && argc == 8 && ToLong(argv[4], first) && ToLong(argv[5], step) &&
        ToLong(argv[6], count) && (mode == "exclusive" || mode == "plain")) {
        return Best(argv[2], argv[3], first, step, count, mode == "exclusive");
    }
    std::fprintf(stderr, "usage: stress_writer grow|big FILE FIRST\n"
                         "       stress_writer best FILE STAGE FIRST STEP COUNT exclusive|plain\n");
    return 2;
}

// The command-string music device that plays stage music and jingles.
#pragma once

#include <cstdint>
#include <string_view>

namespace rotavex {

// A device driven by command texts such as "open Bgm1.mid type sequencer alias midifile",
// "play midifile from 0", "stop midifile ", "status midifile mode" and "close midifile".
class MusicDevice {
public:
    virtual ~MusicDevice() = default;

    // Carries out one command and returns 0 on success, or a nonzero error code. A command that
    // answers (the mode query) writes its reply into reply, cut to replyLength - 1 bytes and
    // ended by a NUL; with replyLength 0 nothing is written and reply may be null.
    virtual std::uint32_t SendString(std::string_view command, char* reply,
                                     std::uint32_t replyLength) = 0;
};

} // namespace rotavex

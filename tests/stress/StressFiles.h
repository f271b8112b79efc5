// SPDX-License-Identifier: GPL-3.0-or-later
// The files the stress writers write, built the same way by the writer program and by the tests
// that check what a killed or racing writer left behind.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rotavex::stress {

// Enough stages that a whole-file rewrite from a stale read would carry many old values along.
inline constexpr int StageCount = 40;

// A stage set whose stage n (1-based) has the high score scores[n - 1].
inline std::string StageSetText(const std::vector<long>& scores)
{
    std::string text =
        "[StageSet]\r\nSetName=Stress\r\nStages=" + std::to_string(scores.size()) + "\r\n";
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        text.append("\r\n[Stage").append(n).append("]\r\nFileName=map").append(n);
        text.append(".txt\r\nStageName=Stage number ").append(n);
        text.append("\r\nHighScore=").append(std::to_string(scores[i]));
        text.append("\r\nTime=").append(std::to_string(100 + i)).append("\r\n");
    }
    return text;
}

// The high scores of a stage set that StageSetText made, in stage order, or nothing when a
// section or a key is missing or out of place: the mark of a torn or mixed-up file.
inline std::optional<std::vector<long>> ReadHighScores(std::string_view text)
{
    if (!text.starts_with("[StageSet]\r\n")) return std::nullopt;
    std::vector<long> scores;
    for (int n = 1; n <= StageCount; ++n) {
        const std::string header = "\r\n[Stage" + std::to_string(n) + "]\r\n";
        const std::size_t section = text.find(header);
        if (section == std::string_view::npos) return std::nullopt;
        constexpr std::string_view Key = "\r\nHighScore=";
        const std::size_t key = text.find(Key, section + header.size() - 2);
        const std::size_t next = text.find("\r\n[", section + header.size() - 2);
        if (key == std::string_view::npos || (next != std::string_view::npos && key > next)) {
            return std::nullopt;
        }
        long score = 0;
        const char* begin = text.data() + key + Key.size();
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), score);
        if (error != std::errc() || end == begin) return std::nullopt;
        scores.push_back(score);
    }
    return scores;
}

// The scores a fresh stress set starts with: stage n holds n.
inline std::vector<long> FirstScores()
{
    std::vector<long> scores;
    for (int n = 1; n <= StageCount; ++n)
        scores.push_back(n);
    return scores;
}

// Contents for the raw atomic writer: a first line with the number, then filler whose size
// alternates between a small and a large file, so that a kill can land while a large one is
// being written and a short file can follow a long one.
inline std::string BigContents(long number)
{
    const std::size_t size = (number % 2 == 0) ? (256u << 10) : (3u << 20);
    std::string text = std::to_string(number) + "\n";
    text.append(size, static_cast<char>('a' + number % 26));
    return text;
}

// The number of contents BigContents made, or nothing when the bytes are not exactly those.
inline std::optional<long> ReadBigContents(std::string_view text)
{
    long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data() || number < 0) return std::nullopt;
    if (text != BigContents(number)) return std::nullopt;
    return number;
}

} // namespace rotavex::stress

// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers on texts and path names. They work on the text alone and never touch the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rotavex {

// The path separator on this platform.
inline constexpr char PathSeparator = '/';

// The text before the first NUL; the empty text when there is no NUL.
std::string TrimAtNul(std::string_view text);
// path with a separator at its end; the empty text stays empty.
std::string AddBackslash(std::string_view path);
// text without its surrounding blanks and without one trailing separator. With keepRoot, a text of
// three characters or fewer is returned after the trimming alone.
std::string RemoveBackslash(std::string_view text, bool keepRoot);
// The directory part of path: the text before its last separator, after RemoveBackslash. The
// last component is always dropped; a path without a separator gives the empty text.
std::string GetDir(std::string_view path);
// The part of path after its last separator.
std::string GetFileName(std::string_view path);

// "1 stage", "12 stages".
std::string StageCountText(std::int64_t count);

} // namespace rotavex

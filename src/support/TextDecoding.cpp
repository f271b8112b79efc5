// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TextDecoding.h"

#include <cerrno>
#include <iconv.h>
#include <optional>

namespace rotavex {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr char32_t ReplacementCharacter = U'\uFFFD';

// Microsoft's code page 932: unlike plain Shift-JIS it keeps 0x5C and 0x7E as the ASCII
// backslash and tilde, as the files' makers saw them.
constexpr const char* ShiftJisName = "CP932";

std::string_view WithoutBom(std::string_view bytes)
{
    if (bytes.starts_with(Utf8Bom)) bytes.remove_prefix(Utf8Bom.size());
    return bytes;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<std::u32string> DecodeUtf8(std::string_view bytes)
{
    std::u32string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, c = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, c = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, c = lead & 0x07, minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        if (bytes.size() - i < length) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        text.push_back(c);
        i += length;
    }
    return text;
}

// Code page 932 through iconv; a byte that starts no valid sequence becomes one U+FFFD and
// decoding goes on with the next byte.
std::u32string DecodeShiftJis(std::string_view bytes)
{
    std::u32string text;
    const iconv_t converter = iconv_open("UTF-32LE", ShiftJisName);
    // iconv_open reports failure as the handle (iconv_t)-1.
    if (converter == reinterpret_cast<iconv_t>(-1)) { // NOLINT(performance-no-int-to-ptr)
        // Without the converter only ASCII is known.
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            text.push_back(b < 0x80 ? b : ReplacementCharacter);
        }
        return text;
    }

    // Every character takes at least one input byte, so one 4-byte unit per byte is enough.
    std::string out(bytes.size() * 4, '\0');
    char* in = const_cast<char*>(bytes.data()); // iconv does not write to its input
    std::size_t inLeft = bytes.size();
    char* outPos = out.data();
    std::size_t outLeft = out.size();
    const auto takeDecoded = [&] {
        for (const char* p = out.data(); p < outPos; p += 4) {
            const auto* unit = reinterpret_cast<const unsigned char*>(p);
            text.push_back(static_cast<char32_t>(unit[0]) | static_cast<char32_t>(unit[1]) << 8 |
                           static_cast<char32_t>(unit[2]) << 16 |
                           static_cast<char32_t>(unit[3]) << 24);
        }
        outPos = out.data();
        outLeft = out.size();
    };
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &outPos, &outLeft) != static_cast<std::size_t>(-1)) {
            break;
        }
        takeDecoded();
        if (errno != EILSEQ && errno != EINVAL) break;
        text.push_back(ReplacementCharacter);
        ++in;
        --inLeft;
    }
    takeDecoded();
    // Anything iconv left for a reason other than bad input still counts, one U+FFFD a byte.
    text.append(inLeft, ReplacementCharacter);
    iconv_close(converter);
    return text;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::u32string DecodeText(std::string_view bytes)
{
    bytes = WithoutBom(bytes);
    if (std::optional<std::u32string> text = DecodeUtf8(bytes)) return std::move(*text);
    return DecodeShiftJis(bytes);
}

std::string DecodeToUtf8(std::string_view bytes)
{
    bytes = WithoutBom(bytes);
    if (DecodeUtf8(bytes)) return std::string(bytes);
    std::string out;
    for (const char32_t c : DecodeShiftJis(bytes))
        AppendUtf8(out, c);
    return out;
}

} // namespace rotavex

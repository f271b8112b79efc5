// SPDX-License-Identifier: GPL-3.0-or-later
#include "stages/StageHash.h"

#include "platform/Files.h"
#include "ports/Devices.h"
#include "stages/StageSetFile.h"
#include "support/Convert.h"
#include "support/PathLookup.h"
#include "support/TextDecoding.h"
#include "support/TextHelpers.h"

#include <QCryptographicHash>

namespace rotavex {

namespace {

constexpr int HashDigits = 16;

} // namespace

std::optional<std::string> StageHash(ProfileFiles& profiles, const std::string& setPath,
                                     std::int32_t n, std::string& problem)
{
    const std::string section = "Stage" + LongToText(n);
    if (!profiles.HasSection(setPath, section)) {
        problem =
            "the stage set \"" + DecodeToUtf8(setPath) + "\" has no section [" + section + "]";
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](std::string_view bytes) {
        hash.addData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    };
    std::string mapName;
    for (const char* key : {"FileName", "Time", "Radius", "BlockSize"}) {
        const std::string value = GetINI(profiles, setPath, section, key);
        if (std::string_view(key) == "FileName") mapName = value;
        add(std::string(key) + "=" + value + "\n");
    }
    const std::string mapPath = ResolveStagePath(AddBackslash(GetDir(setPath)) + mapName);
    std::string map, reason;
    switch (ReadWholeFile(mapPath, map, &reason)) {
    case FileRead::Read: break;
    case FileRead::Missing:
        problem = "its map file \"" + DecodeToUtf8(mapPath) + "\" does not exist";
        return {};
    case FileRead::Failed:
        problem = "its map file \"" + DecodeToUtf8(mapPath) + "\" cannot be read (" + reason + ")";
        return {};
    }
    add("map\n");
    add(map);
    return hash.result().toHex().left(HashDigits).toStdString();
}

} // namespace rotavex

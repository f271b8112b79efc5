// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowSystem.h"

#include <QByteArray>
#include <QtGlobal>

namespace rotavex {

// Sets an environment variable for Qt's X11 plugin unless it exists already, even empty.
void PreferSocketToSharedMemoryOnX11()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", QByteArray("1"));
}

} // namespace rotavex

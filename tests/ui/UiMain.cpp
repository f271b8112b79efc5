// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the window suites inside an offscreen widget application.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    // A primary screen that holds every zoom, and beside it two common smaller ones.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" ROTAVEX_OFFSCREEN_SCREENS);
    // The window's preferences (and the registry) and the runs it records go to folders of this
    // run, never to the developer's own ~/.config and ~/.local/share.
    const QTemporaryDir config;
    const QTemporaryDir data;
    if (!config.isValid() || !data.isValid()) {
        std::fputs("ui_tests: no temporary folder for XDG_CONFIG_HOME or XDG_DATA_HOME\n", stderr);
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QApplication app(argc, argv);
    // The suites close windows without an event loop to leave.
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

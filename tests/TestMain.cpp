// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the suites inside an offscreen Qt application, so that image loading and drawing work as
// they do in the game.
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

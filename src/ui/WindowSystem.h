// SPDX-License-Identifier: GPL-3.0-or-later
// Choices about the window system, made before the QApplication exists.
#pragma once

namespace rotavex {

// On X11 the window's pictures go to the X server through the socket rather than through
// shared memory: with shared memory, each frame's repaint first waits for the X server to have
// read the last one (a round trip that wakes two threads), where copying the few kilobytes a
// frame repaints costs next to nothing. A choice the user made in QT_XCB_NO_MITSHM stands.
void PreferSocketToSharedMemoryOnX11();

} // namespace rotavex

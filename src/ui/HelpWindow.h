// SPDX-License-Identifier: GPL-3.0-or-later
// The help document in a window of its own, beside the game.
#pragma once

#include <QTextBrowser>

namespace rotavex {

class HelpWindow final : public QTextBrowser {
public:
    HelpWindow();

    // Shows the HTML document at path from its top, or, when it cannot be read, a message that
    // names it. The window is raised when it is already open.
    void ShowDocument(const QString& path);
    // Puts the document at path in place of the one shown, from its top, leaving the window
    // where it is among the others.
    void ReplaceDocument(const QString& path);
    // The title in the language installed now.
    void Retranslate();
};

} // namespace rotavex

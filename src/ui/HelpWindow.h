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
};

} // namespace rotavex

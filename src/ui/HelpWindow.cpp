// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HelpWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace rotavex {

namespace {
constexpr int HelpWidth = 560;  // pixels
constexpr int HelpHeight = 480; // pixels
} // namespace

HelpWindow::HelpWindow()
{
    Retranslate();
    setAttribute(Qt::WA_QuitOnClose, false); // the game window alone decides when the program ends
    setOpenExternalLinks(true);
    resize(HelpWidth, HelpHeight);
}

void HelpWindow::Retranslate()
{
    setWindowTitle(QCoreApplication::translate("HelpWindow", "Rotavex Help"));
}

void HelpWindow::ShowDocument(const QString& path)
{
    ReplaceDocument(path);
    show();
    raise();
    activateWindow();
}

void HelpWindow::ReplaceDocument(const QString& path)
{
    const QFileInfo file(path);
    if (file.isFile() && file.isReadable()) {
        setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
        reload(); // an edited document shows as it is now
    } else {
        setSource(QUrl());
        setHtml(QStringLiteral("<h2>Help is not available</h2><p>The help document <b>%1</b> "
                               "could not be found or read.</p>")
                    .arg(path.toHtmlEscaped()));
    }
    moveCursor(QTextCursor::Start);
}

} // namespace rotavex

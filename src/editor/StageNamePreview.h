// SPDX-License-Identifier: GPL-3.0-or-later
// How a stage name shows in the game's side panel: the panel's own label, two lines of 77
// pixels in its font over its picture, drawn at twice the size.
#pragma once

#include <QWidget>

class QLabel;

namespace rotavex {

class StageNamePreview final : public QWidget {
public:
    explicit StageNamePreview(QWidget* parent = nullptr);

    // Shows the name (UTF-8 as decoded) as the panel would.
    void ShowName(const QString& name);
    // True when the name needs more than the panel's two lines: the rest is cut off.
    bool Overflows() const { return m_overflows; }

private:
    QWidget* m_panel;  // a piece of the side panel, not shown itself
    QLabel* m_name;    // the panel's label, on m_panel
    QLabel* m_picture; // what m_panel shows, enlarged
    QLabel* m_verdict;
    bool m_overflows = false;
};

} // namespace rotavex

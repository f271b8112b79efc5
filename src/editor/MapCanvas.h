// SPDX-License-Identifier: GPL-3.0-or-later
// The map of the current stage, drawn as the game draws the field at 1x to 4x, with the tools
// that edit it, the start's pivot and the arm's starting circle, the warnings and a found plan's
// path of the tip.
#pragma once

#include "editor/EditMap.h"
#include "editor/MapWarnings.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace rotavex {

class EditSession;

enum class EditTool { Pencil, Line, Rectangle, FilledRectangle, Fill, Select };

class MapCanvas final : public QWidget {
public:
    MapCanvas(EditSession& session, QWidget* parent = nullptr);

    // The stage shown, or -1 for none; its map and radius are read from the session.
    void ShowStage(int stage);
    // A new set was opened: shows nothing until ShowStage.
    void SetSession(EditSession& session)
    {
        m_session = &session;
        ShowStage(-1);
    }
    int Stage() const { return m_stage; }
    // The map or the stage's keys changed: redraw, warnings included.
    void Refresh();

    void SetTool(EditTool tool) { m_tool = tool; }
    EditTool Tool() const { return m_tool; }
    // The cell value the tools paint with: -1 (free) or 0 to 9.
    void SetPaintValue(std::int32_t value) { m_value = value; }
    std::int32_t PaintValue() const { return m_value; }
    void SetZoom(int zoom);
    int Zoom() const { return m_zoom; }
    void SetGridShown(bool shown);
    // The background picture under the map (null for none) and the map's opacity over it.
    void SetBackground(const QImage& picture);
    void SetMapOpacity(double opacity);
    // The tip's path of a found plan in field pixels; empty for none.
    void SetPlanPath(std::vector<QPoint> path);

    // The selection, as two corner cells; nothing when none.
    std::optional<std::pair<CellPos, CellPos>> Selection() const { return m_selection; }
    void SetSelection(std::optional<std::pair<CellPos, CellPos>> selection);

    const MapWarnings& Warnings() const { return m_warnings; }
    // The cell under a point of the widget.
    CellPos CellAt(QPoint point) const;

    // Called when the cell under the mouse changes, for the status bar.
    std::function<void(CellPos)> OnHover;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const EditMap* Map() const;
    std::int32_t Radius() const;
    QRect CellRect(CellPos cell) const;
    void Resize();
    void ScaleBackground();
    // The cells the line or rectangle being dragged would paint.
    std::vector<CellPos> DraggedCells() const;
    bool InsideSelection(CellPos cell) const;

    EditSession* m_session;
    int m_stage = -1;
    EditTool m_tool = EditTool::Pencil;
    std::int32_t m_value = CellWallA;
    int m_zoom = 2;
    bool m_grid = true;
    QImage m_background;
    QImage m_scaledBackground; // its field part at the zoom
    double m_opacity = 1.0;
    std::vector<QPoint> m_planPath;
    MapWarnings m_warnings;

    // The drag in progress.
    bool m_dragging = false;
    std::int32_t m_dragValue = CellWallA; // the pencil's value, free for the right button
    CellPos m_anchor, m_current;
    CellChanges m_stroke;  // the pencil's changes so far, already on the map
    bool m_moving = false; // dragging the selection to a new place
    std::optional<std::pair<CellPos, CellPos>> m_selection;
};

} // namespace rotavex

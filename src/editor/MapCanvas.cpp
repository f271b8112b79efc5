// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MapCanvas.h"

#include "editor/EditSession.h"
#include "game/StageDrawing.h"
#include "support/Convert.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace rotavex {

namespace {

constexpr QRgb GridColour = qRgb(70, 70, 70);
constexpr QRgb PivotColour = qRgb(255, 255, 255);
constexpr QRgb CircleColour = qRgb(160, 160, 160);
constexpr QRgb WarningColour = qRgb(255, 140, 0);
constexpr QRgb PlanColour = qRgb(255, 255, 255);
constexpr QRgb SelectionColour = qRgb(0, 160, 255);
constexpr int PivotDotRadius = 3;

// Free space gets zero alpha, so in the ARGB image built by paintEvent the background picture, or
// the black fill, shows through those cells.
QRgb CellColour(std::int32_t value)
{
    return value == CellEmpty ? qRgba(0, 0, 0, 0) : BlockColour(value);
}

} // namespace

// Keeps a pointer to the session without owning it, so the session must outlive this canvas's use
// of it. Mouse tracking is on because OnHover has to hear of moves with no button held; Qt
// otherwise sends moves only during a press.
MapCanvas::MapCanvas(EditSession& session, QWidget* parent) : QWidget(parent), m_session(&session)
{
    setObjectName(QStringLiteral("MapCanvas"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Promises Qt that each paint covers its whole area, which is why paintEvent starts by filling
    // the widget with black, even when there is no stage to show.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Resize();
}

// Selection, plan path and drag belong to the stage shown before, so they are dropped here. An
// index outside the set is accepted: Map() then gives null and the canvas stays black.
void MapCanvas::ShowStage(int stage)
{
    m_stage = stage;
    m_selection.reset();
    m_planPath.clear();
    m_dragging = false;
    Refresh();
}

// Null when no valid stage is shown, which callers use as their test for that. The pointer leads
// into the session's own set, so it is looked up anew for each event and not stored.
const EditMap* MapCanvas::Map() const
{
    const auto& stages = m_session->Set().Stages;
    if (m_stage < 0 || m_stage >= static_cast<int>(stages.size())) return nullptr;
    return &stages[static_cast<std::size_t>(m_stage)].Map->Cells;
}

// The radius is kept as text in the stage's properties. Text that does not parse counts as 0, but
// a negative number comes through as it is, hence the clamp in Refresh.
std::int32_t MapCanvas::Radius() const
{
    if (!Map()) return 0;
    const auto& stage = m_session->Set().Stages[static_cast<std::size_t>(m_stage)];
    return TextToLong(stage.Value(StageKey::Radius)).value_or(0);
}

// Recomputes the warnings that paintEvent draws from. Painting does not do this itself, so it must
// be called after the cells or the radius change. With no stage the old warnings stay, unseen,
// because painting stops early.
void MapCanvas::Refresh()
{
    if (const EditMap* map = Map()) m_warnings = FindWarnings(*map, std::max(Radius(), 0));
    update();
}

// The scaled picture and the widget's size both depend on the zoom, so both are redone here before
// the repaint.
void MapCanvas::SetZoom(int zoom)
{
    m_zoom = std::clamp(zoom, 1, 4);
    ScaleBackground();
    Resize();
    update();
}

void MapCanvas::SetGridShown(bool shown)
{
    m_grid = shown;
    update();
}

void MapCanvas::SetBackground(const QImage& picture)
{
    m_background = picture;
    ScaleBackground();
    update();
}

void MapCanvas::SetMapOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    update();
}

void MapCanvas::SetPlanPath(std::vector<QPoint> path)
{
    m_planPath = std::move(path);
    update();
}

void MapCanvas::SetSelection(std::optional<std::pair<CellPos, CellPos>> selection)
{
    m_selection = selection;
    update();
}

void MapCanvas::ScaleBackground()
{
    // The picture's top-left 330 x 290 pixels, as the game paints it, at the zoom: scaled once,
    // not at every paint.
    if (m_background.isNull()) {
        m_scaledBackground = QImage();
        return;
    }
    // The size is capped at the picture's own because QImage::copy pads anything beyond its edges.
    // A 400 x 200 picture gives 330 x 200, which at zoom 2 becomes 660 x 400; the field below it
    // stays black.
    const QImage field = m_background.copy(0, 0, std::min(m_background.width(), FieldWidth),
                                           std::min(m_background.height(), FieldHeight));
    m_scaledBackground = field.scaled(field.size() * m_zoom).convertToFormat(QImage::Format_RGB32);
}

void MapCanvas::Resize()
{
    setFixedSize(FieldWidth * m_zoom, FieldHeight * m_zoom);
}

// Turns a widget position into a cell without clamping, so a drag that leaves the map yields cells
// outside it, negative ones included. Users of the result must allow for that.
CellPos MapCanvas::CellAt(QPoint point) const
{
    const EditMap* map = Map();
    const int size = (map ? map->BlockSize() : LargeBlockSize) * m_zoom;
    // Plain division rounds towards zero and would put points just left of or above the map into
    // cell 0. With a size of 20, -1 gives -((1 + 19) / 20) = -1, and 45 gives 2.
    const auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return {floorDiv(point.y(), size), floorDiv(point.x(), size)};
}

// Dereferences Map() unchecked: call it only while a stage is shown. The cell itself may lie off
// the map, and the rectangle is then simply off the field.
QRect MapCanvas::CellRect(CellPos cell) const
{
    const int size = Map()->BlockSize() * m_zoom;
    return {cell.Column * size, cell.Row * size, size, size};
}

// The shape from the pressed cell to the present one, used both for the preview in paintEvent and
// for the edit on release, so the two agree. Empty for the pencil, which writes its cells as it
// goes, and for Select.
std::vector<CellPos> MapCanvas::DraggedCells() const
{
    switch (m_tool) {
    case EditTool::Line: return LineCells(m_anchor, m_current);
    case EditTool::Rectangle: return RectangleCells(m_anchor, m_current, false);
    case EditTool::FilledRectangle: return RectangleCells(m_anchor, m_current, true);
    default: return {};
    }
}

// The two corners are stored in the order they were dragged, so either may be the upper or the
// left one; both edges count as inside.
bool MapCanvas::InsideSelection(CellPos cell) const
{
    if (!m_selection) return false;
    const auto [a, b] = *m_selection;
    return cell.Row >= std::min(a.Row, b.Row) && cell.Row <= std::max(a.Row, b.Row) &&
           cell.Column >= std::min(a.Column, b.Column) &&
           cell.Column <= std::max(a.Column, b.Column);
}

void MapCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const EditMap* map = Map();
    if (!map) return;
    const QRect field(0, 0, FieldWidth * m_zoom, FieldHeight * m_zoom);

    // The background picture, and the blocks over it.
    if (!m_scaledBackground.isNull()) painter.drawImage(QPoint(0, 0), m_scaledBackground);
    // One pixel per cell, stretched to the block size by drawImage below. The painter does not
    // smooth by default, so the blocks keep hard edges.
    QImage cells(map->Columns(), map->Rows(), QImage::Format_ARGB32);
    for (int row = 0; row < map->Rows(); ++row) {
        for (int column = 0; column < map->Columns(); ++column)
            cells.setPixel(column, row, CellColour(map->At({row, column})));
    }
    // What a line or rectangle being dragged would paint.
    if (m_dragging && !m_moving) {
        for (const CellPos cell : DraggedCells()) {
            // A drag may reach beyond the map, and setPixel needs a position inside the image.
            if (map->Contains(cell)) cells.setPixel(cell.Column, cell.Row, CellColour(m_dragValue));
        }
    }
    // The opacity only matters with a picture behind the blocks; without one they are drawn at
    // full strength.
    painter.setOpacity(m_background.isNull() ? 1.0 : m_opacity);
    const int size = map->BlockSize() * m_zoom;
    painter.drawImage(QRect(0, 0, map->Columns() * size, map->Rows() * size), cells);
    painter.setOpacity(1.0);

    if (m_dragging && m_moving && m_selection) {
        // The selection follows the mouse; it lands when the button is let go.
        const CellPatch patch = CopyPatch(*map, m_selection->first, m_selection->second);
        const CellPos offset{m_current.Row - m_anchor.Row, m_current.Column - m_anchor.Column};
        // With selected rows 5 and 3, a press in row 4 and the mouse now in row 6, the offset is 2
        // and the patch is drawn from row 3 + 2 = 5.
        const CellPos topLeft{
            std::min(m_selection->first.Row, m_selection->second.Row) + offset.Row,
            std::min(m_selection->first.Column, m_selection->second.Column) + offset.Column};
        for (int row = 0; row < patch.Rows; ++row) {
            for (int column = 0; column < patch.Columns; ++column) {
                const std::int32_t value = patch.At(row, column);
                // Free cells of the patch are painted black, not left clear, so the preview hides
                // whatever it passes over. The map is untouched until release, so the original
                // blocks still show at the old place.
                painter.fillRect(CellRect({topLeft.Row + row, topLeft.Column + column}),
                                 value == CellEmpty ? QColor(Qt::black)
                                                    : QColor(CellColour(value)));
            }
        }
    }

    // Lines are left out when cells are under 8 screen pixels, where they would crowd the blocks:
    // a block size of 5 would get no grid at zoom 1 but would at zoom 2, with 10 pixels.
    if (m_grid && m_zoom * map->BlockSize() >= 8) {
        painter.setPen(QColor(GridColour));
        for (int column = 1; column < map->Columns(); ++column)
            painter.drawLine(column * size, 0, column * size, field.bottom());
        for (int row = 1; row < map->Rows(); ++row)
            painter.drawLine(0, row * size, field.right(), row * size);
    }

    // Walls the tip can jump, hatched.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(QColor(WarningColour), Qt::BDiagPattern));
    for (const CellPos cell : m_warnings.ThinWalls)
        painter.drawRect(CellRect(cell));
    painter.setBrush(Qt::NoBrush);

    // Starts the game does not use are crossed out; the pivot sits on the used one.
    const std::optional<CellPos> used = UsedStart(m_warnings);
    painter.setPen(QPen(QColor(WarningColour), 2));
    for (const CellPos start : m_warnings.Starts) {
        if (start == *used) continue;
        const QRect box = CellRect(start);
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
    }
    if (used) {
        const FieldPoint pivot = PivotOnStart(*used, map->BlockSize());
        // Half a zoomed pixel is added to aim at the middle of the field pixel, not its corner: X
        // = 100 at zoom 2 covers 200 to 202, so the centre is 201. The plan path below does the
        // same, which keeps the two aligned.
        const QPointF centre(pivot.X * m_zoom + 0.5 * m_zoom, pivot.Y * m_zoom + 0.5 * m_zoom);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(CircleColour), 1, Qt::DashLine));
        const double radius = Radius() * m_zoom;
        painter.drawEllipse(centre, radius, radius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(PivotColour));
        painter.drawEllipse(centre, PivotDotRadius, PivotDotRadius);
        painter.setBrush(Qt::NoBrush);
    }

    if (m_planPath.size() > 1) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const auto at = [this](QPoint p) {
            return QPointF(p.x() * m_zoom + 0.5 * m_zoom, p.y() * m_zoom + 0.5 * m_zoom);
        };
        path.moveTo(at(m_planPath.front()));
        for (std::size_t i = 1; i < m_planPath.size(); ++i)
            path.lineTo(at(m_planPath[i]));
        painter.setPen(QPen(QColor(PlanColour), 2));
        painter.drawPath(path);
    }

    if (m_selection) {
        const auto [a, b] = *m_selection;
        const QRect box =
            CellRect({std::min(a.Row, b.Row), std::min(a.Column, b.Column)})
                .united(CellRect({std::max(a.Row, b.Row), std::max(a.Column, b.Column)}));
        // Smoothing may still be on from the pivot or the plan path, and would blur these straight
        // edges.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor(SelectionColour), 2, Qt::DashLine));
        // Pulled in by one pixel so that the pen, two pixels wide, stays within the selected
        // cells.
        painter.drawRect(box.adjusted(1, 1, -1, -1));
    }

    // What makes the stage unplayable, said on the map itself.
    QStringList banners;
    if (m_warnings.Starts.empty()) banners << QStringLiteral("No start cell (8)");
    if (!m_warnings.HasGoal) banners << QStringLiteral("No goal cell (9)");
    if (!banners.isEmpty()) {
        painter.setPen(QColor(WarningColour));
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(field.adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop,
                         banners.join(QStringLiteral("\n")));
    }
}

// Begins an edit in one of three ways. Fill is complete at once and starts no drag; the pencil
// changes the map directly and collects its changes in m_stroke; the remaining tools only record
// the anchor and leave the map alone until mouseReleaseEvent.
void MapCanvas::mousePressEvent(QMouseEvent* event)
{
    const EditMap* map = Map();
    if (!map || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) return;
    const CellPos cell = CellAt(event->position().toPoint());
    // The right button paints free space: an eraser under every painting tool.
    m_dragValue = event->button() == Qt::RightButton ? CellEmpty : m_value;
    m_anchor = m_current = cell;
    switch (m_tool) {
    case EditTool::Fill:
        if (map->Contains(cell))
            m_session->ChangeCells(m_stage, Paint(*map, FloodCells(*map, cell), m_dragValue),
                                   QStringLiteral("Fill"));
        return;
    case EditTool::Pencil: {
        m_dragging = true;
        MapDocument& document =
            *m_session->MutableSet().Stages[static_cast<std::size_t>(m_stage)].Map;
        // The changes are worked out against the cells as they are now, so this has to come before
        // they are applied.
        m_stroke = Paint(document.Cells, {cell}, m_dragValue);
        ApplyChanges(document.Cells, m_stroke);
        update(CellRect(cell));
        return;
    }
    case EditTool::Select:
        m_dragging = true;
        // A press inside the present selection picks it up to be moved; one outside starts a new
        // selection of a single cell, which the drag then stretches.
        m_moving = InsideSelection(cell);
        if (!m_moving) m_selection = {{cell, cell}};
        update();
        return;
    default:
        m_dragging = true;
        update();
        return;
    }
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const CellPos cell = CellAt(event->position().toPoint());
    if (OnHover && cell != m_current) OnHover(cell);
    // Moves within the same cell end here, so the work below is done once per cell entered, not
    // once per mouse event.
    if (!m_dragging || cell == m_current) return;
    const CellPos previous = m_current;
    m_current = cell;
    if (m_tool == EditTool::Pencil) {
        MapDocument& document =
            *m_session->MutableSet().Stages[static_cast<std::size_t>(m_stage)].Map;
        // The cells between two mouse positions too, so that a quick stroke has no gaps.
        const CellChanges more = Paint(document.Cells, LineCells(previous, cell), m_dragValue);
        ApplyChanges(document.Cells, more);
        // Starts out null, and uniting a null rectangle with another gives the other, so this
        // grows to just the cells that changed and the repaint stays small.
        QRect changed;
        for (const CellChange& change : more)
            changed = changed.united(CellRect(change.Cell));
        m_stroke.insert(m_stroke.end(), more.begin(), more.end());
        update(changed);
        return;
    }
    if (m_tool == EditTool::Select && !m_moving) m_selection = {{m_anchor, cell}};
    update();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton))
        return;
    m_dragging = false;
    const EditMap* map = Map();
    switch (m_tool) {
    case EditTool::Pencil:
        // The map already holds the stroke by now, unlike with the other tools, whose calls leave
        // out the final argument. Handing over the whole of m_stroke makes a drag a single edit.
        m_session->ChangeCells(m_stage, std::move(m_stroke), QStringLiteral("Pencil"), true);
        m_stroke.clear();
        // The warnings were not recomputed while the stroke was being drawn, so they are brought
        // up to date here.
        Refresh();
        return;
    case EditTool::Select:
        // A click inside the selection without leaving the cell makes no edit and keeps the
        // selection.
        if (m_moving && m_selection && m_current != m_anchor) {
            const CellPos offset{m_current.Row - m_anchor.Row, m_current.Column - m_anchor.Column};
            const auto [a, b] = *m_selection;
            m_session->ChangeCells(m_stage, MovePatch(*map, a, b, offset), QStringLiteral("Move"));
            // The selection travels with its cells, so it can be picked up and moved again
            // straight away.
            m_selection = {{{a.Row + offset.Row, a.Column + offset.Column},
                            {b.Row + offset.Row, b.Column + offset.Column}}};
        }
        m_moving = false;
        update();
        return;
    default:
        m_session->ChangeCells(m_stage, Paint(*map, DraggedCells(), m_dragValue),
                               m_tool == EditTool::Line ? QStringLiteral("Line")
                                                        : QStringLiteral("Rectangle"));
        update();
        return;
    }
}

} // namespace rotavex

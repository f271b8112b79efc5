// The window's client area: the persistent drawing surface with the arm lines over it.
#pragma once

#include "game/Controls.h"

#include <QWidget>

#include <array>

namespace rotavex {

struct Game;

class FieldView final : public QWidget {
public:
    explicit FieldView(const Game& game, QWidget* parent = nullptr);

    // Schedules a repaint when the surface or the lines changed since the last paint.
    void Refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Shown {
        qint64 SurfaceKey = 0;
        std::array<ArmLine, 5> Lines{};
        bool LinesVisible = false;
        bool operator==(const Shown&) const;
    };
    Shown Current() const;

    const Game& m_game;
    Shown m_painted;
};

} // namespace rotavex

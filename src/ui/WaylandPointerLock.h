// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse mode on native Wayland, where a program cannot move the pointer: while the game holds it,
// the compositor locks the pointer in place (pointer constraints) and reports its motion
// (relative pointer), which moves the stand-in position the cursor port reads.
#pragma once

#include "ui/WindowPorts.h"

#include <QPointF>

#include <cstdint>
#include <memory>

struct zwp_pointer_constraints_v1;
struct zwp_relative_pointer_manager_v1;
struct zwp_relative_pointer_v1;
struct zwp_locked_pointer_v1;

namespace rotavex {

class WaylandPointerLock final : public PointerLock {
public:
    // The lock on the application's Wayland connection; null when Qt runs on another window
    // system or the compositor offers no pointer lock or no relative motion.
    static std::unique_ptr<WaylandPointerLock> Create();
    WaylandPointerLock(zwp_pointer_constraints_v1* constraints,
                       zwp_relative_pointer_manager_v1* relative)
        : m_constraints(constraints), m_relativeManager(relative)
    {}
    ~WaylandPointerLock() override;
    WaylandPointerLock(const WaylandPointerLock&) = delete;
    WaylandPointerLock& operator=(const WaylandPointerLock&) = delete;

    void Lock(QWindow& window) override;
    void Unlock() override;
    QPoint Position() const override;
    void Place(QPoint point) override;

private:
    static void OnMotion(void* data, zwp_relative_pointer_v1* pointer, std::uint32_t timeHigh,
                         std::uint32_t timeLow, std::int32_t dx, std::int32_t dy,
                         std::int32_t dxUnaccelerated, std::int32_t dyUnaccelerated);
    // Where the pointer shows when the lock ends: at the stand-in.
    void HintPosition();

    zwp_pointer_constraints_v1* m_constraints;
    zwp_relative_pointer_manager_v1* m_relativeManager;
    zwp_relative_pointer_v1* m_relative = nullptr; // made at the first lock
    zwp_locked_pointer_v1* m_locked = nullptr;     // while locked
    QWindow* m_window = nullptr;                   // the locked one
    QPointF m_position;                            // screen pixels
    QPoint m_hinted;
};

} // namespace rotavex

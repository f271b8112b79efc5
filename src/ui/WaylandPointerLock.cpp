// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WaylandPointerLock.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <pointer-constraints-unstable-v1-client-protocol.h>
#include <relative-pointer-unstable-v1-client-protocol.h>
#include <wayland-client.h>

#include <cmath>
#include <cstring>

namespace rotavex {

namespace {

struct Globals {
    zwp_pointer_constraints_v1* Constraints = nullptr;
    zwp_relative_pointer_manager_v1* Relative = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t /*version*/)
{
    auto& globals = *static_cast<Globals*>(data);
    if (std::strcmp(interface, zwp_pointer_constraints_v1_interface.name) == 0) {
        globals.Constraints = static_cast<zwp_pointer_constraints_v1*>(
            wl_registry_bind(registry, name, &zwp_pointer_constraints_v1_interface, 1));
    } else if (std::strcmp(interface, zwp_relative_pointer_manager_v1_interface.name) == 0) {
        globals.Relative = static_cast<zwp_relative_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_relative_pointer_manager_v1_interface, 1));
    }
}

void OnGlobalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener RegistryListener{OnGlobal, OnGlobalRemoved};

// The two globals, asked for on an event queue of our own, so that the round trip runs none of
// Qt's handlers; then handed to the application's queue, which Qt dispatches on the main thread,
// where the motion's handler runs.
Globals FindGlobals(wl_display* display)
{
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* ours = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(ours), queue);
    wl_registry* registry = wl_display_get_registry(ours);
    wl_proxy_wrapper_destroy(ours);
    Globals globals;
    wl_registry_add_listener(registry, &RegistryListener, &globals);
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    for (void* proxy :
         {static_cast<void*>(globals.Constraints), static_cast<void*>(globals.Relative)}) {
        if (proxy) wl_proxy_set_queue(static_cast<wl_proxy*>(proxy), nullptr);
    }
    wl_event_queue_destroy(queue);
    return globals;
}

QPlatformNativeInterface& Native()
{
    return *QGuiApplication::platformNativeInterface();
}

} // namespace

std::unique_ptr<WaylandPointerLock> WaylandPointerLock::Create()
{
    if (QGuiApplication::platformName() != QStringLiteral("wayland")) return nullptr;
    auto* display = static_cast<wl_display*>(Native().nativeResourceForIntegration("wl_display"));
    if (!display) return nullptr;
    const Globals globals = FindGlobals(display);
    if (globals.Constraints && globals.Relative)
        return std::make_unique<WaylandPointerLock>(globals.Constraints, globals.Relative);
    if (globals.Constraints) zwp_pointer_constraints_v1_destroy(globals.Constraints);
    if (globals.Relative) zwp_relative_pointer_manager_v1_destroy(globals.Relative);
    return nullptr;
}

WaylandPointerLock::~WaylandPointerLock()
{
    Unlock();
    if (m_relative) zwp_relative_pointer_v1_destroy(m_relative);
    zwp_relative_pointer_manager_v1_destroy(m_relativeManager);
    zwp_pointer_constraints_v1_destroy(m_constraints);
}

void WaylandPointerLock::Lock(QWindow& window)
{
    if (m_locked) return;
    auto* surface = static_cast<wl_surface*>(Native().nativeResourceForWindow("surface", &window));
    auto* pointer = static_cast<wl_pointer*>(Native().nativeResourceForIntegration("wl_pointer"));
    if (!surface || !pointer) return; // no window on the screen yet, or no pointer on the seat
    if (!m_relative) {
        static const zwp_relative_pointer_v1_listener MotionListener{&OnMotion};
        m_relative =
            zwp_relative_pointer_manager_v1_get_relative_pointer(m_relativeManager, pointer);
        zwp_relative_pointer_v1_add_listener(m_relative, &MotionListener, this);
    }
    // Persistent: a lock the compositor lifts when the window loses the pointer (another window
    // in front) comes back by itself when the pointer returns.
    m_locked = zwp_pointer_constraints_v1_lock_pointer(
        m_constraints, surface, pointer, nullptr, ZWP_POINTER_CONSTRAINTS_V1_LIFETIME_PERSISTENT);
    m_window = &window;
    HintPosition();
}

void WaylandPointerLock::Unlock()
{
    if (!m_locked) return;
    zwp_locked_pointer_v1_destroy(m_locked);
    m_locked = nullptr;
    m_window = nullptr;
}

QPoint WaylandPointerLock::Position() const
{
    return {static_cast<int>(std::floor(m_position.x())),
            static_cast<int>(std::floor(m_position.y()))};
}

void WaylandPointerLock::Place(QPoint point)
{
    const QPoint whole = Position();
    m_position += QPointF(point - whole);
    if (m_locked && point != m_hinted) HintPosition();
}

void WaylandPointerLock::OnMotion(void* data, zwp_relative_pointer_v1*, std::uint32_t,
                                  std::uint32_t, std::int32_t dx, std::int32_t dy, std::int32_t,
                                  std::int32_t)
{
    auto& lock = *static_cast<WaylandPointerLock*>(data);
    // Motion before the lock or after it is the free pointer's, not the game's.
    if (!lock.m_locked) return;
    lock.m_position += QPointF(wl_fixed_to_double(dx), wl_fixed_to_double(dy));
}

void WaylandPointerLock::HintPosition()
{
    // Surface coordinates: from the top-left of the window's decorations.
    m_hinted = Position();
    const QMargins frame = m_window->frameMargins();
    const QPoint local = m_window->mapFromGlobal(m_hinted) + QPoint(frame.left(), frame.top());
    zwp_locked_pointer_v1_set_cursor_position_hint(m_locked, wl_fixed_from_int(local.x()),
                                                   wl_fixed_from_int(local.y()));
}

} // namespace rotavex

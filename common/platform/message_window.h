#pragma once

#include "common/vx0_export.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>

#include "common/platform/handle_table.h"

namespace vx {

// A message posted with vx::PostMessage, delivered to the registered object on its thread
// (handle it in QObject::event or customEvent).
class VX0_API PostedMessageEvent : public QEvent {
public:
    PostedMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam);

    static QEvent::Type EventType();

    uint32_t Message() const { return message_; }
    uintptr_t WParam() const { return wParam_; }
    intptr_t LParam() const { return lParam_; }

private:
    uint32_t message_;
    uintptr_t wParam_;
    intptr_t lParam_;
};

// Registers the object in the process-wide handle table and returns its new handle (0 when
// all slots are taken). The object is unregistered when it is destroyed at the latest.
VX0_API WindowHandle RegisterWindow(QObject* object);
// Removes the handle; posts to it fail from then on.
VX0_API void UnregisterWindow(WindowHandle handle);
// The object registered under the handle in this process, or null.
VX0_API QPointer<QObject> FindWindow(WindowHandle handle);

// RAII registration, e.g. a member of the window class: registered while it lives.
class VX0_API WindowRegistration {
public:
    explicit WindowRegistration(QObject* object) : handle_(RegisterWindow(object)) {}
    ~WindowRegistration() { UnregisterWindow(handle_); }
    WindowRegistration(const WindowRegistration&) = delete;
    WindowRegistration& operator=(const WindowRegistration&) = delete;

    WindowHandle Handle() const { return handle_; }

private:
    WindowHandle handle_;
};

} // namespace vx

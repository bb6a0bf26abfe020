#include "common/platform/message_window.h"

#include <QCoreApplication>
#include <array>
#include <mutex>
#include <unistd.h>

namespace vx {

namespace {

struct Slot {
    WindowHandle handle = 0; // 0 = free
    QObject* raw = nullptr;  // identity only, never dereferenced
    QPointer<QObject> object;
    QMetaObject::Connection destroyed;
};

// The process-wide table. Posting and unregistering take the same lock, so a post that
// races with a window's destruction either queues before the window goes (Qt drops the
// event with the object) or finds the handle gone.
class HandleTable {
public:
    WindowHandle Register(QObject* object) {
        if (object == nullptr) {
            return 0;
        }
        std::lock_guard lock(mutex_);
        const uint32_t pid = static_cast<uint32_t>(getpid());
        // Round robin, so a handle is reused as late as possible.
        for (uint32_t probe = 0; probe < kHandleSlotCount; ++probe) {
            uint32_t index = (next_ + probe) % kHandleSlotCount;
            Slot& slot = slots_[index];
            if (slot.handle != 0 && HandleProcessId(slot.handle) == static_cast<pid_t>(pid)) {
                continue;
            }
            // A slot inherited from the parent over fork is free in this process.
            slot = Slot{};
            next_ = (index + 1) % kHandleSlotCount;
            const WindowHandle handle = (pid << kHandleSlotBits) | index;
            slot.handle = handle;
            slot.raw = object;
            slot.object = object;
            slot.destroyed = QObject::connect(object, &QObject::destroyed,
                                              [this, handle, object] { Remove(handle, object); });
            return handle;
        }
        return 0;
    }

    void Unregister(WindowHandle handle) {
        QMetaObject::Connection connection;
        {
            std::lock_guard lock(mutex_);
            Slot* slot = Find(handle);
            if (slot == nullptr) {
                return;
            }
            connection = slot->destroyed;
            *slot = Slot{};
        }
        QObject::disconnect(connection);
    }

    bool Post(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
        std::lock_guard lock(mutex_);
        Slot* slot = Find(handle);
        // One read: the pointer clears itself when the object's destruction begins.
        QObject* target = slot == nullptr ? nullptr : slot->object.data();
        if (target == nullptr) {
            return false;
        }
        // Until the destroyed() handler has taken this lock, ~QObject has not yet dropped
        // the object's posted events, so the event cannot outlive it.
        QCoreApplication::postEvent(target, new PostedMessageEvent(message, wParam, lParam));
        return true;
    }

    QPointer<QObject> Lookup(WindowHandle handle) {
        std::lock_guard lock(mutex_);
        Slot* slot = Find(handle);
        return slot == nullptr ? QPointer<QObject>() : slot->object;
    }

private:
    void Remove(WindowHandle handle, QObject* object) {
        std::lock_guard lock(mutex_);
        Slot* slot = Find(handle);
        if (slot != nullptr && slot->raw == object) {
            *slot = Slot{};
        }
    }

    Slot* Find(WindowHandle handle) {
        if (HandleProcessId(handle) != getpid()) {
            return nullptr;
        }
        const uint32_t index = handle & ((1u << kHandleSlotBits) - 1);
        if (index >= kHandleSlotCount || slots_[index].handle != handle) {
            return nullptr;
        }
        return &slots_[index];
    }

    std::mutex mutex_;
    std::array<Slot, kHandleSlotCount> slots_{};
    uint32_t next_ = 0;
};

HandleTable& Table() {
    // Never destroyed: windows may unregister while static objects are torn down at exit.
    static HandleTable* table = new HandleTable;
    return *table;
}

} // namespace

PostedMessageEvent::PostedMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
    : QEvent(EventType()), message_(message), wParam_(wParam), lParam_(lParam) {}

QEvent::Type PostedMessageEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

WindowHandle RegisterWindow(QObject* object) {
    return Table().Register(object);
}

void UnregisterWindow(WindowHandle handle) {
    Table().Unregister(handle);
}

QPointer<QObject> FindWindow(WindowHandle handle) {
    return Table().Lookup(handle);
}

bool PostMessage(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return Table().Post(handle, message, wParam, lParam);
}

bool IsWindow(WindowHandle handle) {
    return !Table().Lookup(handle).isNull();
}

} // namespace vx

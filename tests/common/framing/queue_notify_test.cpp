/*
 * Checks that TOrv_Queue posts a message carrying the stored length to a registered window handle
 * after each non-empty write. It also checks that a message number of 0 posts nothing, and that
 * writes still succeed once the window's registration is gone. A Receiver records each
 * PostedMessageEvent delivered by sendPostedEvents.
 */
#include "common/framing/queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <vector>

#include "common/platform/message_window.h"

namespace {

// Records the message number, wParam and lParam of each posted message, and leaves other events to
// QObject.
class Receiver : public QObject {
public:
    struct Message {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Message> messages;

protected:
    bool event(QEvent* e) override {
        if (e->type() == vx::PostedMessageEvent::EventType()) {
            const auto* posted = static_cast<vx::PostedMessageEvent*>(e);
            messages.push_back({posted->Message(), posted->WParam(), posted->LParam()});
            return true;
        }
        return QObject::event(e);
    }
};

TEST(QueueNotify, PostsTheMessageWithTheStoredLengthOnEachWrite) {
    Receiver receiver;
    vx::WindowRegistration registration(&receiver);
    ASSERT_NE(registration.Handle(), 0u);
    TOrv_Queue q("Dsp", 8, 8, registration.Handle(), 1028);
    ASSERT_EQ(q.Write("hello", 5), 5);
    // A 9-byte write reports 7 bytes stored, and the posted wParam carries 7, not 9.
    ASSERT_EQ(q.Write("truncated", 9), 7);
    // An empty write stores nothing and posts no message.
    EXPECT_EQ(q.Write("", 0), 0);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(receiver.messages.size(), 2u);
    EXPECT_EQ(receiver.messages[0].message, 1028u);
    EXPECT_EQ(receiver.messages[0].wParam, 5u);
    EXPECT_EQ(receiver.messages[0].lParam, 0);
    EXPECT_EQ(receiver.messages[1].wParam, 7u);

    // A message number of 0 turns posting off.
    TOrv_Queue silent("Tx", 8, 8, registration.Handle(), 0);
    EXPECT_EQ(silent.Write("x", 1), 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(receiver.messages.size(), 2u);
}

TEST(QueueNotify, WritesSucceedWhenTheWindowIsGone) {
    vx::WindowHandle handle = 0;
    {
        // The registration ends with this block, so the handle names no live window.
        Receiver gone;
        vx::WindowRegistration registration(&gone);
        handle = registration.Handle();
    }
    TOrv_Queue q("Dsp", 8, 8, handle, 1028);
    EXPECT_EQ(q.Write("abc", 3), 3);
    QCoreApplication::sendPostedEvents();
    char dest[9];
    // The write was stored even though no window received its message.
    EXPECT_EQ(q.Read(dest, 8), 3);
}

} // namespace

/*
 * Animated picture of the message windows, and a worker thread that steps it. TAnimacja turns each
 * frame's corner colour into the key colour, masks that colour out, and paints the frame chosen by
 * a shared step counter. TAnimThrd advances the counter every kStepMs and posts repaints to the
 * widget's thread. Both sides hold the same AnimationLink through shared_ptr, so the link outlives
 * whichever side goes first. After termination the thread posts one final step and Ended(), and
 * from then on nothing is drawn.
 */
#include "common/dialogs/anim.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>

#include <atomic>
#include <mutex>

namespace vx {

// State shared by the picture control and its thread. The thread reaches the control only
// under `lock`, and the control clears `control` under the same lock when it goes, so a
// repaint request never meets a destroyed widget.
struct AnimationLink {
    std::atomic<bool> running{false};
    std::atomic<int> step{0};
    std::mutex lock;
    TAnimacja* control = nullptr;
};

} // namespace vx

TAnimacja::TAnimacja(QWidget* parent, const QRect& target, const QColor& keyColour,
                     const QList<QPixmap>& imageList)
    : QWidget(parent), link_(std::make_shared<vx::AnimationLink>()), keyColour_(keyColour) {
    setObjectName(QStringLiteral("Animacja"));
    // Clicks go to the picture underneath, which the window treats as its background.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRgb key = keyColour.rgb();
    QSize frameSize;
    // Only the first kFrameCount images are used. With fewer images the remaining frames stay
    // null, and paintEvent draws nothing for steps that map to them.
    for (int i = 0; i < kFrameCount && i < imageList.size(); ++i) {
        // RGB32 makes each scan line an array of QRgb that can be compared and rewritten directly.
        QImage image =
            imageList[i].toImage().convertToFormat(QImage::Format_RGB32, Qt::ThresholdDither);
        if (image.isNull()) {
            continue;
        }
        // The top-left pixel counts as the background. Every pixel of that colour becomes the key
        // colour, and the mask below makes the key colour transparent.
        const QRgb corner = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (line[x] == corner) {
                    line[x] = key;
                }
            }
        }
        QPixmap frame = QPixmap::fromImage(image);
        frame.setMask(frame.createMaskFromColor(keyColour, Qt::MaskInColor));
        frames_[static_cast<size_t>(i)] = frame;
        frameSize = frameSize.expandedTo(frame.size());
    }
    setGeometry(target);
    // Clipped to the target and centred. For example, a 60x40 frame in a 100x100 target is drawn
    // at (20,30), taking the top-left 60x40 of the frame.
    const QSize drawn = frameSize.boundedTo(target.size());
    drawRect_ =
        QRect(QPoint((target.width() - drawn.width()) / 2, (target.height() - drawn.height()) / 2),
              drawn);
    sourceRect_ = QRect(QPoint(0, 0), drawn);
    raise();
    show();
    // The control is published last, under the lock, so the thread never sees a half-built widget.
    std::lock_guard guard(link_->lock);
    link_->control = this;
}

TAnimacja::~TAnimacja() {
    // Because this clears under the lock, a thread step already in progress finishes first, and
    // every later step finds null.
    std::lock_guard guard(link_->lock);
    link_->control = nullptr;
}

void TAnimacja::SetRunning(bool running) {
    link_->running.store(running);
}

bool TAnimacja::Running() const {
    return link_->running.load();
}

int TAnimacja::StepCounter() const {
    return link_->step.load();
}

// A lock-free advance. After a stop the counter keeps moving until it wraps to 0: stopped at 14,
// it goes to 15, then 0, then returns false. On failure compare_exchange_weak reloads current, and
// the loop retries with that value.
bool TAnimacja::Step() {
    int current = link_->step.load();
    for (;;) {
        if (!link_->running.load() && current == 0) {
            return false;
        }
        if (link_->step.compare_exchange_weak(current, (current + 1) % kStepCount)) {
            return true;
        }
    }
}

void TAnimacja::Ended() {
    ended_ = true;
    update();
}

void TAnimacja::paintEvent(QPaintEvent*) {
    if (ended_) {
        return; // nothing drawn: the window's face colour shows
    }
    const QPixmap& frame = frames_[static_cast<size_t>(Bitmap())];
    if (frame.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(drawRect_, frame, sourceRect_);
}

TAnimThrd::TAnimThrd(QWidget* parent, const QRect& target, const QColor& keyColour,
                     const QList<QPixmap>& imageList)
    : control_(new TAnimacja(parent, target, keyColour, imageList)) {
    // The link comes from the control, so the thread keeps the shared state even after the widget
    // is gone.
    link_ = control_->Link();
}

TAnimThrd::~TAnimThrd() {
    Stop();
    if (control_) {
        control_->deleteLater();
    }
}

void TAnimThrd::SetRunning(bool running) {
    link_->running.store(running);
}

bool TAnimThrd::Running() const {
    return link_->running.load();
}

void TAnimThrd::Execute() {
    while (!Terminated()) {
        {
            std::lock_guard guard(link_->lock);
            // The update is queued because the widget lives on another thread. Holding the lock
            // keeps the control alive between the check and the post.
            if (TAnimacja* control = link_->control; control != nullptr && control->Step()) {
                QMetaObject::invokeMethod(
                    control, [control] { control->update(); }, Qt::QueuedConnection);
            }
        }
        TerminateEvent().Wait(kStepMs);
    }
    // The last step and the clearing of the picture belong to the window's thread.
    std::lock_guard guard(link_->lock);
    if (TAnimacja* control = link_->control) {
        QMetaObject::invokeMethod(
            control,
            [control] {
                control->Step();
                control->Ended();
            },
            Qt::QueuedConnection);
    }
}

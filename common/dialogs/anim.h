#pragma once

#include "common/platform/worker_thread.h"
#include "common/vx0_export.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <memory>

namespace vx {
struct AnimationLink;
}

// The animated picture of the message windows. Its step counter walks a fixed cycle of
// sixteen steps over the frames; the frame's background colour is painted transparent so
// the window's face shows through. Step() may be called from any thread; painting happens
// on the window's thread only.
class VX0_API TAnimacja : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameCount = 10;
    static constexpr int kStepCount = 16;
    static constexpr std::array<int, kStepCount> kSequence{0, 1, 2, 3, 4, 3, 2, 1,
                                                           0, 5, 6, 7, 8, 7, 6, 5};

    // Becomes a child of `parent`, in front, over `target`; takes frames 0 to 9 of
    // `imageList` and replaces the colour of each frame's top-left pixel by `keyColour`.
    TAnimacja(QWidget* parent, const QRect& target, const QColor& keyColour,
              const QList<QPixmap>& imageList);
    ~TAnimacja() override;

    void SetRunning(bool running);
    bool Running() const;
    int StepCounter() const;
    // The frame the current step shows.
    int Bitmap() const { return kSequence[static_cast<size_t>(StepCounter())]; }
    // Advances the counter while running, and after a stop until it rests on step 0.
    // Returns whether it moved; the caller asks for the repaint.
    bool Step();
    // The thread has ended: the picture is taken away (the face colour shows).
    void Ended();
    bool IsEnded() const { return ended_; }

    QRect DrawRect() const { return drawRect_; }
    const std::shared_ptr<vx::AnimationLink>& Link() const { return link_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<vx::AnimationLink> link_;
    std::array<QPixmap, kFrameCount> frames_;
    QColor keyColour_;
    QRect drawRect_;
    QRect sourceRect_;
    bool ended_ = false;
};

// Steps a TAnimacja every 165 ms. The thread never touches the widget: it advances the
// shared counter and posts a repaint to the window's thread. Created suspended (Resume()
// starts it); the destructor stops it, waits for it and removes the picture control.
class VX0_API TAnimThrd : public vx::WorkerThread {
public:
    static constexpr int kStepMs = 165;

    // Set-up on the window's thread; see TAnimacja.
    TAnimThrd(QWidget* parent, const QRect& target, const QColor& keyColour,
              const QList<QPixmap>& imageList);
    ~TAnimThrd() override;
    TAnimThrd(const TAnimThrd&) = delete;
    TAnimThrd& operator=(const TAnimThrd&) = delete;

    TAnimacja* Control() const { return control_.data(); }
    void SetRunning(bool running);
    bool Running() const;

protected:
    void Execute() override;

private:
    std::shared_ptr<vx::AnimationLink> link_;
    QPointer<TAnimacja> control_;
};

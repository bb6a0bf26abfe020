/*
 * Checks TAnimacja, the control that shows a cycle of ten pictures, and TAnimThrd, which steps one
 * from its own thread. Step moves on one position and tells whether anything changed, Bitmap gives
 * the frame shown, and StepCounter gives the position within the cycle. The test frames carry a
 * pixel in a blue of their own, so a grabbed image shows which frame was painted.
 */
#include "common/dialogs/anim.h"

#include "common/dialogs/pictures.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ten frames of 8x8 on red, frame i with one pixel of its own colour in the middle.
QList<QPixmap> MarkedFrames() {
    QList<QPixmap> frames;
    for (int i = 0; i < 10; ++i) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        // Blue is 20 * i + 10, so frame 0 has 10, frame 1 has 30 as the paint test checks, and
        // frame 9 has 190.
        image.setPixel(4, 4, qRgb(0, 0, 20 * i + 10));
        frames.append(QPixmap::fromImage(image));
    }
    return frames;
}

TEST(TAnimacja, StepsWalkTheFixedCycleOfFrames) {
    QWidget parent;
    TAnimacja control(&parent, QRect(0, 0, 20, 20), Qt::green, MarkedFrames());
    // Sixteen positions: 0 up to 4 and back, then 0, 5 up to 8 and back to 5. Frame 9 never
    // appears.
    const std::vector<int> cycle{0, 1, 2, 3, 4, 3, 2, 1, 0, 5, 6, 7, 8, 7, 6, 5};

    EXPECT_FALSE(control.Step()) << "not started: stays on its first frame";
    control.SetRunning(true);
    // Two full rounds check that position 16 wraps to the start.
    for (size_t i = 0; i < 2 * cycle.size(); ++i) {
        EXPECT_EQ(control.Bitmap(), cycle[i % cycle.size()]) << "step " << i;
        EXPECT_TRUE(control.Step());
    }
}

TEST(TAnimacja, StoppedAnimationRunsOnToRestOnTheFirstFrame) {
    QWidget parent;
    TAnimacja control(&parent, QRect(0, 0, 20, 20), Qt::green, MarkedFrames());
    control.SetRunning(true);
    for (int i = 0; i < 5; ++i) {
        control.Step();
    }
    // After five steps the control is at position 5 and has to reach 16 to end the cycle, so it
    // takes 11 more steps.
    control.SetRunning(false);
    int advances = 0;
    while (control.Step()) {
        ++advances;
        ASSERT_LT(advances, 100);
    }
    EXPECT_EQ(advances, 11);
    EXPECT_EQ(control.StepCounter(), 0);
    EXPECT_EQ(control.Bitmap(), 0);
    // At rest, further steps report no change.
    EXPECT_FALSE(control.Step());
}

TEST(TAnimacja, PaintsTheFrameCentredWithItsBackgroundTransparent) {
    QWidget parent;
    parent.resize(40, 40);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::green);
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    TAnimacja control(&parent, QRect(10, 10, 20, 20), Qt::green, MarkedFrames());
    control.SetRunning(true);
    control.Step(); // frame 1

    // An 8x8 frame centred in a 20x20 control starts at (20 - 8) / 2 = 6.
    EXPECT_EQ(control.DrawRect(), QRect(6, 6, 8, 8));
    const QImage shot = parent.grab().toImage();
    EXPECT_EQ(shot.pixelColor(10 + 6, 10 + 6), QColor(Qt::green)) << "corner colour shows through";
    EXPECT_EQ(shot.pixelColor(10 + 6 + 4, 10 + 6 + 4), QColor(0, 0, 30)) << "frame 1's mark";
    // Outside the control, the parent's own green fill shows.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::green));
}

TEST(TAnimThrd, ThreadAnimatesComesToRestAndClearsThePictureWhenItEnds) {
    QWidget parent;
    parent.resize(80, 80);
    auto thread = std::make_unique<TAnimThrd>(&parent, QRect(8, 8, 64, 64), Qt::green,
                                              vx::AnimationFrames(Qt::green, 56));
    // The thread creates the control as a child of parent; QPointer shows when it is deleted.
    QPointer<TAnimacja> control = thread->Control();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->parentWidget(), &parent);
    thread->Resume();
    thread->SetRunning(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->StepCounter() >= 3; }, 10000));

    thread->SetRunning(false);
    // Once stopped, the control runs on until it rests at the start of the cycle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->StepCounter() == 0; }, 10000));

    thread->Stop();
    EXPECT_TRUE(thread->Finished());
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->IsEnded(); }, 10000));
    thread.reset();
    // Deleting the thread leads to the control being deleted as the event loop runs, so the
    // pointer becomes null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return control.isNull(); }, 10000));
}

// AnimationFrames must give ten frames of the requested size on the given background, each one
// different from every earlier frame.
TEST(AnimationFrames, TenDistinctFramesOnTheGivenBackground) {
    const QList<QPixmap> frames = vx::AnimationFrames(Qt::green, 48);
    ASSERT_EQ(frames.size(), 10);
    for (int i = 0; i < frames.size(); ++i) {
        const QImage image = frames[i].toImage();
        EXPECT_EQ(image.size(), QSize(48, 48));
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::green)) << "frame " << i;
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(image, frames[j].toImage()) << "frames " << j << " and " << i;
        }
    }
}

} // namespace

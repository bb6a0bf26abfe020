#pragma once

#include "common/platform/message_window.h"
#include "common/vx0_export.h"

#include <QDialog>
#include <QList>
#include <QPixmap>

#include <cstdint>
#include <memory>

class QGroupBox;
class QLabel;
class QTimer;
class TAnimThrd;

namespace vx {

// What the information and question windows share: the picture frame with the animation,
// four lines of text, the language font, message 1025 and closing on a background click.
class VX0_API MessageForm : public QDialog {
    Q_OBJECT
public:
    // Posted to a message window: first parameter non-zero starts the animation, zero stops it.
    static constexpr uint32_t kAnimationMessage = 1025;

    ~MessageForm() override;

    // The window's entry in the handle table (messages posted there reach it).
    WindowHandle Handle() const { return registration_.Handle(); }
    bool AnimationRunning() const;
    // The animation thread while the window is shown, else null.
    TAnimThrd* Animation() const { return animation_.get(); }

    QGroupBox* Frame1 = nullptr;
    QLabel* Podklad = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLabel* Wiersz1 = nullptr;
    QLabel* Wiersz2 = nullptr;
    QLabel* Wiersz3 = nullptr;
    QLabel* Wiersz4 = nullptr;
    QTimer* Timer = nullptr;
    QList<QPixmap> ImageList;

protected:
    // cancelResult: the result of a background click, Escape or a close request.
    MessageForm(QWidget* owner, int cancelResult);

    // which 1 to 4: the lines; anything else: the window caption. Null leaves it alone.
    void SetLine(int which, const char* text);
    // Starts the animation thread over the picture and posts message 1025 to itself.
    void StartAnimation();
    void SetAnimation(bool running);
    // Stops the animation thread and waits for it.
    void EndAnimation();
    // Adds the window's own buttons below the text.
    void AddButtonRow(QLayout* row);
    // Stop the timer and the animation, then close with the result.
    void Finish(int result);

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void reject() override;

private:
    std::unique_ptr<TAnimThrd> animation_;
    WindowRegistration registration_{this};
    int cancelResult_;
};

} // namespace vx

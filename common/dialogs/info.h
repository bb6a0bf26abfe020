#pragma once

#include "common/dialogs/message_form.h"
#include "common/vx0_export.h"

class QPushButton;

// Information window: a title, four lines, an OK button. Closes by itself after the given
// time. Results: 1 OK, 2 a click on the background, frames, picture or text, 8 the timer.
class VX0_API TInfo : public vx::MessageForm {
    Q_OBJECT
public:
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    static constexpr int kTimedOut = 8;
    static constexpr int kTickMs = 165;

    explicit TInfo(QWidget* owner = nullptr);
    // Sets the time, the caption and every line that is not null.
    TInfo(QWidget* owner, int timeMs, const char* title, const char* line1,
          const char* line2 = nullptr, const char* line3 = nullptr, const char* line4 = nullptr);
    ~TInfo() override;

    // Ticks of 165 ms until the window closes itself; below 165 ms it never does.
    void SetTime(int ms);
    // which 1 to 4 sets a line, any other value the caption; show: then Display().
    void SetText(int which, const char* text, bool show = false);
    void ButtonTxt(const char* text);
    // Modal run at the stored position; returns the result.
    int Execute();
    // Modeless: shows, repaints at once and starts the animation.
    void Display();

    int Ticks() const { return ticks_; }

    QPushButton* OkButton = nullptr;

public slots:
    void TimerTimer();
    void OkButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void done(int result) override;

private:
    void MoveToStoredPosition();
    int ticks_ = 0;
};

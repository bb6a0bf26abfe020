#pragma once

#include "common/dialogs/message_form.h"
#include "common/vx0_export.h"

class QPushButton;

// Yes/no question window. Answers 6 (yes), 7 (no) or 2 (a click on the background, or
// nobody answered in time).
class VX0_API TChoice : public vx::MessageForm {
    Q_OBJECT
public:
    static constexpr int kYes = 6;
    static constexpr int kNo = 7;
    static constexpr int kCancel = 2;

    explicit TChoice(QWidget* owner = nullptr);
    TChoice(QWidget* owner, int timeMs, const char* title, const char* line1,
            const char* line2 = nullptr, const char* line3 = nullptr, const char* line4 = nullptr);
    ~TChoice() override;

    // Seconds until it answers 2 by itself: ms / 1000, at least 1. Without it, it waits.
    void SetTime(int ms);
    // which 1 to 4 sets a line, any other value the caption.
    void SetText(int which, const char* text);
    // Modal run; returns the answer (2 at once when the time ran out before it).
    int Execute();
    // Button captions from the language file (section VX_cho).
    void SetLanguage();

    int Seconds() const { return seconds_; }

    QPushButton* YesBtn = nullptr;
    QPushButton* NoBtn = nullptr;

public slots:
    void TimerTimer();
    void YesBtnClick();
    void NoBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int seconds_ = 0;
    bool expired_ = false;
};

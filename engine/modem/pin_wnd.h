#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

class QLineEdit;
class QPushButton;
class QTimer;

namespace vx {

// The SIM PIN entry: 4 to 8 digits, masked, ended only through "OK". While it waits, its
// timer keeps the modem thread's alive bytes fresh so that the watchdog stays quiet.
class TPIN_Frm : public QDialog {
    Q_OBJECT
public:
    TPIN_Frm(QWidget* owner, std::atomic<uint8_t>* threadAlive, std::atomic<uint8_t>* loopAlive);

    // The entry without leading and trailing blanks, after "OK".
    QString PinResult() const { return pin_; }
    // Asked on every timer tick: true ends the dialog without a PIN (the channel is stopping,
    // and nobody may have to wait for a user for that).
    void SetAbandon(std::function<bool()> abandon) { abandon_ = std::move(abandon); }

    QLineEdit* PIN = nullptr;
    QPushButton* OK = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the window manager's close do nothing: only "OK" ends it.
    void reject() override;

private:
    void PINChange();
    void OKClick();
    void Timer1Timer();

    std::atomic<uint8_t>* threadAlive_;
    std::atomic<uint8_t>* loopAlive_;
    std::function<bool()> abandon_;
    QString pin_;
    bool abandoned_ = false;
};

} // namespace vx

#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QProgressBar;
class QToolBar;
class QToolButton;

namespace vx {

// The transmission monitor a user looks at: an always-on-top tool window with the "Init"
// and "Hide" buttons, the signal bar, the last 50 lines sent and received and two status
// panels. It only shows; the channel window decides.
class TTxRxMonitor final : public QWidget {
public:
    static constexpr int kLines = 50;

    struct Handlers {
        std::function<void()> init;       // "Init" clicked
        std::function<void()> hide;       // "Hide" clicked
        std::function<bool()> closeQuery; // a close is allowed
        std::function<void()> shown;      // the window became visible
        std::function<void()> hidden;     // the window was hidden
    };

    explicit TTxRxMonitor(Handlers handlers);

    // Appends a line to `Archiwum`, keeping the last 50, and scrolls to it.
    void AppendLine(const QString& line);
    void SetPanel(int panel, const QString& text);
    QString Panel(int panel) const;
    // The "+CSQ" value 0..31; segmented while the modem token is free.
    void SetSignal(int value, bool segmented);
    // Socket mode: no signal area and no "Init"; "Hide" at the left edge.
    void UseSocketLayout();
    // RS-232 cable: no "Init" and no signal area.
    void UseCableLayout();

    QListWidget* Archiwum = nullptr;
    QProgressBar* GSMbar = nullptr;
    QToolButton* Init = nullptr;
    QToolButton* Hide = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Handlers handlers_;
    QToolBar* toolbar_ = nullptr;
    QLabel* signalLabel_ = nullptr;
    QAction* signalAction_ = nullptr;
    QAction* barAction_ = nullptr;
    QAction* initAction_ = nullptr;
    QLabel* panels_[2] = {};
};

} // namespace vx

/*
 * Builds the transmission monitor's widgets and passes its button clicks and window events to the
 * handlers it was given, calling each one only when it is set. The constructor lays out a toolbar
 * (Init, Hide, the CSQ label and the signal bar), the line list and two status panels. The toolbar
 * entries are hidden later through the QAction that each addWidget call returned, which is why
 * those actions are kept. AppendLine trims the list to kLines entries, and closeEvent lets
 * closeQuery refuse a close.
 */
#include "engine/channel/txrx_monitor.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vx {

namespace {

// Row height in pixels, fixed through the style sheet so that every list line is the same height.
constexpr int kItemHeight = 15;
constexpr int kPanel0Width = 150;
constexpr int kPanel1Width = 175;
// Top of the signal bar's range; SetSignal clamps into 0..31, so 45 shows as full and -3 as empty.
constexpr int kSignalMax = 31;

QFont MonoFont() {
    QFont font("Courier New");
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(9);
    return font;
}

} // namespace

TTxRxMonitor::TTxRxMonitor(Handlers handlers) : handlers_(std::move(handlers)) {
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setWindowTitle("Transmisja");
    // The engine's windows never end the program they run in.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(QFont("Arial"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolbar_ = new QToolBar(this);
    Init = new QToolButton(toolbar_);
    Init->setText("Init");
    Init->setToolTip("Reincjacja modemu");
    Hide = new QToolButton(toolbar_);
    Hide->setText("Hide");
    Hide->setToolTip("Ukrywanie okna");
    // In a toolbar it is the returned QAction, not the button, that hides an entry;
    // UseSocketLayout and UseCableLayout rely on these actions.
    initAction_ = toolbar_->addWidget(Init);
    toolbar_->addWidget(Hide);
    toolbar_->addSeparator();
    signalLabel_ = new QLabel("CSQ", toolbar_);
    signalAction_ = toolbar_->addWidget(signalLabel_);
    GSMbar = new QProgressBar(toolbar_);
    GSMbar->setRange(0, kSignalMax);
    GSMbar->setValue(0);
    GSMbar->setTextVisible(false);
    GSMbar->setMaximumHeight(14);
    barAction_ = toolbar_->addWidget(GSMbar);
    layout->addWidget(toolbar_);

    Archiwum = new QListWidget(this);
    Archiwum->setFont(MonoFont());
    Archiwum->setUniformItemSizes(true);
    Archiwum->setSelectionMode(QAbstractItemView::NoSelection);
    Archiwum->setFocusPolicy(Qt::NoFocus);
    Archiwum->setStyleSheet(QString("QListWidget::item { height: %1px; }").arg(kItemHeight));
    layout->addWidget(Archiwum, 1);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    // The stretch is the index, so panel 0 keeps its width and panel 1 takes any extra room when
    // the bar widens.
    for (int i = 0; i < 2; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        status->addWidget(panels_[i], i);
    }
    panels_[0]->setAlignment(Qt::AlignCenter);
    panels_[0]->setMinimumWidth(kPanel0Width);
    panels_[1]->setMinimumWidth(kPanel1Width);
    panels_[1]->setText("brak akcji");
    layout->addWidget(status);

    connect(Init, &QToolButton::clicked, this, [this] {
        if (handlers_.init) {
            handlers_.init();
        }
    });
    connect(Hide, &QToolButton::clicked, this, [this] {
        if (handlers_.hide) {
            handlers_.hide();
        }
    });
}

void TTxRxMonitor::AppendLine(const QString& line) {
    Archiwum->addItem(line);
    // takeItem hands the item over, so it is deleted here; the loop holds the limit whatever the
    // count was before.
    while (Archiwum->count() > kLines) {
        delete Archiwum->takeItem(0);
    }
    Archiwum->scrollToBottom();
}

void TTxRxMonitor::SetPanel(int panel, const QString& text) {
    // Any panel number other than 0 selects panel 1, so the index never leaves the two-element
    // array.
    panels_[panel == 0 ? 0 : 1]->setText(text);
}

QString TTxRxMonitor::Panel(int panel) const {
    return panels_[panel == 0 ? 0 : 1]->text();
}

void TTxRxMonitor::SetSignal(int value, bool segmented) {
    GSMbar->setValue(std::clamp(value, 0, kSignalMax));
    GSMbar->setTextVisible(false);
    // An empty style sheet returns the bar to its plain look when it is not segmented.
    GSMbar->setStyleSheet(segmented ? QString("QProgressBar::chunk { width: 6px; margin: 1px; }")
                                    : QString());
}

void TTxRxMonitor::UseSocketLayout() {
    signalAction_->setVisible(false);
    barAction_->setVisible(false);
    initAction_->setVisible(false);
}

void TTxRxMonitor::UseCableLayout() {
    // Unlike UseSocketLayout, this also disables the button itself, not only its toolbar entry.
    Init->setEnabled(false);
    initAction_->setVisible(false);
    signalAction_->setVisible(false);
    barAction_->setVisible(false);
}

void TTxRxMonitor::closeEvent(QCloseEvent* event) {
    // With no closeQuery handler every close is accepted; a false answer leaves the window open.
    if (handlers_.closeQuery && !handlers_.closeQuery()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TTxRxMonitor::showEvent(QShowEvent* event) {
    // The base class runs first, so the handler sees the window already shown.
    QWidget::showEvent(event);
    if (handlers_.shown) {
        handlers_.shown();
    }
}

void TTxRxMonitor::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (handlers_.hidden) {
        handlers_.hidden();
    }
}

} // namespace vx

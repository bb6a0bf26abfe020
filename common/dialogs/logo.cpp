/*
 * Splash window, plus the build date and version it shows. BuildDate reformats the compiler's
 * __DATE__ once into year-month-day text, and TLogo shows that year and the full date next to the
 * version. TLogo closes when its one-second countdown ends, on its button, or on any mouse press
 * over its panel, pictures, labels or own area. LOGO shows it from any thread: directly on the GUI
 * thread, otherwise through a queued call. Threaded mode makes it modeless and self-deleting;
 * otherwise it is modal and the caller waits.
 */
#include "common/dialogs/logo.h"

#include "common/dialogs/language_font.h"
#include "common/dialogs/pictures.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace vx {
namespace {

// __DATE__ ("Dec 12 2026") as "2026-12-12".
struct BuildDate {
    // Ten characters of year-month-day plus the terminator.
    char text[11];
    BuildDate() {
        static constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
        const char* date = __DATE__;
        int month = 1;
        for (int m = 0; m < 12; ++m) {
            // __DATE__ begins with a three-letter month, matched here against the table. An
            // unmatched name leaves month 1.
            if (std::strncmp(kMonths + 3 * m, date, 3) == 0) {
                month = m + 1;
            }
        }
        // __DATE__ pads a one-digit day with a space, which becomes '0' here.
        const char day0 = date[4] == ' ' ? '0' : date[4];
        // Year from characters 7 to 10, the month as two digits, the day from characters 4 and 5.
        const char parts[] = {date[7],
                              date[8],
                              date[9],
                              date[10],
                              '-',
                              static_cast<char>('0' + month / 10),
                              static_cast<char>('0' + month % 10),
                              '-',
                              day0,
                              date[5],
                              '\0'};
        std::memcpy(text, parts, sizeof(parts));
    }
};

const BuildDate& TheBuildDate() {
    // Built on first use and kept for the rest of the run.
    static const BuildDate date;
    return date;
}

} // namespace

const char* DialogsVersion() {
    return VX_VERSION;
}

const char* DialogsBuildDate() {
    return TheBuildDate().text;
}

} // namespace vx

TLogo::TLogo(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TLogo"));
    // The first four characters of the date text are the year.
    const QString year = QString::fromLatin1(vx::DialogsBuildDate()).left(4);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Box);
    panel->setLineWidth(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->addWidget(panel);

    Image1 = new QLabel(panel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(vx::SplashBanner(460, 120));
    Image2 = new QLabel(panel);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(vx::SplashModule(96, palette().color(QPalette::Window)));

    const QString texts[] = {
        QStringLiteral("Edytor programów użytkownika"),
        QStringLiteral("dla modułów telemetrycznych GSM/GPRS rodziny VX"),
        QStringLiteral("Pomoc techniczna i aktualizacje:"),
        QStringLiteral("www.vx-telemetria.example"),
        QStringLiteral("pomoc@vx-telemetria.example"),
        QStringLiteral("© %1 Zespół VX").arg(year),
    };
    auto* textLayout = new QVBoxLayout;
    textLayout->setSpacing(3);
    // Label i takes texts[i]; the loop is bounded by the size of Labels.
    for (size_t i = 0; i < Labels.size(); ++i) {
        auto* label = new QLabel(texts[i], panel);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        textLayout->addWidget(label);
        Labels[i] = label;
    }
    QFont heading; // only the weight: name and size still follow the window's font
    heading.setBold(true);
    Labels[0]->setFont(heading);

    CloseButton = new QPushButton(QStringLiteral("Wersja %1 z dnia %2")
                                      .arg(QString::fromLatin1(vx::DialogsVersion()),
                                           QString::fromLatin1(vx::DialogsBuildDate())),
                                  panel);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(16, 8, 16, 4);
    middle->addWidget(Image2, 0, Qt::AlignVCenter);
    middle->addSpacing(12);
    middle->addLayout(textLayout, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    buttons->addStretch();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(1, 1, 1, 12);
    column->addWidget(Image1);
    column->addLayout(middle);
    column->addLayout(buttons);

    // The filters turn a press on the panel, the pictures or the labels into a close. The button
    // is not filtered, so its own click still works.
    for (QWidget* w : {static_cast<QWidget*>(panel), static_cast<QWidget*>(Image1),
                       static_cast<QWidget*>(Image2)}) {
        w->installEventFilter(this);
    }
    for (QLabel* label : Labels) {
        label->installEventFilter(this);
    }
    connect(CloseButton, &QPushButton::clicked, this, &TLogo::CloseButtonClick);

    // The font of the splash's language; there are no texts to translate.
    vx::ApplyLanguage(this, "VX_Logo");

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    connect(Timer, &QTimer::timeout, this, &TLogo::TimerTimer);
    // One tick per second; TimerTimer closes the window once seconds_ runs out.
    Timer->start(1000);

    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

TLogo::~TLogo() = default;

void TLogo::TimerTimer() {
    // Because the test is <= 0, a countdown starting at zero or below closes on the first tick.
    if (--seconds_ <= 0) {
        Timer->stop();
        done(QDialog::Accepted);
    }
}

void TLogo::CloseButtonClick() {
    Timer->stop();
    done(QDialog::Accepted);
}

bool TLogo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        CloseButtonClick();
        // Returning true consumes the press, so the watched widget never handles it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// A press on the frameless window's own area closes it too.
void TLogo::mousePressEvent(QMouseEvent* event) {
    event->accept();
    CloseButtonClick();
}

void LOGO(bool threaded) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a widget application there is no splash to show.
    if (app == nullptr) {
        return;
    }
    auto run = [threaded] {
        if (threaded) {
            // Owned by Qt: the window deletes itself when it closes.
            auto* logo = new TLogo(nullptr);
            logo->setAttribute(Qt::WA_DeleteOnClose);
            logo->show();
        } else {
            TLogo logo(nullptr);
            logo.exec();
        }
    };
    if (QThread::currentThread() == app->thread()) {
        run();
    } else {
        // Queued in threaded mode so the caller does not wait; blocking otherwise, so the caller
        // returns only after the modal splash closes.
        QMetaObject::invokeMethod(app, run,
                                  threaded ? Qt::QueuedConnection : Qt::BlockingQueuedConnection);
    }
}

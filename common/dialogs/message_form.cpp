/*
 * Builds the dialog shared by the message windows: a fixed-size picture label inside Frame1 on the
 * left and four plain-text lines in Frame2 on the right, with button rows added below later. A
 * mouse press on the dialog or on any of these widgets ends it with the cancel result, as do
 * Escape and close requests. StartAnimation lays the window out, starts a TAnimThrd over the
 * picture, and posts kAnimationMessage to the window itself. event() then turns that message into
 * SetAnimation. Finish and EndAnimation pause or destroy that thread.
 */
#include "common/dialogs/message_form.h"

#include "common/dialogs/anim.h"
#include "common/dialogs/pictures.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace vx {
namespace {

// Podklad is a 64 px square, and the animation frames are drawn 56 px square, so each frame fits
// inside the label.
constexpr int kPictureSize = 64;
constexpr int kFrameSize = 56;

} // namespace

MessageForm::MessageForm(QWidget* owner, int cancelResult)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint),
      cancelResult_(cancelResult) {
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Podklad = new QLabel(Frame1);
    Podklad->setObjectName(QStringLiteral("Podklad"));
    Podklad->setFixedSize(kPictureSize, kPictureSize);
    auto* pictureLayout = new QVBoxLayout(Frame1);
    pictureLayout->addWidget(Podklad, 0, Qt::AlignCenter);

    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* textLayout = new QVBoxLayout(Frame2);
    textLayout->setSpacing(2);
    // Pointers to the four members let one loop create the labels and store each one; the object
    // names come out as Wiersz1 to Wiersz4 from i + 1.
    const std::array<QLabel**, 4> lines{&Wiersz1, &Wiersz2, &Wiersz3, &Wiersz4};
    for (size_t i = 0; i < lines.size(); ++i) {
        auto* label = new QLabel(Frame2);
        label->setObjectName(QStringLiteral("Wiersz%1").arg(i + 1));
        label->setMinimumWidth(300);
        // Text passed to SetLine is shown literally and never read as rich text.
        label->setTextFormat(Qt::PlainText);
        textLayout->addWidget(label);
        *lines[i] = label;
    }

    auto* body = new QHBoxLayout;
    body->addWidget(Frame1);
    body->addWidget(Frame2, 1);
    auto* outer = new QVBoxLayout(this);
    // The dialog takes the layout's size hint and cannot be resized by hand; rows added later
    // through AddButtonRow grow it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->addLayout(body);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    // The frames are painted on the window's own background colour, so their edges match the frame
    // around them.
    ImageList = AnimationFrames(palette().color(QPalette::Window), kFrameSize);

    // Button rows added later through AddButtonRow are not in this list, so clicks on those
    // buttons reach the buttons normally. A press anywhere else in the window ends it.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(Frame1),
                       static_cast<QWidget*>(Podklad), static_cast<QWidget*>(Frame2),
                       static_cast<QWidget*>(Wiersz1), static_cast<QWidget*>(Wiersz2),
                       static_cast<QWidget*>(Wiersz3), static_cast<QWidget*>(Wiersz4)}) {
        w->installEventFilter(this);
    }
}

MessageForm::~MessageForm() = default;

bool MessageForm::AnimationRunning() const {
    return animation_ && animation_->Running();
}

void MessageForm::SetLine(int which, const char* text) {
    if (text == nullptr) {
        return;
    }
    const QString value = QString::fromUtf8(text);
    switch (which) {
    case 1:
        Wiersz1->setText(value);
        break;
    case 2:
        Wiersz2->setText(value);
        break;
    case 3:
        Wiersz3->setText(value);
        break;
    case 4:
        Wiersz4->setText(value);
        break;
    default:
        setWindowTitle(value);
        break;
    }
}

void MessageForm::AddButtonRow(QLayout* row) {
    // This relies on layout() being the QVBoxLayout created in the constructor.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void MessageForm::StartAnimation() {
    // Any earlier thread is destroyed first, so only one animation draws into Frame1 at a time.
    EndAnimation();
    // The layout is activated so that Podklad's geometry is final before it is handed to the
    // thread, even if the window has not been shown yet.
    layout()->activate();
    animation_ = std::make_unique<TAnimThrd>(Frame1, Podklad->geometry(),
                                             palette().color(QPalette::Window), ImageList);
    animation_->Resume();
    // Starting is finished from the event loop: event() receives this message with WParam 1 and
    // calls SetAnimation(true).
    PostMessage(Handle(), kAnimationMessage, 1, 0);
}

void MessageForm::SetAnimation(bool running) {
    if (animation_) {
        animation_->SetRunning(running);
    }
}

void MessageForm::EndAnimation() {
    animation_.reset();
}

void MessageForm::Finish(int result) {
    Timer->stop();
    // The animation is only paused here; the thread object lives on until EndAnimation or
    // destruction.
    SetAnimation(false);
    done(result);
}

bool MessageForm::eventFilter(QObject* watched, QEvent* event) {
    // Returning true swallows the press so the widget under the mouse never sees it.
    if (event->type() == QEvent::MouseButtonPress) {
        Finish(cancelResult_);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool MessageForm::event(QEvent* event) {
    if (event->type() == PostedMessageEvent::EventType()) {
        const auto* message = static_cast<PostedMessageEvent*>(event);
        if (message->Message() == kAnimationMessage) {
            // A non-zero WParam means run and zero means pause, so the same message also stops the
            // animation.
            SetAnimation(message->WParam() != 0);
            return true;
        }
    }
    return QDialog::event(event);
}

// Escape and the window's close request both end here, with the same result as a background click.
void MessageForm::reject() {
    Finish(cancelResult_);
}

} // namespace vx

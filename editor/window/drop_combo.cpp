#include "editor/window/drop_combo.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

namespace vx {

namespace {

// The application's style, except that a combo box's list is a scrolling drop-down list.
class DropListStyle : public QProxyStyle {
public:
    explicit DropListStyle(const QString& name) : QProxyStyle(QStyleFactory::create(name)) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ComboBox_Popup) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// One style for all lists of the application's current style. It belongs to the
// application, so it outlives every widget that uses it.
QStyle* DropListStyleForApplication() {
    static QPointer<QStyle> style;
    static QString styleName;
    const QString name = QApplication::style()->name();
    if (style == nullptr || name != styleName) {
        style = new DropListStyle(name);
        style->setParent(QApplication::instance());
        styleName = name;
    }
    return style;
}

} // namespace

DropComboBox::DropComboBox(QWidget* parent) : QComboBox(parent) {
    setStyle(DropListStyleForApplication());
}

void DropComboBox::showPopup() {
    emit DroppingDown();
    QComboBox::showPopup();
}

void DropComboBox::hidePopup() {
    QComboBox::hidePopup();
    emit ClosedUp();
}

} // namespace vx

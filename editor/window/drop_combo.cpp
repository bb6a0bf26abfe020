#include "editor/window/drop_combo.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

namespace vx {

namespace {

// The application's style, except that a combo box's list is a scrolling drop-down list.
class DropListStyle : public QProxyStyle {
public:
    DropListStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ComboBox_Popup) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

} // namespace

DropComboBox::DropComboBox(QWidget* parent) : QComboBox(parent) {
    auto* style = new DropListStyle;
    style->setParent(this);
    setStyle(style);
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

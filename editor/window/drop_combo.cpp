#include "editor/window/drop_combo.h"

namespace vx {

void DropComboBox::showPopup() {
    emit DroppingDown();
    QComboBox::showPopup();
}

void DropComboBox::hidePopup() {
    QComboBox::hidePopup();
    emit ClosedUp();
}

} // namespace vx

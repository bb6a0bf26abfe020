#pragma once

#include <QComboBox>

namespace vx {

// A drop-down list that tells when its list drops down and when it closes again.
class DropComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;
    void hidePopup() override;

signals:
    // Before the list drops down (a handler may still change the box's geometry).
    void DroppingDown();
    // After the list closed.
    void ClosedUp();
};

} // namespace vx

#pragma once

#include <QComboBox>

namespace vx {

// A drop-down list that tells when its list drops down and when it closes again. Its list
// drops below (or above) the box and shows at most maxVisibleItems lines, scrolling the
// rest, in every style: some styles otherwise open a menu-like list as tall as the screen.
class DropComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DropComboBox(QWidget* parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

signals:
    // Before the list drops down (a handler may still change the box's geometry).
    void DroppingDown();
    // After the list closed.
    void ClosedUp();
};

} // namespace vx

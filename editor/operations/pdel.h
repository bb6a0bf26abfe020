#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QPushButton;

// The memory space dialog of the clear command: four check boxes, the chosen bits make
// the mask sent to the module.
class TFrmPdel : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPdel(QWidget* owner = nullptr);
    ~TFrmPdel() override;

    // The mask of the boxes ticked when OK was pressed (0 before).
    uint8_t Mask() const { return mask_; }

    QCheckBox* Bit0 = nullptr;
    QCheckBox* Bit2 = nullptr;
    QCheckBox* Bit5 = nullptr;
    QCheckBox* Bit6 = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void SetLanguage();
    void OkButtonClick();

    uint8_t mask_ = 0;
};

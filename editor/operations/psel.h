#pragma once

#include "editor/operations/module_list.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QPushButton;
class QTableWidget;

// The module selection: the modules of the older tool's register and of the project
// folders; OK stores the chosen name, address, password (coded) and the local-port flag.
class TFrmPSel : public QDialog {
    Q_OBJECT
public:
    static constexpr int kColumns = 7;
    static constexpr int kRows = 255;

    explicit TFrmPSel(QWidget* owner = nullptr);
    ~TFrmPSel() override;

    QTableWidget* Moduly = nullptr;
    QCheckBox* Local = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    const std::vector<vx::ModuleEntry>& Modules() const { return modules_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void SetLanguage();
    void FillList();
    void ApplyColumnWidths();
    void OkButtonClick();

    std::vector<vx::ModuleEntry> modules_;
};

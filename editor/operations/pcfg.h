#pragma once

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The editor's communication settings: modem script, packet-data access, router, the
// Internet (UDP socket) mode, ping address, PIN and the two port numbers, each port with a
// chooser of the serial devices present (stored as Settings\ComDevice<n>).
class TFrmPCfg : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPCfg(QWidget* owner = nullptr);
    ~TFrmPCfg() override;

    QLineEdit* InitFile = nullptr;
    QLineEdit* APNname = nullptr;
    QLineEdit* UserPPP = nullptr;
    QLineEdit* PasswordPPP = nullptr;
    QLineEdit* CommandATD = nullptr;
    QLineEdit* ServerAPN = nullptr;
    QCheckBox* SocketUDP = nullptr;
    QLineEdit* PingIP = nullptr;
    QLineEdit* PINcode = nullptr;
    QSpinBox* ModemPort = nullptr;
    QSpinBox* RS_Port = nullptr;
    QComboBox* ModemDevice = nullptr;
    QComboBox* RS_Device = nullptr;
    QPushButton* FindButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The file dialog of the find button; tests replace it.
    std::function<QString()> chooseFile;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void SetLanguage();
    void ReadSettings();
    void FindButtonClick();
    void OkButtonClick();
    // Fills a chooser with the devices present and selects the one stored for the port.
    void FillDevices(QComboBox* chooser, int port);
    void StoreDevice(const QComboBox* chooser, int port);

    std::vector<QLabel*> labels_;
};

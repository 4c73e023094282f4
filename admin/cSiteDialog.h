#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QRadioButton;

// Where the window's devices come from: local devices, or a gateway on a broker (a desk), with the
// desk's name and the broker's address. The broker's login and TLS are the Home Automation
// dialog's, as both use the one connection. OK refuses a desk name or address that cannot work.
class cSiteDialog final : public QDialog
{
    Q_OBJECT

public:
    struct Choice
    {
        bool desk = false;
        QString deskName;
        QString host;
        int port = 1883;
    };

    explicit cSiteDialog(const Choice &current, QWidget *parent = nullptr);
    Choice choice() const;

public slots:
    void checkAndAccept();

private:
    void showFields();

    QRadioButton *rb_local = nullptr;
    QRadioButton *rb_broker = nullptr;
    QLineEdit *le_deskName = nullptr;
    QLineEdit *le_host = nullptr;
    QLineEdit *le_port = nullptr;
    QPushButton *pb_ok = nullptr;
    QPushButton *pb_cancel = nullptr;
};

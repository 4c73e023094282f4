#include "app/Doorlinx.h"

// TODO(admin): the device, settings, login and about dialogs.
void Doorlinx::manageDevices()
{}
void Doorlinx::globalSettings()
{}
void Doorlinx::applySettings(QString, QString, QString, QString, bool)
{}
void Doorlinx::login()
{}
void Doorlinx::changePassword()
{}
void Doorlinx::newPassword(QString, QString)
{}
void Doorlinx::about()
{}

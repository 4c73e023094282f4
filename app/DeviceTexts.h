#pragma once

#include <QString>

class SIP_Device;

// The connection text the main window shows for a device ("" for a state outside its table); the
// Device Overview shows the same.
QString connectionText(const SIP_Device &d);

#pragma once

#include <QString>

namespace StyleSheets {

// Every window and dialog of the program gives read-only fields the same pale background. The text
// colour goes with it: left to the palette, a dark desktop's light text would vanish on it. A
// disabled field (a blocked device) stays readable, in grey.
inline QString readOnlyLineEdit()
{
    return QStringLiteral("QLineEdit[readOnly=true] { background-color: rgb(241, 239, 226); color: rgb(0, 0, 0) }\n"
                          "QLineEdit[readOnly=true]:disabled { color: rgb(96, 96, 96) }");
}

} // namespace StyleSheets

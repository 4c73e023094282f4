#pragma once

#include <QString>

namespace StyleSheets {

// Every window and dialog of the program gives read-only fields the same pale background.
inline QString readOnlyLineEdit()
{
    return QStringLiteral("QLineEdit[readOnly=true] { background-color: rgb(241, 239, 226) }");
}

} // namespace StyleSheets

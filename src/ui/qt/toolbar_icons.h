// Toolbar artwork: icons of the installed freedesktop theme (Adwaita), and a
// simple drawn icon for a name the theme lacks.
#pragma once

#include <QIcon>
#include <string>

namespace bx::ui {

// The theme's icon (else the drawn stand-in), with a disabled look that
// differs clearly from the enabled one.
QIcon toolbarIcon(const std::string& name);
// The icon with its disabled form greyed and faded.
QIcon withFadedDisabled(const QIcon& icon);
// The drawn stand-in: a rounded tile in a colour taken from the name, with
// the name's first letter.
QIcon drawnIcon(const std::string& name);

}  // namespace bx::ui

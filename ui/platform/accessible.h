// How the windows read to assistive tools (screen readers over AT-SPI). Where
// Qt's own reading falls short on Linux, the program's widgets read as:
//  - a window made of a plain QWidget: a frame named by its title, as a main
//    window is (Qt makes it a client area, which AT-SPI calls a filler);
//  - a combo box: named by its accessible name where it has one, with its
//    current text as its value (Qt names a combo box on Linux by its current
//    text alone);
//  - the main window's band of commands: a tool bar (Qt reads a frame as a
//    window, which screen readers take for the window the buttons are in);
//  - the result label's announcement: a notification, which screen readers
//    read as it comes up wherever the focus is.
// Dialogs and every other widget keep Qt's own reading.
#pragma once

namespace kelvane::platform {

// Once, before any window is asked about.
void InstallWidgetAccessibility();

}  // namespace kelvane::platform

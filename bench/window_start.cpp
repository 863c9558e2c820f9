// The desktop program's start, up to its main window shown (bench/gui times
// it): the same start as the program's own main, in the folder it is run in.
//
// Usage: kelvane-window-start [--stay] (Qt's own options too)
#include <QApplication>

#include "Unit1.h"
#include "window_shown.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    InitApplication();
    const ProgramForms forms;
    const kelvane::bench::ExitWhenShown exit(*frmMain, argc, argv);
    frmMain->show();
    return QApplication::exec();
}

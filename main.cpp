// Kelvane, the desktop program: names a file's type from its content.
#include <QApplication>
#include <QTimer>

#include "Unit1.h"
#include "command_line.h"

int main(int argc, char* argv[])
{
    // What needs no window is answered before Qt looks for a display, where
    // Qt's options can't change the answer.
    if (const CommandLine early = ReadCommandLine(argc, argv); early.Settled && early.Asks != CommandLine::Request::Run)
        return AnswerCommandLine(early);
    QApplication application(argc, argv);
    const CommandLine line = ReadCommandLine(argc, argv);
    if (line.Asks != CommandLine::Request::Run)
        return AnswerCommandLine(line);

    InitApplication();
    const ProgramForms forms;
    frmMain->show();
    // Opened once the window is up, so that an error box stands over it.
    if (line.Path)
        QTimer::singleShot(0, frmMain, [path = *line.Path] { frmMain->openPath(path); });
    return QApplication::exec();
}

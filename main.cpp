// Kelvane, the desktop program: names a file's type from its content.
#include <QApplication>

#include "Unit1.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    InitApplication();
    const ProgramForms forms;
    frmMain->show();
    return QApplication::exec();
}

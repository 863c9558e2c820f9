// One session of the desktop program, started as main.cpp starts it and driven
// through its controls, for a run under a system call tracer: start-up in the
// current folder, a check of each name given on the command line (a name that
// fails raises the error box), the first opened as the program opens a FILE
// given to it, the others selected in the file list and checked by the button,
// then the base listing, the about window, and exit.
// It prints what the user would have seen, one line each, and does nothing
// beyond what the program does itself.
#include <cstdio>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

namespace {

void Print(const QString& what, const QString& text)
{
    std::fputs((what + QStringLiteral(": ") + text + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Answers each modal window as it comes up: a box with OK, the about window
// with its OK button.
void AnswerModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        Print(QStringLiteral("box"), box->text());
        box->button(QMessageBox::Ok)->click();
    } else if (modal == frmAbout) {
        Print(QStringLiteral("window"), modal->objectName());
        frmAbout->ui.BitBtn1->click();
    }
}

void OpenName(const std::string& name)
{
    frmMain->openPath(name);
    Print(QStringLiteral("label"), frmMain->ui.lblFormat->text());
}

void CheckName(const std::string& name)
{
    auto* files = frmMain->ui.filMain;
    for (int row = 0; row < files->entries()->rowCount(); ++row) {
        if (files->entries()->entry(row).Name == name) {
            files->setCurrentIndex(files->entries()->index(row));
            frmMain->ui.btnCheck->click();
            Print(QStringLiteral("label"), frmMain->ui.lblFormat->text());
            return;
        }
    }
    Print(QStringLiteral("not listed"), QString::fromStdString(name));
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const std::vector<std::string> names(argv + 1, argv + argc);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &AnswerModal);
    answer.start(5);

    InitApplication();
    const ProgramForms forms;
    frmMain->show();
    QTimer::singleShot(0, frmMain, [&names] {
        for (std::size_t i = 0; i < names.size(); ++i)
            (i == 0 ? OpenName : CheckName)(names[i]);
        frmMain->ui.btnShowBase->click();
        Print(QStringLiteral("listing"), frmListBase->ui.lblCount->text());
        frmListBase->ui.cmdOK->click();
        frmMain->ui.btnAbout->click();
        frmMain->ui.btnExit->click();
    });
    return QApplication::exec();
}

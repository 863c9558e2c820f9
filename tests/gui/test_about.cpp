// The about window: modal, on top, translucent, closed by OK, Enter or its
// close button.
#include <memory>
#include <optional>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "Unit1.h"
#include "Unit2.h"
#include "gui_support.h"

using kelvane::testing::ModalWatcher;
using kelvane::testing::WorkFolder;
using kelvane::testing::WriteFile;

// Every test, and every data row, gets a new work folder and new forms from init, so nothing a
// window changed carries over to the next.
class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitApplication(); }
    void init();
    void cleanup();

    void shownModalOnTopAndTranslucent_data();
    void shownModalOnTopAndTranslucent();
    void focusReturnsToTheButton();

private:
    std::unique_ptr<WorkFolder> work_;
    // Optional, so that the forms are made only once the work folder is the current one, and can
    // be destroyed ahead of it.
    std::optional<ProgramForms> forms_;
};

void TestAbout::init()
{
    work_ = std::make_unique<WorkFolder>();
    // Must come before the forms: start-up without a usable Types.dat raises a message box, and no
    // watcher runs here to answer it. An empty file is enough.
    WriteFile(*work_ / "Types.dat", "");
    forms_.emplace();
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
}

void TestAbout::cleanup()
{
    // The forms go first, while their current folder still exists.
    forms_.reset();
    work_.reset();
}

void TestAbout::shownModalOnTopAndTranslucent_data()
{
    // The number picks the branch of the switch in the test that closes the window.
    QTest::addColumn<int>("way");
    QTest::newRow("OK button") << 0;
    QTest::newRow("Enter") << 1;
    QTest::newRow("title-bar close") << 2;
}

void TestAbout::shownModalOnTopAndTranslucent()
{
    QFETCH(int, way);
    struct Seen {
        bool shown = false, modal = false, onTop = false, fixed = false, okIsDefault = false;
        int opacity = 0;
        QSize size;
        QPoint position;
        QString title, maker;
    } seen;
    ModalWatcher watcher([&](QWidget* modal) {
        if (modal != frmAbout) {
            modal->close();
            return;
        }
        seen.shown = true;
        seen.modal = frmAbout->isModal();
        seen.onTop = frmAbout->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        seen.fixed = frmAbout->minimumSize() == frmAbout->maximumSize();
        seen.okIsDefault = frmAbout->ui.BitBtn1->isDefault();
        seen.opacity = qRound(frmAbout->windowOpacity() * 255);
        seen.size = frmAbout->size();
        seen.position = frmAbout->pos();
        seen.title = frmAbout->windowTitle();
        seen.maker = frmAbout->ui.Label1->text();
        switch (way) {
        case 0: QTest::mouseClick(frmAbout->ui.BitBtn1, Qt::LeftButton); break;
        case 1: QTest::keyClick(frmAbout, Qt::Key_Return); break;
        case 2: frmAbout->close(); break;
        }
    });
    QTest::mouseClick(frmMain->ui.btnAbout, Qt::LeftButton);
    QVERIFY(seen.shown);
    QVERIFY(!frmAbout->isVisible());
    QVERIFY(seen.modal);
    QVERIFY(seen.onTop);
    QVERIFY(seen.fixed);
    QVERIFY(seen.okIsDefault);
    QCOMPARE(seen.opacity, 200);
    QCOMPARE(seen.size, QSize(443, 76));
    QCOMPARE(seen.position, QPoint(311, 304));
    QCOMPARE(seen.title, QStringLiteral("О программе Kelvane"));
    QCOMPARE(seen.maker, QStringLiteral("Производитель - Dravelle Software"));
    QCOMPARE(watcher.boxes.size(), 0);
    QVERIFY(frmMain->isEnabled());
}

// Opened from the keyboard and closed again, the window hands the focus back
// to the button that opened it.
void TestAbout::focusReturnsToTheButton()
{
    frmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    QPushButton* button = frmMain->ui.btnAbout;
    button->setFocus(Qt::TabFocusReason);
    bool shown = false;
    ModalWatcher watcher([&shown](QWidget* modal) {
        // Escape goes to whatever modal window came up, so the test ends even if it is the wrong
        // one, and this flag then fails it.
        shown = modal == frmAbout;
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QTest::keyClick(button, Qt::Key_Space);
    QVERIFY(shown);
    QVERIFY(!frmAbout->isVisible());
    // Where the focus goes once the main window is active again, which the
    // window manager sees to.
    QCOMPARE(frmMain->focusWidget(), button);
}

QTEST_MAIN(TestAbout)
#include "test_about.moc"

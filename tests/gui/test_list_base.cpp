// The base listing window: its text and count at every opening, what is copied
// out of it, Enter in it, and the main window disabled while it is open (taking
// no close and no activation, with the listing transient for it) and enabled
// again however the listing is closed.
#include <memory>
#include <optional>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "Unit1.h"
#include "Unit3.h"
#include "gui_support.h"
#include "type_base.h"

using kelvane::testing::ModalWatcher;
using kelvane::testing::WorkFolder;
using kelvane::testing::WriteFile;

namespace {

std::string FullBase(QString& listing)
{
    std::string base;
    QStringList lines;
    for (int i = 1; i <= kelvane::MaxTypes; ++i) {
        base += "065066067068 entry " + std::to_string(i) + "\n";
        lines << QStringLiteral("entry %1;").arg(i);
    }
    listing = lines.join(u'\n') + u'\n';
    return base;
}

void OpenListing()
{
    QTest::mouseClick(frmMain->ui.btnShowBase, Qt::LeftButton);
    QVERIFY(frmListBase->isVisible());
    QVERIFY(!frmMain->isEnabled());
}

// The ways a user closes the listing: 0 its OK button, 1 the title bar's close
// button, 2 Escape, 3 Enter on OK.
void CloseListing(int way)
{
    switch (way) {
    case 0: QTest::mouseClick(frmListBase->ui.cmdOK, Qt::LeftButton); break;
    case 1: QVERIFY(frmListBase->close()); break;
    case 2: QTest::keyClick(frmListBase, Qt::Key_Escape); break;
    case 3:
        frmListBase->ui.cmdOK->setFocus(Qt::TabFocusReason);
        QTest::keyClick(frmListBase->ui.cmdOK, Qt::Key_Return);
        break;
    }
}

}  // namespace

class TestListBase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitApplication(); }
    void init();
    void cleanup();

    void listingShowsEveryDescriptionAndCount_data();
    void listingShowsEveryDescriptionAndCount();
    void everyWayOfClosingEnablesTheMainWindow_data();
    void everyWayOfClosingEnablesTheMainWindow();
    void focusReturnsToTheButton_data();
    void focusReturnsToTheButton();
    void textCanBeSelectedButNotEdited();
    void textMenuIsInRussian();
    void copiedTextEndsItsLinesWithCrLf_data();
    void copiedTextEndsItsLinesWithCrLf();
    void enterInTheTextLeavesTheListingOpen();
    void whileOpenTheMainWindowTakesNoInput_data();
    void whileOpenTheMainWindowTakesNoInput();
    void windowStandsWhereItIsPut_data();
    void windowStandsWhereItIsPut();

private:
    std::unique_ptr<WorkFolder> work_;
    std::optional<ProgramForms> forms_;
};

void TestListBase::init()
{
    work_ = std::make_unique<WorkFolder>();
    WriteFile(*work_ / "Types.dat", "");
    forms_.emplace();
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
}

void TestListBase::cleanup()
{
    forms_.reset();
    work_.reset();
}

void TestListBase::listingShowsEveryDescriptionAndCount_data()
{
    QTest::addColumn<std::string>("base");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("count");
    QTest::newRow("three entries") << std::string("065066067068 A\n065066067069 B\n065066067070 C\n")
                                   << QStringLiteral("A;\nB;\nC;\n") << QStringLiteral("Всего: 3");
    QTest::newRow("empty base") << std::string() << QString() << QStringLiteral("Всего: 0");
    // "Архив" once in UTF-8 and once in Windows-1251, each read in its own way.
    QTest::newRow("mixed encodings") << std::string("065066067068 Архив\n065066067069 \xC0\xF0\xF5\xE8\xE2\n")
                                     << QStringLiteral("Архив;\nАрхив;\n") << QStringLiteral("Всего: 2");
    QString full;
    const std::string base = FullBase(full);
    QTest::newRow("full base") << base << full << QStringLiteral("Всего: 5000");
}

void TestListBase::listingShowsEveryDescriptionAndCount()
{
    QFETCH(std::string, base);
    QFETCH(QString, listing);
    QFETCH(QString, count);
    kelvane::LoadTypeBaseFromBytes(kelvane::TypeBase, base);
    for (int opening = 1; opening <= 2; ++opening) {
        OpenListing();
        QCOMPARE(frmListBase->ui.memTypes->toPlainText(), listing);
        QCOMPARE(frmListBase->ui.lblCount->text(), count);
        QTest::mouseClick(frmListBase->ui.cmdOK, Qt::LeftButton);
        QVERIFY(!frmListBase->isVisible());
    }
}

void TestListBase::everyWayOfClosingEnablesTheMainWindow_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("OK button") << 0;
    QTest::newRow("title-bar close") << 1;
    QTest::newRow("Escape") << 2;
    QTest::newRow("OK by Enter") << 3;
}

void TestListBase::everyWayOfClosingEnablesTheMainWindow()
{
    QFETCH(int, way);
    OpenListing();
    CloseListing(way);
    QVERIFY(!frmListBase->isVisible());
    QVERIFY(frmMain->isEnabled());
}

void TestListBase::focusReturnsToTheButton_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("Escape") << 2;
    QTest::newRow("OK by Enter") << 3;
    QTest::newRow("title-bar close") << 1;
}

// Opened from the keyboard and closed again, the listing hands the focus back
// to the button that opened it, where the keyboard user left it.
void TestListBase::focusReturnsToTheButton()
{
    QFETCH(int, way);
    frmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    QPushButton* button = frmMain->ui.btnShowBase;
    button->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), button);
    QTest::keyClick(button, Qt::Key_Space);
    QVERIFY(frmListBase->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(frmListBase));
    CloseListing(way);
    QVERIFY(!frmListBase->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(frmMain));
    QCOMPARE(QApplication::focusWidget(), button);
}

void TestListBase::textCanBeSelectedButNotEdited()
{
    kelvane::LoadTypeBaseFromBytes(kelvane::TypeBase, "065066067068 A\n");
    OpenListing();
    QPlainTextEdit* memo = frmListBase->ui.memTypes;
    QTest::keyClicks(memo, "xyz");
    QTest::keyClick(memo, Qt::Key_Backspace);
    QCOMPARE(memo->toPlainText(), QStringLiteral("A;\n"));
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("A;\u2029"));
}

// Qt's own texts in Russian, as the program's are, whatever the locale.
void TestListBase::textMenuIsInRussian()
{
    OpenListing();
    const std::unique_ptr<QMenu> menu(frmListBase->ui.memTypes->createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(u'\t', 0, 0).remove(u'&');
    QCOMPARE(texts, QStringList({QStringLiteral("Копировать"), QStringLiteral("Выделить всё")}));
}

void TestListBase::copiedTextEndsItsLinesWithCrLf_data()
{
    QTest::addColumn<int>("from");  // -1: Ctrl+A, the whole text
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("copied");
    QTest::newRow("whole text") << -1 << -1 << QStringLiteral("A;\r\nBC;\r\n");
    QTest::newRow("across a line end") << 1 << 4 << QStringLiteral(";\r\nB");
    QTest::newRow("within a line") << 3 << 5 << QStringLiteral("BC");
}

void TestListBase::copiedTextEndsItsLinesWithCrLf()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, copied);
    kelvane::LoadTypeBaseFromBytes(kelvane::TypeBase, "065066067068 A\n065066067069 BC\n");
    OpenListing();
    QPlainTextEdit* memo = frmListBase->ui.memTypes;
    if (from < 0) {
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    } else {
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        memo->setTextCursor(cursor);
    }
    QApplication::clipboard()->clear();
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

// OK is no default button: Enter in the text box is the text box's, and the
// listing stays open.
void TestListBase::enterInTheTextLeavesTheListingOpen()
{
    kelvane::LoadTypeBaseFromBytes(kelvane::TypeBase, "065066067068 A\n");
    OpenListing();
    QVERIFY(!frmListBase->ui.cmdOK->isDefault());
    frmListBase->ui.memTypes->setFocus(Qt::TabFocusReason);
    QTest::keyClick(frmListBase->ui.memTypes, Qt::Key_Return);
    QTest::keyClick(frmListBase->ui.memTypes, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(frmListBase->isVisible());
    QVERIFY(!frmMain->isEnabled());
    QVERIFY(!frmListBase->ui.cmdOK->isDefault());
    // A dialog frame without the program's icon, or any other: what it carries
    // is blank, so that no window manager puts one in its place.
    const QImage icon = frmListBase->windowIcon().pixmap(16).toImage();
    QVERIFY(!icon.isNull());
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            QCOMPARE(qAlpha(icon.pixel(x, y)), 0);
}

void TestListBase::whileOpenTheMainWindowTakesNoInput_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("close") << 0;
    QTest::newRow("activation") << 1;
}

// The listing is transient for the main window, not its child (a child of a
// disabled window would be disabled too), so the window manager keeps it above.
void TestListBase::whileOpenTheMainWindowTakesNoInput()
{
    QFETCH(int, way);
    OpenListing();
    QVERIFY(QTest::qWaitForWindowExposed(frmListBase));
    QVERIFY(!frmListBase->parentWidget());
    QVERIFY(frmListBase->windowHandle());
    QCOMPARE(frmListBase->windowHandle()->transientParent(), frmMain->windowHandle());
    switch (way) {
    case 0: QVERIFY(!frmMain->close()); break;
    case 1:
        frmMain->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), frmListBase);
        break;
    }
    QVERIFY(frmMain->isVisible());
    QVERIFY(frmListBase->isVisible());
    QTest::mouseClick(frmListBase->ui.cmdOK, Qt::LeftButton);
    QVERIFY(frmMain->isEnabled());
    QVERIFY(frmMain->close());
}

void TestListBase::windowStandsWhereItIsPut_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("memTypes") << QRect(0, 0, 448, 257);
    QTest::newRow("lblCount") << QRect(8, 264, 0, 0);
    QTest::newRow("cmdOK") << QRect(176, 266, 99, 22);
}

// The window's position is that of its frame, its size that of its client area.
void TestListBase::windowStandsWhereItIsPut()
{
    QFETCH(QRect, geometry);
    OpenListing();
    QCOMPARE(frmListBase->windowTitle(), QStringLiteral("База программы"));
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(frmListBase->ui.memTypes);
    QVERIFY(text);
    QCOMPARE(text->text(QAccessible::Name), QStringLiteral("Типы файлов"));
    QCOMPARE(frmListBase->pos(), QPoint(192, 114));
    QCOMPARE(frmListBase->size(), QSize(448, 290));
    QCOMPARE(frmListBase->minimumSize(), frmListBase->maximumSize());
    const auto* control = frmListBase->findChild<QWidget*>(QLatin1String(QTest::currentDataTag()));
    QVERIFY(control);
    QCOMPARE(control->pos(), geometry.topLeft());
    if (!geometry.size().isNull())
        QCOMPARE(control->size(), geometry.size());
}

QTEST_MAIN(TestListBase)
#include "test_list_base.moc"

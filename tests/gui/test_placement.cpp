// Where the windows stand on screens of several sizes and scales: as they are
// laid out where that fits the screen, else moved, and only if need be shrunk,
// to lie wholly inside it, frame included. Each screen is a run of this program
// of its own on Qt's offscreen platform, which frames every window with a
// border of 2 pixels (a logical pixel at scale 2), and reports where the main
// window, the listing, the about window and the boxes stood.
#include <QApplication>
#include <QMap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "gui_support.h"
#include "platform/placement.h"

using kelvane::testing::ModalWatcher;
using kelvane::testing::WorkFolder;
using kelvane::testing::WriteFile;

namespace {

// Set in the run on one screen.
constexpr const char* kChild = "KELVANE_PLACEMENT_CHILD";

QString Line(const QString& what, const QRect& rect)
{
    return QStringLiteral("placed %1 %2 %3 %4 %5\n")
        .arg(what)
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// Every line "placed WHAT X Y W H" of a run, among Qt Test's own; a WHAT seen
// again gets a number after it.
QMap<QString, QRect> Read(const QByteArray& output)
{
    QMap<QString, QRect> rects;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 6 || words[0] != "placed")
            continue;
        QString what = QString::fromLatin1(words[1]);
        for (int n = 2; rects.contains(what); ++n)
            what = QString::fromLatin1(words[1]) + QString::number(n);
        rects.insert(what, QRect(words[2].toInt(), words[3].toInt(), words[4].toInt(), words[5].toInt()));
    }
    return rects;
}

// Shown, drawn, and past what the window does right after its first paint.
bool Settled(QWidget* window)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QTest::qWait(50);
    return true;
}

}  // namespace

class TestPlacement : public QObject {
    Q_OBJECT

private slots:
    void fitInside_data();
    void fitInside();
    void windowsLieInsideTheScreen_data();
    void windowsLieInsideTheScreen();
};

void TestPlacement::fitInside_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("fitted");
    const QRect area(0, 0, 1024, 768);
    QTest::newRow("inside") << QRect(197, 174, 600, 400) << area << QRect(197, 174, 600, 400);
    QTest::newRow("touching the far corner") << QRect(424, 368, 600, 400) << area << QRect(424, 368, 600, 400);
    QTest::newRow("over the right and bottom edges") << QRect(197, 174, 870, 640) << area << QRect(154, 128, 870, 640);
    QTest::newRow("over the left and top edges") << QRect(-20, -5, 300, 200) << area << QRect(0, 0, 300, 200);
    QTest::newRow("wider than the area") << QRect(197, 174, 1100, 400) << area << QRect(0, 174, 1024, 400);
    QTest::newRow("larger than the area")
        << QRect(197, 174, 870, 640) << QRect(0, 0, 640, 512) << QRect(0, 0, 640, 512);
    QTest::newRow("an area off the origin, a panel above it")
        << QRect(197, 10, 870, 640) << QRect(1280, 30, 1280, 994) << QRect(1280, 30, 870, 640);
}

void TestPlacement::fitInside()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, area);
    QFETCH(QRect, fitted);
    QCOMPARE(kelvane::platform::FitInside(rect, area), fitted);
}

void TestPlacement::windowsLieInsideTheScreen_data()
{
    QTest::addColumn<QSize>("screen");   // in device pixels
    QTest::addColumn<QSize>("second");   // a second screen to the right of it, or none
    QTest::addColumn<QString>("scale");  // QT_SCALE_FACTOR, or empty
    QTest::addColumn<QString>("dpi");    // QT_FONT_DPI, or empty
    QTest::addColumn<QRect>("main");     // frames, in Qt's logical pixels
    QTest::addColumn<QRect>("listing");
    QTest::addColumn<QRect>("about");
    const QRect main(197, 174, 870, 640);
    const QRect listing(192, 114, 452, 294);
    const QRect about(311, 304, 447, 80);
    QTest::newRow("1280x1024: as laid out")
        << QSize(1280, 1024) << QSize() << QString() << QString() << main << listing << about;
    QTest::newRow("1024x768: the main window moved up and left")
        << QSize(1024, 768) << QSize() << QString() << QString() << QRect(154, 128, 870, 640) << listing << about;
    // 512 x 384 logical pixels: the main window shrunk to the screen.
    QTest::newRow("1024x768 at scale 2") << QSize(1024, 768) << QSize() << QStringLiteral("2") << QString()
                                         << QRect(0, 0, 512, 384) << QRect(62, 92, 450, 292) << QRect(67, 304, 445, 78);
    // 640 x 512.
    QTest::newRow("1280x1024 at scale 2")
        << QSize(1280, 1024) << QSize() << QStringLiteral("2") << QString() << QRect(0, 0, 640, 512)
        << QRect(190, 114, 450, 292) << QRect(195, 304, 445, 78);
    // 1280 x 720: only the height is short.
    QTest::newRow("2560x1440 at scale 2")
        << QSize(2560, 1440) << QSize() << QStringLiteral("2") << QString() << QRect(197, 80, 870, 640)
        << QRect(192, 114, 450, 292) << QRect(311, 304, 445, 78);
    // 1024 x 819.
    QTest::newRow("1280x1024 at 120 DPI") << QSize(1280, 1024) << QSize() << QString() << QStringLiteral("120")
                                          << QRect(154, 174, 870, 640) << listing << about;
    // The main window's place starts on the first screen, too narrow for it,
    // and reaches far into the second: it is kept on the first, and so are the
    // listing and the about window, whose places start there too.
    QTest::newRow("600x1024 beside 1280x1024")
        << QSize(600, 1024) << QSize(1280, 1024) << QString() << QString() << QRect(0, 174, 600, 640)
        << QRect(148, 114, 452, 294) << QRect(153, 304, 447, 80);
}

void TestPlacement::windowsLieInsideTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, second);
    QFETCH(QString, scale);
    QFETCH(QString, dpi);
    QFETCH(QRect, main);
    QFETCH(QRect, listing);
    QFETCH(QRect, about);
    const WorkFolder work;
    const std::string config = work / "screen.json";
    const auto screenAt = [](const QString& name, int x, const QSize& size) {
        return QStringLiteral(R"({"name": "%1", "x": %2, "y": 0, "width": %3, "height": %4,)"
                              R"( "logicalDpiX": 96, "logicalDpiY": 96})")
            .arg(name)
            .arg(x)
            .arg(size.width())
            .arg(size.height());
    };
    QString screens = screenAt(QStringLiteral("s"), 0, screen);
    if (second.isValid())
        screens += QStringLiteral(", ") + screenAt(QStringLiteral("t"), screen.width(), second);
    WriteFile(config, QStringLiteral(R"({"screens": [%1]})").arg(screens).toStdString());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=") + QString::fromStdString(config));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(work.path()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(work.path()));
    environment.remove(QStringLiteral("KELVANE_BASE"));
    for (const auto& [name, value] : {std::pair{"QT_SCALE_FACTOR", scale}, std::pair{"QT_FONT_DPI", dpi}}) {
        environment.remove(QString::fromLatin1(name));
        if (!value.isEmpty())
            environment.insert(QString::fromLatin1(name), value);
    }
    child.setProcessEnvironment(environment);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.start();
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             (output + child.readAllStandardError()).constData());
    const QMap<QString, QRect> seen = Read(output);
    QCOMPARE(seen.value(QStringLiteral("main")), main);
    QCOMPARE(seen.value(QStringLiteral("listing")), listing);
    QCOMPARE(seen.value(QStringLiteral("about")), about);
    const QRect area = seen.value(QStringLiteral("area"));
    QVERIFY(area.isValid());
    // "Базы не найдены", centred on the screen, and an error box over the main window.
    for (const QString& box : {QStringLiteral("box"), QStringLiteral("box2")}) {
        QVERIFY2(seen.contains(box), output.constData());
        QVERIFY2(area.contains(seen.value(box)), qPrintable(box));
    }
    const QPoint off = seen.value(QStringLiteral("box")).center() - area.center();
    QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1, "the message stands centred on the screen");
}

// The run on one screen: the windows started with no base, so that the message
// comes up, then the listing, the about window and an error box; where each
// stood, its frame, once shown.
class PlacementChild : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitApplication(); }
    void report()
    {
        const WorkFolder work;
        QString out;
        ModalWatcher watcher([&out](QWidget* modal) {
            if (modal == frmAbout && Settled(frmAbout))
                out += Line(QStringLiteral("about"), frmAbout->frameGeometry());
            modal->close();
        });
        const ProgramForms forms;
        frmMain->show();
        QVERIFY(Settled(frmMain));
        out += Line(QStringLiteral("area"), frmMain->screen()->availableGeometry());
        out += Line(QStringLiteral("main"), frmMain->frameGeometry());
        QTest::mouseClick(frmMain->ui.btnShowBase, Qt::LeftButton);
        QVERIFY(Settled(frmListBase));
        out += Line(QStringLiteral("listing"), frmListBase->frameGeometry());
        frmListBase->close();
        QTest::mouseClick(frmMain->ui.btnAbout, Qt::LeftButton);
        frmMain->openPath("missing");
        QCOMPARE(watcher.boxes.size(), 2);
        for (const ModalWatcher::Box& box : watcher.boxes)
            out += Line(QStringLiteral("box"), box.Frame);
        std::fputs(out.toLatin1().constData(), stdout);
    }
};

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(kChild)) {
        PlacementChild child;
        return QTest::qExec(&child);
    }
    TestPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_placement.moc"

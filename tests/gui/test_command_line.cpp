// The desktop program's command line: how it is read, and what the program
// answers without a window (the usage, the version, a usage error), run as a
// user runs it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QProcess>
#include <QTest>

#include "command_line.h"
#include "gui_support.h"

using kelvane::testing::WorkFolder;

// QtTest stores data columns as QVariant, so addColumn and QFETCH need these types declared to the
// meta-type system.
Q_DECLARE_METATYPE(CommandLine::Request)
Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(std::vector<std::string>)

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init and cleanup around each data row, so no row sees files that another one
    // left.
    void init() { work_ = std::make_unique<WorkFolder>(); }
    void cleanup() { work_.reset(); }

    void readCommandLine_data();
    void readCommandLine();
    void answersWithoutAWindow_data();
    void answersWithoutAWindow();

private:
    std::unique_ptr<WorkFolder> work_;
};

void TestCommandLine::readCommandLine_data()
{
    using Request = CommandLine::Request;
    QTest::addColumn<std::vector<std::string>>("args");
    QTest::addColumn<Request>("asks");
    QTest::addColumn<std::optional<std::string>>("path");
    QTest::addColumn<std::string>("fault");
    QTest::addColumn<bool>("settled");
    using Args = std::vector<std::string>;
    using Path = std::optional<std::string>;
    const Path none;
    QTest::newRow("nothing") << Args{} << Request::Run << none << std::string() << true;
    QTest::newRow("a file") << Args{"a.bin"} << Request::Run << Path("a.bin") << std::string() << true;
    QTest::newRow("a name not UTF-8") << Args{"\xFF"} << Request::Run << Path("\xFF") << std::string() << true;
    QTest::newRow("a lone dash is a name") << Args{"-"} << Request::Run << Path("-") << std::string() << true;
    QTest::newRow("-- before a dash name") << Args{"--", "-x"} << Request::Run << Path("-x") << std::string() << true;
    QTest::newRow("-- alone") << Args{"--"} << Request::Run << none << std::string() << true;
    QTest::newRow("--help") << Args{"--help"} << Request::Help << none << std::string() << true;
    QTest::newRow("--version") << Args{"--version"} << Request::Version << none << std::string() << true;
    QTest::newRow("--help after a name") << Args{"a", "--help"} << Request::Help << none << std::string() << true;
    QTest::newRow("--help over an unknown option")
        << Args{"-x", "--help"} << Request::Help << none << std::string() << true;
    QTest::newRow("the first of --version and --help")
        << Args{"--version", "--help"} << Request::Version << none << std::string() << true;
    QTest::newRow("--help after -- is a name")
        << Args{"--", "--help"} << Request::Run << Path("--help") << std::string() << true;
    // As launchers pass files: percent-encoded, the bytes of a name kept.
    QTest::newRow("a file URI") << Args{"file:///tmp/a%20b.bin"} << Request::Run << Path("/tmp/a b.bin")
                                << std::string() << true;
    QTest::newRow("a file URI of localhost")
        << Args{"file://localhost/tmp/a"} << Request::Run << Path("/tmp/a") << std::string() << true;
    QTest::newRow("a file URI of bytes not UTF-8")
        << Args{"file:///tmp/%FF%C0.bin"} << Request::Run << Path("/tmp/\xFF\xC0.bin") << std::string() << true;
    QTest::newRow("a file URI with bytes unencoded")
        << Args{"file:///tmp/Архив \xFF"} << Request::Run << Path("/tmp/Архив \xFF") << std::string() << true;
    QTest::newRow("a file URI in capitals, one slash")
        << Args{"FILE:/tmp/a"} << Request::Run << Path("/tmp/a") << std::string() << true;
    QTest::newRow("a file URI after --") << Args{"--", "file:///tmp/-a"} << Request::Run << Path("/tmp/-a")
                                         << std::string() << true;
    QTest::newRow("a name that starts like a scheme")
        << Args{"file:notes"} << Request::Run << Path("file:notes") << std::string() << true;
    QTest::newRow("a file URI of another host") << Args{"file://elsewhere/tmp/a"} << Request::Wrong << none
                                                << std::string("not a local file URI 'file://elsewhere/tmp/a'") << true;
    // A host and no path: no file at all, not an empty name.
    QTest::newRow("a file URI of localhost alone") << Args{"file://localhost"} << Request::Wrong << none
                                                   << std::string("not a local file URI 'file://localhost'") << true;
    QTest::newRow("unknown option") << Args{"-x"} << Request::Wrong << none << std::string("unknown option '-x'")
                                    << false;
    // Every argument before "--" counts, not only the last one.
    QTest::newRow("unknown option before a name")
        << Args{"-x", "a"} << Request::Wrong << none << std::string("unknown option '-x'") << false;
    QTest::newRow("unknown long option") << Args{"a", "--bogus"} << Request::Wrong << none
                                         << std::string("unknown option '--bogus'") << false;
    QTest::newRow("a second name") << Args{"a", "b"} << Request::Wrong << none
                                   << std::string("one FILE or FOLDER at most, and 'b' is a second") << true;
    QTest::newRow("a second name after --") << Args{"a", "--", "-b"} << Request::Wrong << none
                                            << std::string("one FILE or FOLDER at most, and '-b' is a second") << true;
    QTest::newRow("a control in a name") << Args{"a", "b\x1B[2J"} << Request::Wrong << none
                                         << std::string("one FILE or FOLDER at most, and 'b\\033[2J' is a second")
                                         << true;
}

void TestCommandLine::readCommandLine()
{
    QFETCH(std::vector<std::string>, args);
    QFETCH(CommandLine::Request, asks);
    QFETCH(std::optional<std::string>, path);
    QFETCH(std::string, fault);
    QFETCH(bool, settled);
    // The first entry stands for the program's name, as in main. No null pointer ends this array,
    // so the reader has to stop at argc. The pointers lead into args, which outlives the call.
    std::vector<const char*> argv = {"kelvane"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    const CommandLine line = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
    QCOMPARE(line.Asks, asks);
    QCOMPARE(line.Path, path);
    QCOMPARE(line.Fault, fault);
    QCOMPARE(line.Settled, settled);
}

// The program itself, run as a user runs it. A window would never close, and
// the run would end by the timeout.
void TestCommandLine::answersWithoutAWindow_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // the first line
    QTest::addColumn<QString>("err");  // every line the program writes there
    QTest::addColumn<bool>("full");    // standard output on /dev/full
    const QString tail = QStringLiteral("; 'kelvane --help' shows the usage\n");
    const QString diskFull = QStringLiteral("kelvane: standard output: Disk full.\n");
    QTest::newRow("--help") << QStringList{"--help"} << 0
                            << QStringLiteral("Usage: kelvane [QT-OPTION]... [--] [FILE|FOLDER]") << QString() << false;
    QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringLiteral("kelvane 1.1.0.0") << QString()
                               << false;
    QTest::newRow("--version after Qt's options")
        << QStringList{"-platform", "offscreen", "-style", "fusion", "--version"} << 0
        << QStringLiteral("kelvane 1.1.0.0") << QString() << false;
    QTest::newRow("--help to a full disk") << QStringList{"--help"} << 2 << QString() << diskFull << true;
    QTest::newRow("--version to a full disk") << QStringList{"--version"} << 2 << QString() << diskFull << true;
    QTest::newRow("two names") << QStringList{"a", "b"} << 2 << QString()
                               << QStringLiteral("kelvane: one FILE or FOLDER at most, and 'b' is a second") + tail
                               << false;
    QTest::newRow("unknown option") << QStringList{"-x"} << 2 << QString()
                                    << QStringLiteral("kelvane: unknown option '-x'") + tail << false;
    QTest::newRow("a file URI of another host")
        << QStringList{"file://elsewhere/tmp/a"} << 2 << QString()
        << QStringLiteral("kelvane: not a local file URI 'file://elsewhere/tmp/a'") + tail << false;
    QTest::newRow("unknown option after Qt's") << QStringList{"-platform", "offscreen", "--bogus"} << 2 << QString()
                                               << QStringLiteral("kelvane: unknown option '--bogus'") + tail << false;
}

void TestCommandLine::answersWithoutAWindow()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, full);
#ifdef _WIN32
    if (full)
        QSKIP("Windows has no full device");
#endif
    QProcess program;
    if (full)
        program.setStandardOutputFile(QStringLiteral("/dev/full"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Qt's own notes about the session go to standard error too.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(work_->path()));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KELVANE_PROGRAM), args);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    // Text on Windows ends its lines as Windows does.
#ifdef _WIN32
    const QString newline = QStringLiteral("\r\n");
#else
    const QString newline = QStringLiteral("\n");
#endif
    const QString stdOut = QString::fromUtf8(program.readAllStandardOutput());
    QCOMPARE(stdOut.section(newline, 0, 0), out);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), QString(err).replace(u'\n', newline));
}

// The test process needs no display of its own; only the program it starts is a GUI one.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"

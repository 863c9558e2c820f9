// Folder contents as the browsing controls show them: a name's display string;
// and the paths they climb and place on a volume, as "/" paths (Windows takes
// "/" too; its own forms are gui_windows' rows).
#include <string>

#include <QTest>

#include "platform/entries.h"
#include "platform/paths.h"

namespace {

// "Архив" in Windows-1251.
const std::string kCp1251Archive = "\xC0\xF0\xF5\xE8\xE2";

}  // namespace

// Three table-driven tests: QtTest runs a slot's "_data" partner first, then the slot once per
// row, with the row's columns fetched by name.
class TestEntries : public QObject {
    Q_OBJECT

private slots:
    void displayName_data();
    void displayName();
    void parentFolder_data();
    void parentFolder();
    void rootHolds_data();
    void rootHolds();
};

void TestEntries::displayName_data()
{
    QTest::addColumn<std::string>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << std::string("a b.txt") << QStringLiteral("a b.txt");
    QTest::newRow("UTF-8") << std::string("Архив.zip") << QStringLiteral("Архив.zip");
    QTest::newRow("Windows-1251") << kCp1251Archive << QStringLiteral("\\xC0\\xF0\\xF5\\xE8\\xE2");
    // 0xD0 opens a two-byte sequence whose second byte is missing, so that byte is spelled out
    // while the valid "a" before it stays as it is.
    QTest::newRow("UTF-8 cut short") << std::string("a\xD0") << QStringLiteral("a\\xD0");
    // C0 AF would decode to "/" under a lenient decoder. Both bytes are spelled out, so the shown
    // name has no slash that the real one lacks.
    QTest::newRow("overlong slash") << std::string("\xC0\xAF") << QStringLiteral("\\xC0\\xAF");
    // ED A0 80 encodes U+D800, a surrogate half, which UTF-8 does not allow.
    QTest::newRow("surrogate") << std::string("\xED\xA0\x80") << QStringLiteral("\\xED\\xA0\\x80");
    // Valid UTF-8 is still escaped where it is a control character: newline becomes \x0A, with two
    // capital hex digits.
    QTest::newRow("control characters") << std::string("a\nb\x7F") << QStringLiteral("a\\x0Ab\\x7F");
    QTest::newRow("valid around invalid") << std::string("я\xFFя") << QStringLiteral("я\\xFFя");
}

void TestEntries::displayName()
{
    QFETCH(std::string, name);
    QFETCH(QString, shown);
    QCOMPARE(kelvane::platform::DisplayName(name), shown);
}

void TestEntries::parentFolder_data()
{
    QTest::addColumn<std::string>("folder");
    QTest::addColumn<std::string>("parent");
    QTest::newRow("two levels down") << std::string("/home/user") << std::string("/home");
    QTest::newRow("one level down") << std::string("/home") << std::string("/");
    // The root is its own parent, so a loop that climbs has to end on an unchanged path, not on an
    // empty one.
    QTest::newRow("the root") << std::string("/") << std::string("/");
}

// Climbed step by step from a folder that is gone, so each step must be shorter.
void TestEntries::parentFolder()
{
    QFETCH(std::string, folder);
    QFETCH(std::string, parent);
    QCOMPARE(kelvane::platform::ParentFolder(folder), parent);
}

void TestEntries::rootHolds_data()
{
    QTest::addColumn<std::string>("root");
    QTest::addColumn<std::string>("folder");
    QTest::addColumn<bool>("holds");
    // The root already ends in "/", so the character after the matched part is "h", not a
    // separator.
    QTest::newRow("the root holds all") << std::string("/") << std::string("/home") << true;
    QTest::newRow("a volume holds its root") << std::string("/media/a") << std::string("/media/a") << true;
    QTest::newRow("a volume holds what is below it") << std::string("/media/a") << std::string("/media/a/b") << true;
    // "/media/ab" begins with "/media/a", so comparing the beginnings alone is not enough: the
    // match has to end at a whole path component.
    QTest::newRow("a name that begins like the volume's")
        << std::string("/media/a") << std::string("/media/ab") << false;
    QTest::newRow("a folder above the volume") << std::string("/media/a") << std::string("/media") << false;
}

void TestEntries::rootHolds()
{
    QFETCH(std::string, root);
    QFETCH(std::string, folder);
    QFETCH(bool, holds);
    QCOMPARE(kelvane::platform::RootHolds(root, folder), holds);
}

QTEST_GUILESS_MAIN(TestEntries)
#include "test_entries.moc"

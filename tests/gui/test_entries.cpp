// Folder contents as the browsing controls show them: a name's display string.
#include <string>

#include <QTest>

#include "platform/entries.h"

namespace {

// "Архив" in Windows-1251.
const std::string kCp1251Archive = "\xC0\xF0\xF5\xE8\xE2";

}  // namespace

// Pairs the raw bytes of a name with the string to be shown: valid UTF-8 stays as it is, while
// control characters and bytes that are not UTF-8 appear as \x and two capital hex digits.
class TestEntries : public QObject {
    Q_OBJECT

private slots:
    void displayName_data();
    void displayName();
};

void TestEntries::displayName_data()
{
    QTest::addColumn<std::string>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << std::string("a b.txt") << QStringLiteral("a b.txt");
    QTest::newRow("UTF-8") << std::string("Архив.zip") << QStringLiteral("Архив.zip");
    QTest::newRow("Windows-1251") << kCp1251Archive << QStringLiteral("\\xC0\\xF0\\xF5\\xE8\\xE2");
    // 0xD0 opens a sequence of two bytes, and the second is not there.
    QTest::newRow("UTF-8 cut short") << std::string("a\xD0") << QStringLiteral("a\\xD0");
    // Decoded loosely, these two bytes would give 0x2F, a slash, which no file name can hold.
    QTest::newRow("overlong slash") << std::string("\xC0\xAF") << QStringLiteral("\\xC0\\xAF");
    // Would decode to U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("surrogate") << std::string("\xED\xA0\x80") << QStringLiteral("\\xED\\xA0\\x80");
    QTest::newRow("control characters") << std::string("a\nb\x7F") << QStringLiteral("a\\x0Ab\\x7F");
    // One bad byte must not spoil the valid letters on either side.
    QTest::newRow("valid around invalid") << std::string("я\xFFя") << QStringLiteral("я\\xFFя");
}

void TestEntries::displayName()
{
    QFETCH(std::string, name);
    QFETCH(QString, shown);
    QCOMPARE(kelvane::platform::DisplayName(name), shown);
}

QTEST_GUILESS_MAIN(TestEntries)
#include "test_entries.moc"

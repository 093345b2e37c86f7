/*
 * Checks that the main bundle reports the values of the ZK_EXPECTED_VERSION and ZK_EXPECTED_BUILD
 * macros for the short-version and build-number keys, both by single-key lookup and through the
 * whole info dictionary. It also checks that a key the dictionary lacks gives an empty string.
 */
#include "platform/core/Bundle.h"

#include <QtTest>

class tst_Bundle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void versionKeys_data();
    void versionKeys();
    void unknownKeyIsEmpty();
};

void tst_Bundle::versionKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short version")
        << QStringLiteral("CFBundleShortVersionString") << QStringLiteral(ZK_EXPECTED_VERSION);
    QTest::newRow("build number") << QStringLiteral("CFBundleVersion")
                                  << QStringLiteral(ZK_EXPECTED_BUILD);
}

void tst_Bundle::versionKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // An empty expected value would let a failed lookup pass both comparisons, so the macro text
    // must not be empty.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(platform::Bundle::mainBundle().objectForInfoDictionaryKey(key), expected);
    QCOMPARE(platform::Bundle::mainBundle().infoDictionary().value(key).toString(), expected);
}

void tst_Bundle::unknownKeyIsEmpty()
{
    QCOMPARE(platform::Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("NoSuchKey")),
             QString());
}

QTEST_GUILESS_MAIN(tst_Bundle)
#include "tst_Bundle.moc"

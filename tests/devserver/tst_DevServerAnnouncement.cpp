/*
 * Checks DevServerAnnouncement::txtRecord, the TXT entries built from the development server's
 * parsed options. Each row's arguments go through DevServerOptions::parse, and the resulting
 * byte-string list is compared entry by entry, in order.
 */
#include "devserver/DevServerAnnouncement.h"

#include <QTest>

class tst_DevServerAnnouncement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void txtRecord_data();
    void txtRecord();
};

void tst_DevServerAnnouncement::txtRecord_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArrayList>("expected");
    // Without the version options the three standard keys get defaults (1, 1.0, dev) and come
    // first.
    QTest::newRow("defaults") << QStringList{"--name", "TV"}
                              << QByteArrayList{"apiversion=1", "osversion=1.0", "osbuild=dev"};
    // Extra --txt entries follow in the order given. The repeated key "room" appears twice,
    // unmerged.
    QTest::newRow("given values, extras in order, duplicates kept")
        << QStringList{"--name",    "TV",        "--apiversion", "2.1",      "--osversion", "17.1",
                       "--osbuild", "21K69",     "--txt",        "room=Den", "--txt",       "a=b=c",
                       "--txt",     "room=Hall", "--txt",        "empty="}
        << QByteArrayList{"apiversion=2.1", "osversion=17.1", "osbuild=21K69", "room=Den",
                          "a=b=c",          "room=Hall",      "empty="};
    // Non-ASCII text is written as UTF-8 bytes in the entry.
    QTest::newRow("UTF-8") << QStringList{"--name", "TV", "--txt", "Raum=Küche"}
                           << QByteArrayList{"apiversion=1", "osversion=1.0", "osbuild=dev",
                                             "Raum=K\xc3\xbc"
                                             "che"};
}

void tst_DevServerAnnouncement::txtRecord()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArrayList, expected);
    QString error;
    const auto options =
        DevServerOptions::parse(QStringList{"zelkoran-devserver"} + arguments, &error);
    // A parse failure shows its message instead of a bare failure.
    QVERIFY2(options, qPrintable(error));
    QCOMPARE(DevServerAnnouncement::txtRecord(*options), expected);
}

QTEST_GUILESS_MAIN(tst_DevServerAnnouncement)
#include "tst_DevServerAnnouncement.moc"

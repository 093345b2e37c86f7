/*
 * Checks that systemLog writes one timestamped line per message to stderr, and that
 * SystemLogCapture scopes nest so that each message goes only to the innermost one. main also
 * serves as a child program: when ZK_LOG_CHILD is set, it logs two fixed messages and exits.
 * lineOnStderr runs this same executable with that variable set and parses what the child writes
 * to stderr.
 */
#include "platform/core/SystemLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <cstdio>

using platform::systemLog;
using platform::SystemLogCapture;

class tst_SystemLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lineOnStderr();
    void captureNests();
};

void tst_SystemLog::lineOnStderr()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZK_LOG_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(10000));
    const QStringList lines = QString::fromUtf8(child.readAllStandardError())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The second message contains a newline, so exactly two lines show that it was not split.
    QCOMPARE(lines.size(), 2);
    const QString pid = QString::number(child.processId());
    // Date, time to milliseconds, the program name and a bracketed number, then the message as
    // capture group 2.
    const QRegularExpression stamp(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} tst_SystemLog\[(\d+)\] (.*)$)"));
    const auto first = stamp.match(lines[0]);
    QVERIFY2(first.hasMatch(), qPrintable(lines[0]));
    // Local time, to the millisecond.
    const QDateTime written =
        QDateTime::fromString(lines[0].left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QVERIFY(written.isValid());
    QVERIFY2(std::abs(written.msecsTo(QDateTime::currentDateTime())) < 10000, qPrintable(lines[0]));
    // The %1 and %s must come out literally, not be treated as format placeholders.
    QCOMPARE(first.captured(2), QStringLiteral("theResponse: 0 theError; a %1 %s b"));
    const auto second = stamp.match(lines[1]);
    QVERIFY2(second.hasMatch(), qPrintable(lines[1]));
    // The newline is replaced by a space: "two lines\nstay one" becomes "two lines stay one".
    QCOMPARE(second.captured(2), QStringLiteral("two lines stay one"));
}

void tst_SystemLog::captureNests()
{
    SystemLogCapture outer;
    systemLog(QStringLiteral("one"));
    {
        SystemLogCapture inner;
        systemLog(QStringLiteral("two"));
        // While inner exists, it takes "two"; the comparison after the block shows that outer
        // never saw it.
        QCOMPARE(inner.lines(), QStringList{QStringLiteral("two")});
    }
    systemLog(QStringLiteral("three"));
    QCOMPARE(outer.lines(), (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
    outer.clear();
    QVERIFY(outer.lines().isEmpty());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // In the child run no tests execute, and its stderr holds only the two log lines.
    if (qEnvironmentVariableIsSet("ZK_LOG_CHILD")) {
        systemLog(QStringLiteral("theResponse: 0 theError; a %1 %s b"));
        systemLog(QStringLiteral("two lines\nstay one"));
        return 0;
    }
    tst_SystemLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SystemLog.moc"

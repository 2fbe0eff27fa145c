// Which usage notes the help button opens: the program's own before a file of
// the same name in the folder it was started from.

#include "update/helpfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

class HelpFileTest : public QObject
{
    Q_OBJECT
  private slots:
    void places()
    {
        const HelpFilePlaces p = HelpFilePlacesFor(QStringLiteral("/home/me/下载/"), QStringLiteral("/usr/bin"));
        QCOMPARE(p.installed, QStringLiteral("/usr/share/quorvane/使用说明.txt"));
        QCOMPARE(p.besideProgram, QStringLiteral("/usr/bin/使用说明.txt"));
        QCOMPARE(p.startFolder, QStringLiteral("/home/me/下载/使用说明.txt"));
    }

    void order_data()
    {
        QTest::addColumn<QStringList>("present"); // of: installed, beside, start
        QTest::addColumn<QString>("chosen");
        QTest::newRow("all three: the installed copy") << QStringList{"installed", "beside", "start"} << "installed";
        QTest::newRow("decoy in the start folder") << QStringList{"installed", "start"} << "installed";
        QTest::newRow("unpacked build beside a decoy") << QStringList{"beside", "start"} << "beside";
        QTest::newRow("installed and beside") << QStringList{"installed", "beside"} << "installed";
        QTest::newRow("only the start folder") << QStringList{"start"} << "start";
        QTest::newRow("nowhere") << QStringList{} << "start";
    }
    void order()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, chosen);
        const HelpFilePlaces p{QStringLiteral("/i"), QStringLiteral("/b"), QStringLiteral("/s")};
        const QMap<QString, QString> path{
            {"installed", p.installed}, {"beside", p.besideProgram}, {"start", p.startFolder}};
        QSet<QString> files;
        for (const QString &k : present)
            files.insert(path[k]);
        QCOMPARE(ChooseHelpFile(p, [&](const QString &f) { return files.contains(f); }), path[chosen]);
    }

    // On real folders: a folder named like the notes is no file.
    void onDisk()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString prefix = tmp.filePath(QStringLiteral("opt/quor vane"));
        const QString bin = prefix + QStringLiteral("/bin");
        const QString start = tmp.filePath(QStringLiteral("下载 #1"));
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(QDir().mkpath(start + QLatin1Char('/') + HelpFileName)); // a folder, not the notes
        QFile beside(bin + QLatin1Char('/') + HelpFileName);
        QVERIFY(beside.open(QIODevice::WriteOnly));
        beside.close();
        QCOMPARE(LocateHelpFile(start, bin), QFileInfo(beside).absoluteFilePath());

        QFile decoy(tmp.filePath(QStringLiteral("下载 #2/")) + HelpFileName);
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("下载 #2"))));
        QVERIFY(decoy.open(QIODevice::WriteOnly));
        decoy.close();
        QVERIFY(beside.remove());
        QCOMPARE(LocateHelpFile(tmp.filePath(QStringLiteral("下载 #2")), bin), QFileInfo(decoy).absoluteFilePath());
    }
};

QTEST_GUILESS_MAIN(HelpFileTest)
#include "test_helpfile.moc"

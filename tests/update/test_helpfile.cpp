// SPDX-License-Identifier: GPL-3.0-or-later
// Which usage notes the help button opens: the program's own before a file of
// the same name in the folder it was started from.

#include "update/helpfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Checks in three steps how the path of the usage notes is found. The first slot pins the paths
// derived from a start folder and a program folder, the second feeds made-up paths and a pretend
// file system to the choosing function, and the third lets the whole lookup run on real folders.
// Rows name places by short keys, which a map in the slot turns into paths. A later place counts
// only when the earlier ones hold no file.
class HelpFileTest : public QObject
{
    Q_OBJECT
  private slots:
    void places()
    {
        // The start folder comes with a trailing slash and the program folder without one; neither
        // may lead to a doubled or missing separator.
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
        // With no file anywhere the start folder's path is still returned, so a caller gets a path
        // that may not exist.
        QTest::newRow("nowhere") << QStringList{} << "start";
    }
    void order()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, chosen);
        // These paths are never opened: the lambda below answers from a set, so the order is
        // tested without touching the disk.
        const HelpFilePlaces p{QStringLiteral("/i"), QStringLiteral("/b"), QStringLiteral("/s")};
        const QMap<QString, QString> path{
            {"installed", p.installed}, {"beside", p.besideProgram}, {"start", p.startFolder}};
        QSet<QString> files;
        for (const QString &k : present)
            files.insert(path[k]);
        QCOMPARE(ChooseHelpFile(p, [&](const QString &f) { return files.contains(f); }), path[chosen]);
    }

    // On real folders named as users name theirs.
    void onDisk_data()
    {
        QTest::addColumn<QStringList>("present"); // of: start, installed, beside
        QTest::addColumn<QString>("found");
        QTest::newRow("only in the starting folder") << QStringList{"start"} << "start";
        QTest::newRow("decoy in the starting folder") << QStringList{"start", "installed", "beside"} << "installed";
        QTest::newRow("installed copy") << QStringList{"installed", "beside"} << "installed";
        QTest::newRow("beside the program") << QStringList{"beside", "start"} << "beside";
        QTest::newRow("nowhere") << QStringList{} << "start";
        // A directory with the notes' name sits at the installed path, so a test for mere
        // existence would choose it wrongly.
        QTest::newRow("a folder of that name is no file") << QStringList{"installed-folder", "start"} << "start";
    }
    void onDisk()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, found);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // Spaces, Chinese and '#' in the folders, as users' folders have them.
        const QString start = tmp.filePath(QStringLiteral("我的 文档 #1"));
        const QString prefix = tmp.filePath(QStringLiteral("opt/quor vane"));
        const QString bin = prefix + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(start));
        QVERIFY(QDir().mkpath(bin));
        const QMap<QString, QString> places = {
            {"start", start + QLatin1Char('/') + HelpFileName},
            {"installed", prefix + QStringLiteral("/share/quorvane/") + HelpFileName},
            {"beside", bin + QLatin1Char('/') + HelpFileName},
        };
        for (const QString &p : present) {
            if (p == QLatin1String("installed-folder")) {
                QVERIFY(QDir().mkpath(places["installed"]));
                continue;
            }
            QVERIFY(QDir().mkpath(QFileInfo(places[p]).path()));
            QFile f(places[p]);
            // An empty file is enough; the lookup depends on its presence, not its content.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(LocateHelpFile(start + QLatin1Char('/'), bin), QFileInfo(places[found]).absoluteFilePath());
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(HelpFileTest)
#include "test_helpfile.moc"

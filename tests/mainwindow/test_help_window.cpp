// SPDX-License-Identifier: GPL-3.0-or-later
// The usage notes in the program's own window when the desktop cannot open
// them, and only then.

#include "formfixture.h"
#include "mainwindow/form1.h"
#include "mainwindow/helpwindow.h"
#include "update/helpfile.h"
#include "widgets/bevelpanel.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{

// Runs a block with another working directory, as if the program had been
// started from there (where the help button looks last).
struct WorkingDir {
    QString saved = QDir::currentPath();
    explicit WorkingDir(const QString &dir) { QDir::setCurrent(dir); }
    ~WorkingDir() { QDir::setCurrent(saved); }
};

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class HelpWindowTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QTemporaryDir> dir; // a fresh start folder for each test

    QList<HelpWindow *> helpWindows() const { return form->findChildren<HelpWindow *>(); }
    void clickHelp() { QTest::mouseClick(form->findChild<BevelPanel *>("Panel71"), Qt::LeftButton, {}, {60, 12}); }

  private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        fx = std::make_unique<FormFixture>();
    }
    void cleanup()
    {
        form.reset();
        fx.reset();
        dir.reset();
    }

    // Whether the window shows turns on the desktop's answer alone: the notes
    // are handed to it first either way, and a desktop that took them is
    // never second-guessed.
    void showsOnlyWhenTheDesktopCannotOpen_data()
    {
        QTest::addColumn<bool>("launcher");
        QTest::newRow("desktop opens the notes") << true;
        QTest::newRow("no launcher") << false;
    }
    void showsOnlyWhenTheDesktopCannotOpen()
    {
        QFETCH(bool, launcher);
        // Chinese text and Windows line ends, as the notes are written.
        QVERIFY(write(dir->filePath(HelpFileName), "QuorVane 使用说明\r\n\r\n  键盘  五个八度\r\n"));
        WorkingDir cd(dir->path());
        form = std::make_unique<TForm1>(fx->env);
        form->show();
        fx->opener.opened.clear();
        fx->opener.launcher = launcher;

        clickHelp();
        QCOMPARE(fx->opener.opened.size(), 1);
        QCOMPARE(fx->opener.opened.first().isLocalFile(), true);
        if (launcher) {
            QVERIFY(helpWindows().isEmpty());
            return;
        }
        QCOMPARE(helpWindows().size(), 1);
        HelpWindow *window = helpWindows().first();
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("使用说明"));
        auto *text = window->findChild<QPlainTextEdit *>("helpText");
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->toPlainText(), QStringLiteral("QuorVane 使用说明\n\n  键盘  五个八度\n"));
        // The main window keeps its size: the notes are in a window of their own.
        QCOMPARE(form->size(), QSize(TForm1::kClientWidth, TForm1::kClientHeight));
        QVERIFY(fx->dialogs.errors.isEmpty());
    }

    // Closing hides the window; the next click brings back the same one with
    // the notes read again (an update may have replaced them).
    void oneWindowReadAnew()
    {
        QVERIFY(write(dir->filePath(HelpFileName), "first\n"));
        WorkingDir cd(dir->path());
        form = std::make_unique<TForm1>(fx->env);
        fx->opener.launcher = false;
        clickHelp();
        HelpWindow *window = helpWindows().value(0);
        QVERIFY(window);
        QTest::mouseClick(window->findChild<QPushButton *>("helpClose"), Qt::LeftButton);
        QVERIFY(!window->isVisible());

        QVERIFY(write(dir->filePath(HelpFileName), "second\n"));
        clickHelp();
        QCOMPARE(helpWindows(), QList<HelpWindow *>{window});
        QVERIFY(window->isVisible());
        QCOMPARE(window->findChild<QPlainTextEdit *>("helpText")->toPlainText(), QStringLiteral("second\n"));
    }

    // Notes found nowhere: the window names the file looked for, rather than
    // the button doing nothing at all.
    void missingNotesAreNamed()
    {
        WorkingDir cd(dir->path());
        form = std::make_unique<TForm1>(fx->env);
        fx->opener.launcher = false;
        form->Panel71Click();
        QCOMPARE(helpWindows().size(), 1);
        const QString shown = helpWindows().first()->findChild<QPlainTextEdit *>("helpText")->toPlainText();
        QVERIFY2(shown.startsWith(QStringLiteral("找不到使用说明：")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QDir::toNativeSeparators(fx->opener.opened.first().toLocalFile())), qPrintable(shown));
    }

    // The download link without a browser stays silent, as it always was.
    void downloadLinkStaysSilent()
    {
        form = std::make_unique<TForm1>(fx->env);
        fx->opener.opened.clear();
        fx->opener.launcher = false;
        form->Label9Click();
        QCOMPARE(fx->opener.opened, QList<QUrl>{fx->env.downloadPage});
        QVERIFY(helpWindows().isEmpty());
        QVERIFY(fx->dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(HelpWindowTest)
#include "test_help_window.moc"

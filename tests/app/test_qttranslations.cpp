// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts speak Chinese whatever the desktop's language.

#include "app/qttranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

class QtTranslationsTest : public QObject
{
    Q_OBJECT
  private slots:
    // Qt Test runs this once before the other slots and skips them if it fails. The English
    // default is set first, so Chinese texts below cannot come from the machine's own locale.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // an English desktop
        QVERIFY2(InstallQtChineseTranslation(*qApp), "Qt's zh_CN catalogue (qt6-translations-l10n) is missing");
    }

    void standardButtons_data()
    {
        // The button travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("OK") << int(QDialogButtonBox::Ok) << QStringLiteral("确定");
        QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << QStringLiteral("是");
        QTest::newRow("No") << int(QDialogButtonBox::No) << QStringLiteral("否");
        QTest::newRow("Save") << int(QDialogButtonBox::Save) << QStringLiteral("保存");
        QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("取消");
    }
    void standardButtons()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        QDialogButtonBox box{QDialogButtonBox::StandardButtons(button)};
        const QString shown = box.button(QDialogButtonBox::StandardButton(button))->text();
        // Only the beginning is compared, because a button text may go on with a shortcut such as
        // "(&S)".
        QVERIFY2(shown.startsWith(text), qPrintable(shown));
    }

    // Qt's own save dialog, the one the report card uses.
    void saveDialog()
    {
        QFileDialog dialog;
        // A native dialog belongs to the platform and has no Qt widgets to look up. With this
        // option Qt builds its own, whose labels and buttons can be found as children without
        // showing it.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The names looked up here are object names inside Qt's own dialog. findChild() gives null
        // if there is no such widget, so each pointer is checked before it is used.
        const auto *lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
        QVERIFY(lookIn);
        QCOMPARE(lookIn->text(), QStringLiteral("查找范围："));
        const auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QVERIFY(buttons);
        // The accept button reads Save rather than Open because of the accept mode set above.
        QVERIFY2(buttons->button(QDialogButtonBox::Save)->text().startsWith(QStringLiteral("保存")),
                 qPrintable(buttons->button(QDialogButtonBox::Save)->text()));
    }
};

QTEST_MAIN(QtTranslationsTest)
#include "test_qttranslations.moc"

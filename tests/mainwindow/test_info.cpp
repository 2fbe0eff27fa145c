// SPDX-License-Identifier: GPL-3.0-or-later
// The information area, the help button and the download link.

#include "formfixture.h"
#include "mainwindow/form1.h"
#include "mainwindow/infoarea.h"
#include "update/helpfile.h"
#include "widgets/bevelpanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{

bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("notes\n") == 6;
}

// Runs a block with another working directory, as if the program had been
// started from there.
struct WorkingDir {
    QString saved = QDir::currentPath();
    explicit WorkingDir(const QString &dir) { QDir::setCurrent(dir); }
    ~WorkingDir() { QDir::setCurrent(saved); }
};

} // namespace

class InfoTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<TForm1> form;

    template <class W = QWidget> W *widget(const QString &name) { return form->findChild<W *>(name); }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        form = std::make_unique<TForm1>(fx->env);
    }
    void cleanup()
    {
        form.reset();
        fx.reset();
    }

    void widgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("script"); // the logo's bold italic script face

        const QColor grey(128, 128, 128);
        QTest::newRow("Label1") << "Label1" << QRect(24, 24, 161, 39) << "uor     ane" << grey << 32 << true;
        QTest::newRow("Label2") << "Label2" << QRect(23, 22, 154, 39) << "uor     ane" << QColor(255, 255, 160) << 32
                                << true;
        QTest::newRow("Label3") << "Label3" << QRect(15, 154, 162, 13) << InfoArea::creditsLine() << QColor(Qt::black)
                                << 11 << false;
        QTest::newRow("Label5") << "Label5" << QRect(5, 10, 134, 57) << "Q    V" << grey << 48 << true;
        QTest::newRow("Label4") << "Label4" << QRect(3, 8, 152, 57) << "Q    V" << QColor(255, 150, 255) << 48 << true;
        QTest::newRow("Label6") << "Label6" << QRect(15, 82, 194, 14) << "专业、免费的五线谱学习软件 !   " << QColor()
                                << 12 << false;
        QTest::newRow("Label8") << "Label8" << QRect() << "* Ver 1.0" << grey << 11 << false;
        QTest::newRow("Label9") << "Label9" << QRect(15, 130, 218, 13) << "最新下载: http://127.0.0.1:9/download/"
                                << QColor() << 11 << false;
    }
    void widgets()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        QFETCH(int, pixelSize);
        QFETCH(bool, script);

        auto *l = widget<QLabel>(name);
        QVERIFY(l);
        QCOMPARE(l->parentWidget(), form.get());
        if (geometry.isValid())
            QCOMPARE(l->geometry(), geometry);
        QCOMPARE(l->text(), text);
        if (color.isValid())
            QCOMPARE(l->palette().color(QPalette::WindowText), color);
        QCOMPARE(l->font().pixelSize(), pixelSize);
        QVERIFY(!l->autoFillBackground()); // transparent: the shadows show through
        if (script) {
            QVERIFY(l->font().bold());
            QVERIFY(l->font().italic());
            // Monotype Corsiva where it exists, else URW's Z003 (fonts-urw-base35).
            const QString family = QFontInfo(l->font()).family();
            QVERIFY2(family.startsWith(QLatin1String("Monotype Corsiva")) || family.startsWith(QLatin1String("Z003")),
                     qPrintable(family));
        }
    }

    void smallerPieces()
    {
        auto *Label7 = widget<QLabel>("Label7");
        QVERIFY(Label7);
        QCOMPARE(Label7->pos(), QPoint(15, 114));
        QCOMPARE(Label7->text(), InfoArea::contactLine());
        QCOMPARE(widget<QLabel>("Label8")->pos(), QPoint(175, 10));
        QVERIFY(widget<QLabel>("Label6")->font().bold());

        auto *Image4 = widget<QLabel>("Image4");
        QVERIFY(Image4);
        QCOMPARE(Image4->geometry(), QRect(20, 5, 48, 48));
        const QPixmap rose = Image4->pixmap();
        QVERIFY(!rose.isNull()); // compiled in, found wherever the program runs
        QCOMPARE(rose.deviceIndependentSize().toSize(), QSize(48, 48));
        const QImage img = rose.toImage();
        QVERIFY(img.pixelColor(0, 0).alpha() == 0); // the window shows around the flower
        int red = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                red += c.alpha() > 200 && c.red() > 150 && c.green() < 80 && c.blue() < 90;
            }
        QVERIFY2(red > img.width() * img.height() / 10, "a red rose");

        QVERIFY(widget("Bevel1"));
        QCOMPARE(widget("Bevel1")->geometry(), QRect(8, 64, 209, 17));

        auto *Label9 = widget<QLabel>("Label9");
        QVERIFY(Label9->font().underline());
        QCOMPARE(Label9->cursor().shape(), Qt::PointingHandCursor);
    }

    // The contact line can be selected and copied but not changed.
    void contactField()
    {
        auto *Edit1 = widget<QLineEdit>("Edit1");
        QVERIFY(Edit1);
        QCOMPARE(Edit1->geometry(), QRect(15, 112, 209, 16));
        QCOMPARE(Edit1->text(), InfoArea::contactLine());
        QVERIFY(Edit1->isReadOnly());
        QVERIFY(!Edit1->hasFrame());
        QCOMPARE(Edit1->palette().color(QPalette::Base), form->palette().color(QPalette::Button));
        Edit1->selectAll();
        QCOMPARE(Edit1->selectedText(), InfoArea::contactLine());
        Edit1->setFocus();
        QTest::keyClicks(Edit1, "x");
        QCOMPARE(Edit1->text(), InfoArea::contactLine());
        QVERIFY(!InfoArea::contactLine().contains(QLatin1Char('@'))); // no real address is given out
    }

    // Later rows of the design lie on top of earlier ones: the coloured letters
    // over their shadows, the contact field over its label.
    void drawingOrder()
    {
        const QStringList bottomToTop = {"Image4", "Label1", "Label2", "Label3", "Label5", "Label4",
                                         "Bevel1", "Label6", "Label7", "Label8", "Label9", "Edit1"};
        const QObjectList children = form->children();
        qsizetype last = -1;
        for (const QString &name : bottomToTop) {
            const qsizetype at = children.indexOf(widget(name));
            QVERIFY2(at > last, qPrintable(name));
            last = at;
        }
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->childAt(16, 118), widget("Edit1"));
        QCOMPARE(form->childAt(40, 35), widget("Label4")); // over the rose and both "uor" labels
    }

    void linkOpensTheDownloadPage()
    {
        auto *Label9 = widget<QLabel>("Label9");
        QTest::mouseClick(Label9, Qt::LeftButton, {}, QPoint(30, 6));
        QCOMPARE(fx->opener.opened, QList<QUrl>{fx->env.downloadPage});

        // Neither another button nor a release away from the link opens anything,
        // and a double click opens the page once.
        QTest::mouseClick(Label9, Qt::RightButton, {}, QPoint(30, 6));
        QTest::mousePress(Label9, Qt::LeftButton, {}, QPoint(30, 6));
        QTest::mouseRelease(Label9, Qt::LeftButton, {}, QPoint(30, 40));
        QCOMPARE(fx->opener.opened.size(), 1);
        // The system's double click: press, release, double-click press, release.
        QTest::mouseClick(Label9, Qt::LeftButton, {}, QPoint(30, 6));
        QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(30, 6), Label9->mapToGlobal(QPointF(30, 6)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Label9, &second);
        QTest::mouseRelease(Label9, Qt::LeftButton, {}, QPoint(30, 6));
        QCOMPARE(fx->opener.opened.size(), 2);
        QVERIFY(fx->dialogs.questions.isEmpty());
    }

    // The help button opens the notes in the folder the program was started
    // from, handed to the desktop as one local-file address.
    void helpButtonOpensTheNotes()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString start = tmp.filePath(QStringLiteral("练习 #2"));
        QVERIFY(QDir().mkpath(start));
        QVERIFY(touch(start + QLatin1Char('/') + HelpFileName));
        WorkingDir cd(start);
        form = std::make_unique<TForm1>(fx->env);
        fx->opener.opened.clear();

        auto *help = widget<BevelPanel>("Panel71");
        QTest::mouseClick(help, Qt::LeftButton, {}, QPoint(60, 12));
        QCOMPARE(fx->opener.opened.size(), 1);
        const QUrl url = fx->opener.opened.first();
        QVERIFY(url.isLocalFile());
        QCOMPARE(QFileInfo(url.toLocalFile()).canonicalFilePath(),
                 QFileInfo(start + QLatin1Char('/') + HelpFileName).canonicalFilePath());

        // A press released away from the button opens nothing.
        QTest::mousePress(help, Qt::LeftButton, {}, QPoint(60, 12));
        QTest::mouseRelease(help, Qt::LeftButton, {}, QPoint(60, 200));
        QCOMPARE(fx->opener.opened.size(), 1);
        QVERIFY(fx->dialogs.errors.isEmpty());
    }

    // Without notes anywhere the starting folder's path is opened all the same;
    // the program itself says nothing.
    void missingNotesAreNotReported()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        WorkingDir cd(tmp.path());
        form = std::make_unique<TForm1>(fx->env);
        form->Panel71Click();
        QCOMPARE(fx->opener.opened.size(), 1);
        QCOMPARE(fx->opener.opened.first(), QUrl::fromLocalFile(form->StartDir() + HelpFileName));
        QVERIFY(fx->dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(InfoTest)
#include "test_info.moc"

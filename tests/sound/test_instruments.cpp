// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument list: its items, how an item turns into a program, and the
// "选择音色" list on the window that sends the Program Change.

#include "formfixture.h"
#include "mainwindow/form1.h"
#include "notes/midimessage.h"
#include "sound/instrumentlist.h"
#include "widgets/listlook.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

namespace
{

const QStringList kHeadings = {
    QStringLiteral("钢琴"),     QStringLiteral("色彩打击乐"), QStringLiteral("风琴"),      QStringLiteral("吉他"),
    QStringLiteral("贝司"),     QStringLiteral("弦乐"),       QStringLiteral("合奏/合唱"), QStringLiteral("铜管"),
    QStringLiteral("簧管"),     QStringLiteral("笛"),         QStringLiteral("合成主音"),  QStringLiteral("合成音色"),
    QStringLiteral("合成效果"), QStringLiteral("民间乐器"),   QStringLiteral("打击乐器"),  QStringLiteral("声音效果"),
};

// The program each item of the list stands for, worked out from the layout of
// the list alone: every item that is neither a heading nor blank is the next
// program, 0 to 127. -1 for headings and blank items.
QList<int> programsByPosition(const QStringList &items)
{
    QList<int> programs;
    int next = 0;
    for (const QString &item : items)
        programs << ((item.isEmpty() || kHeadings.contains(item)) ? -1 : next++);
    return programs;
}

// The leftmost and topmost ink of a dark glyph painted on a light row.
QPoint firstInk(const QImage &image)
{
    QPoint ink(-1, -1);
    for (int x = 0; x < image.width() && ink.x() < 0; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                ink.setX(x);
                break;
            }
    for (int y = 0; y < image.height() && ink.y() < 0; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ink.setY(y);
                break;
            }
    return ink;
}

} // namespace

class InstrumentsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<TForm1> form;
    QComboBox *cbYS = nullptr;

    std::vector<std::uint32_t> &sent() { return fx->midi.sent; }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        form = std::make_unique<TForm1>(fx->env);
        cbYS = form->findChild<QComboBox *>(QStringLiteral("cbYS"));
        QVERIFY(cbYS);
    }
    void cleanup()
    {
        form.reset();
        fx.reset();
    }

    // The designed items: sixteen families, each heading over a blank line,
    // eight programs and a blank line; strings get a second blank line, the
    // last family none. Every program item is "number English<spaces>Chinese"
    // with the Chinese names in one column, except program 87, whose Chinese
    // name follows directly.
    void designedItems()
    {
        const QStringList items = DesignInstrumentItems();
        QCOMPARE(items.size(), 176);

        QStringList headings;
        for (const QString &item : items)
            if (kHeadings.contains(item))
                headings << item;
        QCOMPARE(headings, kHeadings);
        QCOMPARE(items.count(QString()), 32);

        int at = 0;
        for (int f = 0; f < 16; ++f) {
            QCOMPARE(items[at++], kHeadings[f]);
            QCOMPARE(items[at++], QString());
            if (kHeadings[f] == QStringLiteral("弦乐"))
                QCOMPARE(items[at++], QString());
            for (int p = 0; p < 8; ++p)
                QVERIFY2(items[at++].startsWith(QString::number(8 * f + p) + QLatin1Char(' ')),
                         qPrintable(items[at - 1]));
            if (f < 15)
                QCOMPARE(items[at++], QString());
        }
        QCOMPARE(at, 176);

        static const QRegularExpression programItem(
            QStringLiteral("^(\\d+) ([A-Za-z0-9 ()+-]*[A-Za-z0-9)])( *)(\\S.*)$"));
        qsizetype column = -1;
        for (const QString &item : items) {
            if (item.isEmpty() || kHeadings.contains(item))
                continue;
            const QRegularExpressionMatch m = programItem.match(item);
            QVERIFY2(m.hasMatch(), qPrintable(item));
            const qsizetype run = m.capturedLength(3);
            if (m.captured(1) == QStringLiteral("87")) {
                QCOMPARE(run, 0);
                QCOMPARE(item, QStringLiteral("87 Lead 8 (bass+lead)合成主音8（贝司加主音）"));
                continue;
            }
            QVERIFY2(run >= 1 && run <= 31, qPrintable(item));
            if (column < 0)
                column = m.capturedStart(4);
            QVERIFY2(m.capturedStart(4) == column, qPrintable(item)); // the Chinese names line up
        }
    }

    // Three passes of two-spaces-to-one, left to right: a run of n spaces
    // becomes ceil(n/8) spaces; everything else is kept.
    void cleaning_data()
    {
        QTest::addColumn<QString>("design");
        QTest::addColumn<QString>("cleaned");
        const QString x = QStringLiteral("x");
        for (int n : {1, 2, 3, 7, 8, 9, 16, 17, 24, 25, 31})
            QTest::addRow("%d spaces", n)
                << x + QString(n, QLatin1Char(' ')) + x << x + QString((n + 7) / 8, QLatin1Char(' ')) + x;
        QTest::newRow("several runs") << "a  b     c         d"
                                      << "a b c  d";
        QTest::newRow("leading and trailing") << "   a    "
                                              << " a ";
        QTest::newRow("blank") << ""
                               << "";
        QTest::newRow("heading") << "合奏/合唱"
                                 << "合奏/合唱";
        QTest::newRow("inner single space") << "89 Pad 2 (warm)     合成音色2 （温暖）"
                                            << "89 Pad 2 (warm) 合成音色2 （温暖）";
    }
    void cleaning()
    {
        QFETCH(QString, design);
        QFETCH(QString, cleaned);
        QCOMPARE(PrepareInstrumentList({design, design}), QStringList({cleaned, cleaned}));
    }

    // The list the user sees after start-up.
    void cleanedList_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::newRow("first heading") << 0 << "钢琴";
        QTest::newRow("blank under it") << 1 << "";
        QTest::newRow("program 0") << 2 << "0 Acoustic Grand Piano 大钢琴（声学钢琴）";
        QTest::newRow("program 7") << 9 << "7 Clavichord  科拉维科特琴（击弦古钢琴）";
        QTest::newRow("strings") << 55 << "弦乐";
        QTest::newRow("first blank after strings") << 56 << "";
        QTest::newRow("second blank after strings") << 57 << "";
        QTest::newRow("program 40") << 58 << "40 Violin   小提琴";
        QTest::newRow("program 87") << 120 << "87 Lead 8 (bass+lead)合成主音8（贝司加主音）";
        QTest::newRow("program 100") << 139 << "100 FX 5 (brightness) 合成效果 5 明亮";
        QTest::newRow("last heading") << 166 << "声音效果";
        QTest::newRow("program 127") << 175 << "127 Gunshot   枪声";
    }
    void cleanedList()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QCOMPARE(cbYS->count(), 176);
        QCOMPARE(cbYS->itemText(index), text);
    }

    void startUp()
    {
        QStringList shown;
        for (int i = 0; i < cbYS->count(); ++i)
            shown << cbYS->itemText(i);
        QCOMPARE(shown, PrepareInstrumentList(DesignInstrumentItems()));
        QCOMPARE(cbYS->currentIndex(), 0);
        QVERIFY(sent().empty()); // choosing the first item at start-up sends nothing
        QCOMPARE(form->windowTitle(), QStringLiteral("QuorVane V1.0"));
    }

    // The first three characters, cut at a space, read as a decimal number;
    // -1 where the item selects no program.
    void programOfItem_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("program");
        QTest::newRow("one digit") << "9 Glockenspiel 钟琴" << 9;
        QTest::newRow("two digits") << "40 Violin 小提琴" << 40;
        QTest::newRow("three digits") << "100 FX 5 (brightness) 合成效果 5 明亮" << 100;
        QTest::newRow("no space after the English") << "87 Lead 8 (bass+lead)合成主音8（贝司加主音）" << 87;
        QTest::newRow("program 0") << "0 Acoustic Grand Piano 大钢琴（声学钢琴）" << 0;
        QTest::newRow("only three characters count") << "1234" << 123;
        QTest::newRow("short text") << "7" << 7;
        QTest::newRow("heading") << "钢琴" << -1;
        QTest::newRow("heading with a slash") << "合奏/合唱" << -1;
        QTest::newRow("blank") << "" << -1;
        QTest::newRow("leading space") << " 12 x" << -1;
        QTest::newRow("digits then letters") << "12a" << -1;
    }
    void programOfItem()
    {
        QFETCH(QString, item);
        QFETCH(int, program);
        QCOMPARE(ProgramSelectedBy(item).value_or(-1), program);
    }

    // Every item of the list as the user would choose it: a program item sends
    // its own Program Change, and all but the grand piano show their number as
    // the title; headings and blank items send nothing and leave the title
    // alone.
    void everyItemChosen()
    {
        const QStringList items = PrepareInstrumentList(DesignInstrumentItems());
        const QList<int> programs = programsByPosition(items);
        QString title = form->windowTitle();
        for (int i = 0; i < cbYS->count(); ++i) {
            sent().clear();
            cbYS->setCurrentIndex(i);
            form->cbYSChange();
            const int program = programs[i];
            if (program >= 0) {
                QCOMPARE(sent(), std::vector<std::uint32_t>{std::uint32_t(program) * 256 + 0xC0});
                if (program > 0)
                    title = QString::number(program);
            } else {
                QVERIFY2(sent().empty(), qPrintable(cbYS->itemText(i)));
            }
            QCOMPARE(form->windowTitle(), title);
        }
        QCOMPARE(title, QStringLiteral("127"));
    }

    // The arrow keys on the closed list step one item at a time and send one
    // Program Change for every program item passed, program 0 included;
    // headings and blank items pass silently.
    void arrowKeysStepThroughPrograms()
    {
        for (int i = 0; i < 14; ++i) // to "9 Glockenspiel", across the first family and a heading
            QTest::keyClick(cbYS, Qt::Key_Down);
        QCOMPARE(cbYS->currentIndex(), 14);
        std::vector<std::uint32_t> expected;
        for (int program = 0; program <= 9; ++program)
            expected.push_back(ProgramChangeMessage(program));
        QCOMPARE(sent(), expected);
        QCOMPARE(form->windowTitle(), QStringLiteral("9"));

        sent().clear();
        QTest::keyClick(cbYS, Qt::Key_Up);
        QCOMPARE(sent(), std::vector<std::uint32_t>{ProgramChangeMessage(8)});
        QCOMPARE(form->windowTitle(), QStringLiteral("8"));

        // At the top of the list Up changes nothing and sends nothing.
        cbYS->setCurrentIndex(0);
        sent().clear();
        QTest::keyClick(cbYS, Qt::Key_Up);
        QCOMPARE(cbYS->currentIndex(), 0);
        QVERIFY(sent().empty());
    }

    // A mode button silences everything and, after the reset's return to the
    // piano, sends the instrument the list shows again: what the list shows is
    // what sounds. A heading chosen since leaves the last instrument sounding.
    void modeButtonKeepsTheListedInstrument_data()
    {
        QTest::addColumn<QList<int>>("chosen"); // list rows chosen in turn
        QTest::addColumn<QList<std::uint32_t>>("afterReset");
        const std::uint32_t piano = ProgramChangeMessage(0);
        QTest::newRow("nothing chosen") << QList<int>{} << QList<std::uint32_t>{piano};
        QTest::newRow("violin") << QList<int>{58} << QList<std::uint32_t>{piano, ProgramChangeMessage(40)};
        QTest::newRow("violin, then the piano") << QList<int>{58, 2} << QList<std::uint32_t>{piano};
        QTest::newRow("violin, then a heading")
            << QList<int>{58, 55} << QList<std::uint32_t>{piano, ProgramChangeMessage(40)};
        QTest::newRow("piano, then program 1")
            << QList<int>{2, 3} << QList<std::uint32_t>{piano, ProgramChangeMessage(1)};
    }
    void modeButtonKeepsTheListedInstrument()
    {
        QFETCH(QList<int>, chosen);
        QFETCH(QList<std::uint32_t>, afterReset);
        for (int row : chosen) {
            cbYS->setCurrentIndex(row);
            form->cbYSChange();
        }
        const QString title = form->windowTitle();
        for (const char *button : {"Panel69", "Panel67"}) {
            sent().clear();
            QTest::mouseClick(form->findChild<QWidget *>(QLatin1String(button)), Qt::LeftButton);
            std::vector<std::uint32_t> expected{RecordingMidiOut::kResetMarker};
            expected.insert(expected.end(), afterReset.begin(), afterReset.end());
            // The drill's button goes on to ask (and play) a question.
            const std::vector<std::uint32_t> start(sent().begin(),
                                                   sent().begin() + qMin(sent().size(), expected.size()));
            QCOMPARE(start, expected);
        }
        QCOMPARE(cbYS->currentIndex(), chosen.isEmpty() ? 0 : chosen.last());
        QCOMPARE(form->windowTitle(), title);
    }

    // Program 0 after another instrument brings the piano back at once, and
    // leaves the title on the last instrument's number.
    void pianoAfterAnotherInstrument()
    {
        cbYS->setCurrentIndex(58);
        form->cbYSChange();
        sent().clear();
        cbYS->setCurrentIndex(2);
        form->cbYSChange();
        QCOMPARE(sent(), std::vector<std::uint32_t>{ProgramChangeMessage(0)});
        QCOMPARE(form->windowTitle(), QStringLiteral("40"));
    }

    // A choice with the mouse in the open list reaches the handler; a
    // selection made by the program does not.
    void mouseChoiceInTheOpenList()
    {
        cbYS->setCurrentIndex(58); // the program's own choice: no sound change, no title
        QVERIFY(sent().empty());
        QCOMPARE(form->windowTitle(), QStringLiteral("QuorVane V1.0"));

        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const auto choose = [this](int index) {
            cbYS->showPopup();
            QAbstractItemView *view = cbYS->view();
            QTRY_VERIFY(view->isVisible());
            const QModelIndex item = view->model()->index(index, 0);
            view->scrollTo(item);
            const QRect row = view->visualRect(item);
            QCOMPARE(row.height(), ListRowDelegate::kRowHeight);
            // A release right after the list opens is taken for the end of the
            // click that opened it; a user's choice comes later.
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
            QTRY_VERIFY(!view->isVisible());
        };

        choose(104); // "74 Recorder"
        QCOMPARE(cbYS->currentIndex(), 104);
        QCOMPARE(sent(), std::vector<std::uint32_t>{ProgramChangeMessage(74)});
        QCOMPARE(form->windowTitle(), QStringLiteral("74"));

        sent().clear();
        choose(0); // a heading
        QCOMPARE(cbYS->currentIndex(), 0);
        QVERIFY(sent().empty());
        QCOMPARE(form->windowTitle(), QStringLiteral("74"));

        choose(2); // the grand piano: sent, but the title keeps the last instrument's number
        QCOMPARE(sent(), std::vector<std::uint32_t>{ProgramChangeMessage(0)});
        QCOMPARE(form->windowTitle(), QStringLiteral("74"));
    }

    // Both drop-down lists take no typing, and every row of their open lists
    // is 16 pixels high.
    void listLook_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("instrument list") << "cbYS" << QSize(213, 22);
        QTest::newRow("test duration") << "cbTime" << QSize(77, 22);
    }
    void listLook()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        auto *combo = form->findChild<QComboBox *>(name);
        QVERIFY(combo);
        QVERIFY(!combo->isEditable());
        QVERIFY(!combo->lineEdit());
        QCOMPARE(combo->size(), size);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        combo->showPopup();
        QAbstractItemView *view = combo->view();
        QTRY_VERIFY(view->isVisible());
        // At least as wide as the box, and wide enough that no item is cut off.
        QVERIFY(view->window()->width() >= combo->width());
        QVERIFY(view->viewport()->width() >= view->sizeHintForColumn(0));
        for (int i = 0; i < std::min(combo->count(), 6); ++i)
            QCOMPARE(view->visualRect(view->model()->index(i, 0)).height(), 16);
        combo->hidePopup();
    }

    // A row is filled and its text starts 2 pixels from the left edge at the
    // top of the row, with leading spaces kept.
    void rowPainting()
    {
        ListRowDelegate delegate;
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("|")));
        model.appendRow(new QStandardItem(QStringLiteral("   |")));
        QStyleOptionViewItem option;
        option.font = form->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.palette.setColor(QPalette::Base, Qt::white);
        option.palette.setColor(QPalette::Text, Qt::black);
        option.palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
        option.palette.setColor(QPalette::HighlightedText, Qt::white);

        const auto paintRow = [&](int row, bool selected) {
            QImage image(60, 16, QImage::Format_RGB32);
            image.fill(QColor(255, 0, 255));
            QPainter p(&image);
            option.rect = image.rect();
            option.state = selected ? QStyle::State_Selected : QStyle::State_None;
            delegate.paint(&p, option, model.index(row, 0));
            return image;
        };

        QCOMPARE(delegate.sizeHint(option, model.index(0, 0)).height(), 16);
        const QImage bar = paintRow(0, false);
        QCOMPARE(bar.pixelColor(59, 15), QColor(Qt::white)); // the whole row is filled
        const QPoint ink = firstInk(bar);
        QVERIFY2(ink.x() >= 2 && ink.x() <= 3, qPrintable(QString::number(ink.x())));
        QVERIFY2(ink.y() >= 0 && ink.y() <= 3, qPrintable(QString::number(ink.y())));

        const int spaces = option.fontMetrics.horizontalAdvance(QStringLiteral("   "));
        const QPoint shifted = firstInk(paintRow(1, false));
        QVERIFY2(std::abs(shifted.x() - (ink.x() + spaces)) <= 1,
                 qPrintable(QStringLiteral("%1 vs %2 + %3").arg(shifted.x()).arg(ink.x()).arg(spaces)));

        QCOMPARE(paintRow(0, true).pixelColor(59, 15), QColor(0, 0, 128));
    }
};

QTEST_MAIN(InstrumentsTest)
#include "test_instruments.moc"

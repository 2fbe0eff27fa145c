// SPDX-License-Identifier: GPL-3.0-or-later
// Reading real music in the exercise windows: the "练习设置" dialog and what
// it changes, the key signature painted where it belongs, signs against the
// key, the grand staff, the clefs in turn, names on the keys, and why a
// training answer was wrong.

#include "exercises/exercisestaff.h"
#include "exercises/readingsettingsdialog.h"
#include "exercises/reportcard.h"
#include "exercises/testwindow.h"
#include "exercises/trainingwindow.h"
#include "formfixture.h"
#include "mainwindow/form1.h"
#include "practice/randomsource.h"
#include "practice/settingsstore.h"
#include "practice/timesource.h"
#include "widgets/bevelpanel.h"
#include "widgets/keyboard.h"
#include "widgets/octavedots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <memory>
#include <optional>

namespace
{

QImage render(QWidget &w)
{
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    w.render(&image);
    return image;
}

bool ink(QRgb c)
{
    return qGray(c) < 160;
}

// Rows of the five staff lines, measured on the picture: the rows where a
// dark run crosses most of the width, merged where a line is two rows thick.
QList<double> staffLineRows(const QImage &image, int x0, int x1)
{
    QList<double> rows;
    QList<int> run;
    for (int y = 0; y < image.height(); ++y) {
        int dark = 0;
        for (int x = x0; x < x1; ++x)
            dark += ink(image.pixel(x, y));
        const bool line = dark > (x1 - x0) * 9 / 10;
        if (line) {
            run << y;
        } else if (!run.isEmpty()) {
            double sum = 0;
            for (int r : run)
                sum += r;
            rows << sum / run.size();
            run.clear();
        }
    }
    return rows;
}

// The same note an octave away, staying on the keyboard.
StaffNote otherOctave(const StaffNote &n)
{
    return StaffNote{n.step + (n.octave() >= 5 ? -7 : 7), n.accidental};
}

StaffNote note(const char *text)
{
    return StaffNote::of(text[0], text[std::strlen(text) - 1] - '0', text[1] == '#' ? 1 : (text[1] == 'b' ? -1 : 0));
}

} // namespace

class ReadingWindowsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    ManualTimeSource *clock = nullptr;
    MemorySettingsStore *store = nullptr;
    std::unique_ptr<TForm1> form;

    template <class W> W *open(const char *button)
    {
        QTest::mouseClick(form->findChild<QWidget *>(button), Qt::LeftButton);
        W *w = form->findChild<W *>();
        if (w)
            w->show();
        return w;
    }
    ReadingSettingsDialog *openDialog(ExerciseWindow *w)
    {
        QTest::mouseClick(w->findChild<QPushButton *>("btnReadingSettings"), Qt::LeftButton);
        return w->readingSettingsDialog();
    }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        clock = &fx->clock;
        store = &fx->readingSettings;
        form = std::make_unique<TForm1>(fx->env);
        form->show();
    }
    void cleanup()
    {
        form.reset();
        fx.reset();
    }

    // The signs of the signature, found on the painted picture, stand on the
    // lines and spaces of their notes (measured on the picture too).
    void signatureSignsSitOnTheirLines_data()
    {
        QTest::addColumn<bool>("bass");
        QTest::addColumn<QStringList>("places");
        QTest::newRow("treble") << false << QStringList{"F5", "C5", "G5", "D5", "A4", "E5", "B4"};
        QTest::newRow("bass") << true << QStringList{"F3", "C3", "G3", "D3", "A2", "E3", "B2"};
    }
    void signatureSignsSitOnTheirLines()
    {
        QFETCH(bool, bass);
        QFETCH(QStringList, places);
        const Clef clef = bass ? Clef::Bass : Clef::Treble;
        ExerciseSettings run;
        run.clef = clef;
        ExerciseStaff plain;
        plain.prepare(run);
        run.reading.key = KeySignature(7);
        ExerciseStaff sharps;
        sharps.prepare(run);
        const QImage without = render(plain);
        const QImage with = render(sharps);

        const QList<double> lines = staffLineRows(without, 100, 380);
        QCOMPARE(lines.size(), 5);
        // The place of a note, from the measured lines: bottom line 0, each step half a space.
        const double bottom = lines.last();
        const double half = (lines.last() - lines.first()) / 8;
        auto rowOf = [&](const StaffNote &n) { return bottom - StaffPosition(n, clef) * half; };

        const auto signs = sharps.layout().signature();
        QCOMPARE(signs.size(), places.size());
        double previousX = 0;
        for (int i = 0; i < signs.size(); ++i) {
            QVERIFY(signs[i].centre.x() > previousX); // in writing order, left to right
            previousX = signs[i].centre.x();
            // The sign's ink: what the sharp key added to the picture, near the sign's strokes.
            const int x0 = int(signs[i].centre.x() - 0.3 * sharps.layout().space());
            const int x1 = int(signs[i].centre.x() + 0.3 * sharps.layout().space()) + 1;
            int top = with.height(), lowest = -1;
            for (int y = 0; y < with.height(); ++y)
                for (int x = x0; x <= x1; ++x)
                    if (ink(with.pixel(x, y)) && !ink(without.pixel(x, y))) {
                        top = std::min(top, y);
                        lowest = std::max(lowest, y);
                    }
            QVERIFY2(lowest >= 0, qPrintable(places[i]));
            const double centre = (top + lowest + 1) / 2.0;
            const double expected = rowOf(note(places[i].toLatin1().constData()));
            QVERIFY2(std::abs(centre - expected) <= 1.5,
                     qPrintable(QStringLiteral("%1: ink centre %2, line %3").arg(places[i]).arg(centre).arg(expected)));
        }
    }

    void signsAgainstTheKeyAndTheGrandStaff()
    {
        ExerciseStaff staff;
        ExerciseSettings run;
        run.reading.key = KeySignature(1);
        staff.prepare(run);
        Question q{{note("F4")}};
        q.key = KeySignature(1);
        staff.showQuestion(q);
        QCOMPARE(staff.layout().drawnNotes()[0].sign, Sign::Natural); // F natural in G major needs its sign
        q.notes = {note("F#4")};
        staff.showQuestion(q);
        QCOMPARE(staff.layout().drawnNotes()[0].sign, Sign::None); // the signature says it

        run.reading.staff = StaffChoice::Grand;
        run.reading.range = RangePreset::Advanced;
        staff.prepare(run);
        QVERIFY(staff.grandStaff());
        QCOMPARE(staff.layout().staves(), (QList<Clef>{Clef::Treble, Clef::Bass}));
        // Treble above bass, middle C between them on either staff, and both
        // staves carry the signature.
        QVERIFY(staff.layout().lineY(Clef::Treble, 0) < staff.layout().lineY(Clef::Bass, 4));
        Question c{{note("C4")}};
        c.key = KeySignature(1);
        c.grandStaff = true;
        c.middleCOnTreble = true;
        staff.showQuestion(c);
        QCOMPARE(staff.layout().drawnNotes()[0].head.y(), staff.layout().yOf(Clef::Treble, -2));
        QCOMPARE(staff.layout().ledgerLineYs(), QList<double>{staff.layout().yOf(Clef::Treble, -2)});
        c.middleCOnTreble = false;
        staff.showQuestion(c);
        QCOMPARE(staff.layout().drawnNotes()[0].head.y(), staff.layout().yOf(Clef::Bass, 10));
        QVERIFY(staff.layout().yOf(Clef::Bass, 10) > staff.layout().yOf(Clef::Treble, -2));
        QCOMPARE(staff.layout().signature().size(), 2);
        // The whole keyboard fits: C7 over the treble staff, C2 under the bass staff.
        QVERIFY(staff.layout().yOf(Clef::Treble, 19) - staff.layout().space() / 2 > 0);
        QVERIFY(staff.layout().yOf(Clef::Bass, -4) + staff.layout().space() / 2 < ExerciseStaff::kHeight);
    }

    void theDialogSetsTheRunAndIsRemembered()
    {
        auto *w = open<TrainingWindow>("Panel68");
        QVERIFY(w);
        QVERIFY(w->findChild<QPushButton *>("btnStart")->isVisible());
        QCOMPARE(w->session().phase(), ExerciseSession::Phase::NotStarted);
        ReadingSettingsDialog *d = openDialog(w);
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("练习设置"));
        for (const char *row : {"lbRowRange", "lbRowKey", "lbRowStaff", "lbRowNames"})
            QVERIFY(d->findChild<QLabel *>(row));
        QCOMPARE(d->findChild<QLabel *>("lbRowRange")->text(), QStringLiteral("音域"));
        QVERIFY(d->findChild<QLabel *>("lbMainOptions")->text().contains(QStringLiteral("高音谱号 · 单音符")));

        // Two keys clicked: a range of one's own, whichever is clicked first.
        auto *keys = d->findChild<RangeKeyboard *>("rangeKeyboard");
        QTest::mouseClick(keys, Qt::LeftButton, {}, keys->keyRect(note("C5").step).center());
        QCOMPARE(keys->pendingStep(), std::optional<int>(note("C5").step));
        QTest::mouseClick(keys, Qt::LeftButton, {}, keys->keyRect(note("A3").step).center());
        QCOMPARE(d->findChild<QComboBox *>("cbRange")->currentText(), QStringLiteral("自定义"));
        QCOMPARE(d->chosen().custom, (NoteRange{note("A3").step, note("C5").step}));
        auto *cbKey = d->findChild<QComboBox *>("cbKey");
        cbKey->setCurrentIndex(cbKey->findText(QStringLiteral("D 大调（2♯）")));
        d->findChild<QComboBox *>("cbNames")->setCurrentIndex(int(NameStyle::Numbered));
        QTest::mouseClick(d->findChild<QPushButton *>("btnOk"), Qt::LeftButton);

        QCOMPARE(w->reading().range, RangePreset::Custom);
        QCOMPARE(w->reading().key, KeySignature(2));
        QCOMPARE(LoadReadingSettings(*store), w->reading()); // kept for the next run
        // The keys are named in numbered notation from D; C natural leaves the key.
        QCOMPARE(w->key("D4")->caption(), QStringLiteral("1"));
        QCOMPARE(w->key("B4")->caption(), QStringLiteral("6"));
        QCOMPARE(w->key("C5")->caption(), QStringLiteral("♭7"));

        w->startClicked();
        QVERIFY(!w->findChild<QPushButton *>("btnReadingSettings")->isVisible());
        for (int i = 0; i < 30; ++i) {
            const Question q = w->session().question();
            QCOMPARE(q.key, KeySignature(2));
            QVERIFY(q.notes[0].step >= note("A3").step && q.notes[0].step <= note("C5").step);
            QCOMPARE(w->staff()->question().notes, q.notes);
            QTest::mouseClick(w->key(q.notes[0].keyName()), Qt::LeftButton);
            clock->advance(TrainingSession::kRightPauseMs);
            w->tick();
        }
        // Once running, the settings stay as they are.
        w->readingSettingsClicked();
        QVERIFY(!w->readingSettingsDialog());
        w->close(); // the summary first
        QVERIFY(w->resultShown());
        QVERIFY(w->close());

        // The next window starts from the stored choices; Cancel keeps them.
        auto *test = open<TestWindow>("Panel70");
        QCOMPARE(test->reading(), LoadReadingSettings(*store));
        ReadingSettingsDialog *again = openDialog(test);
        QCOMPARE(again->findChild<QComboBox *>("cbKey")->currentText(), QStringLiteral("D 大调（2♯）"));
        again->findChild<QComboBox *>("cbStaff")->setCurrentIndex(int(StaffChoice::Grand));
        QTest::mouseClick(again->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
        QCOMPARE(test->reading().staff, StaffChoice::MainWindowClef);
        QCOMPARE(LoadReadingSettings(*store).staff, StaffChoice::MainWindowClef);
    }

    // Numbered names with octave dots, two octaves below the tonic's down to
    // two above, stand level along the keyboard; the computer keys' letters
    // stand above them and their dots, and can be seen.
    void numberedNamesWithDotsStandLevelUnderTheLetters()
    {
        QTest::mouseClick(form->findChild<QCheckBox *>("cbShowKey"), Qt::LeftButton);
        QTest::mouseClick(form->findChild<QCheckBox *>("cbPcKeys"), Qt::LeftButton);
        ReadingSettings numbered;
        numbered.key = KeySignature(2);
        numbered.names = NameStyle::Numbered;
        SaveReadingSettings(*store, numbered);
        auto *w = open<TrainingWindow>("Panel68");
        QVERIFY(w);
        QCOMPARE(w->key("D2")->caption(), QStringLiteral("1") + QChar(0x0323) + QChar(0x0323));
        QCOMPARE(w->key("D6")->caption(), QStringLiteral("1") + QChar(0x0307) + QChar(0x0307));

        QStringList captions;
        for (KeyPanel *key : w->keys())
            if (key->isWhite())
                captions << key->caption();
        QCOMPARE(MostDotsBelow(captions), 3); // C2, a ninth under D's octave
        std::optional<qreal> baseline;
        int lettered = 0;
        for (KeyPanel *key : w->keys()) {
            if (!key->isWhite())
                continue;
            const QRect box = key->rect().adjusted(0, 5, 0, -5);
            const OctaveDotLayout layout =
                LayOutOctaveDots(key->font(), box, key->captionAlignment(), key->caption(), 3);
            if (!baseline)
                baseline = layout.lines.front().baseline.y();
            QCOMPARE(layout.lines.front().baseline.y(), *baseline);
            for (const QRectF &dot : layout.dots)
                QVERIFY2(box.contains(dot.toRect()), qPrintable(key->hint()));
            const QLabel *letter = key->findChild<QLabel *>(QStringLiteral("pcKey"));
            if (!letter)
                continue;
            ++lettered;
            QVERIFY2(letter->geometry().bottom() < key->captionTop(), qPrintable(key->hint()));
            // Where the letter is drawn, a person sees the letter, not a black key over it.
            const QPoint centre = letter->mapTo(w, letter->rect().center());
            QWidget *seen = w->childAt(centre);
            QVERIFY2(seen == letter || seen == key, qPrintable(key->hint()));
        }
        QVERIFY(lettered >= 15); // two octaves of the computer keys, and more
    }

    void alternatingClefIsRedrawnEveryQuestion()
    {
        ReadingSettings alternating;
        alternating.staff = StaffChoice::Alternating;
        SaveReadingSettings(*store, alternating);
        auto *w = open<TestWindow>("Panel70");
        w->startClicked();
        Clef expected = Clef::Treble;
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(w->staff()->clef(), expected);
            QCOMPARE(w->staff()->layout().staves(), QList<Clef>{expected});
            QTest::mouseClick(w->key(w->session().question().notes[0].keyName()), Qt::LeftButton);
            clock->advance(TestSession::kPauseMs);
            w->tick();
            expected = expected == Clef::Treble ? Clef::Bass : Clef::Treble;
        }
    }

    void trainingSaysWhyAnAnswerWasWrong()
    {
        auto *w = open<TrainingWindow>("Panel68");
        w->startClicked();
        auto *why = w->findChild<QLabel *>("lbDiagnosis");
        auto *hint = w->findChild<QLabel *>("lbHint");
        QVERIFY(!why->isVisible() && hint->isVisible());
        const StaffNote asked = w->session().question().notes[0];
        const StaffNote octaveUp = otherOctave(asked);
        QTest::mouseClick(w->key(octaveUp.keyName()), Qt::LeftButton);
        QVERIFY(why->isVisible() && !hint->isVisible());
        QCOMPARE(why->text(), QStringLiteral("谱上是 %1，你按的是 %2。").arg(asked.name(), octaveUp.name()) +
                                  MistakeTip(*w->session().last()->mistake, w->session().last()->question));
        QVERIFY(why->text().contains(QStringLiteral("八度错了")));

        // A right answer puts the hint back.
        clock->advance(TrainingSession::kWrongPauseMs);
        w->tick();
        QTest::mouseClick(w->key(w->session().question().notes[0].keyName()), Qt::LeftButton);
        QVERIFY(!why->isVisible() && hint->isVisible());
    }

    void theReportCardCountsTheMistakes()
    {
        auto *w = open<TestWindow>("Panel70");
        w->startClicked();
        for (int i = 0; i < 3; ++i) {
            const StaffNote asked = w->session().question().notes[0];
            QTest::mouseClick(w->key(otherOctave(asked).keyName()), Qt::LeftButton);
            clock->advance(TestSession::kPauseMs);
            w->tick();
        }
        w->finishClicked();
        auto *card = w->findChild<ReportCard *>("reportCard");
        QVERIFY(card);
        const std::vector<std::pair<Mistake, int>> expected{{Mistake::OctaveError, 3}};
        QCOMPARE(card->report().commonMistakes, expected);
        QVERIFY(card->report().evaluation.contains(QStringLiteral("最常见的错误是“八度错误”（3次）")));
    }
};

QTEST_MAIN(ReadingWindowsTest)
#include "test_reading_windows.moc"

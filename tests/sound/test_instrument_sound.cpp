// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing an instrument in the window changes what the listener hears: the
// window drives the real synthesizer with the real SoundFont, rendered
// offline.

#include "formfixture.h"
#include "mainwindow/form1.h"
#include "sound/fluidsynthport.h"
#include "sound/soundfont.h"
#include "widgets/bevelpanel.h"

#include <QComboBox>
#include <QTest>

#include <cmath>

namespace
{

constexpr int kRate = FluidSynthPort::kSampleRate;

// Root-mean-square level of the mono mix between two moments, in seconds.
double level(const std::vector<float> &left, const std::vector<float> &right, double from, double to)
{
    double sum = 0;
    const auto a = size_t(from * kRate);
    const auto b = size_t(to * kRate);
    for (size_t i = a; i < b; ++i) {
        const double s = 0.5 * (left[i] + right[i]);
        sum += s * s;
    }
    return std::sqrt(sum / double(b - a));
}

} // namespace

class InstrumentSoundTest : public QObject
{
    Q_OBJECT
    QString soundFont;

    // Plays A4 through a fresh window after the user has stepped the
    // instrument list down to `item` with the arrow keys (no steps: the piano
    // the synthesizer starts with), and returns the sustained level after
    // 1.6 s relative to the level just after the attack.
    double sustainAfterChoosing(int item, QString *title)
    {
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::Offline);
        FormFixture fx;
        TForm1 form(fx.envThrough(synth));
        if (!fx.dialogs.errors.isEmpty())
            return -1;
        auto *cbYS = form.findChild<QComboBox *>(QStringLiteral("cbYS"));
        if (item > 0) {
            cbYS->setCurrentIndex(item - 1);
            QTest::keyClick(cbYS, Qt::Key_Down);
        }
        *title = form.windowTitle();
        BevelPanel *a4 = KeyNamed(form, QStringLiteral("A4"));
        QTest::mousePress(a4, Qt::LeftButton, {}, QPoint(12, 140));
        QTest::mouseRelease(a4, Qt::LeftButton, {}, QPoint(12, 140));

        std::vector<float> left(2 * kRate), right(2 * kRate);
        if (!synth.render(left.data(), right.data(), int(left.size())))
            return -1;
        const double attack = level(left, right, 0.05, 0.30);
        const double late = level(left, right, 1.60, 2.00);
        return attack > 0.01 ? late / attack : -1;
    }

  private slots:
    void initTestCase()
    {
        soundFont = FindSoundFont(QString());
        QVERIFY2(!soundFont.isEmpty(), "a General MIDI SoundFont must be installed (fluid-soundfont-gm)");
    }

    // The piano fades while the key is left alone; after choosing the church
    // organ the same key keeps sounding at full strength.
    void chosenOrganSustainsWherePianoDecays()
    {
        QString title;
        const double piano = sustainAfterChoosing(0, &title);
        QVERIFY2(piano > 0, "the piano did not sound");
        QCOMPARE(title, QStringLiteral("QuorVane V1.0"));

        const int churchOrgan = 2 * 11 + 2 + 3; // third family, fourth program: "19 Church Organ"
        const double organ = sustainAfterChoosing(churchOrgan, &title);
        QVERIFY2(organ > 0, "the organ did not sound");
        QCOMPARE(title, QStringLiteral("19"));

        QVERIFY2(organ > 0.5, qPrintable(QString::number(organ)));
        QVERIFY2(piano < organ / 3, qPrintable(QStringLiteral("piano %1, organ %2").arg(piano).arg(organ)));
    }
};

QTEST_MAIN(InstrumentSoundTest)
#include "test_instrument_sound.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// A library opened on first use: its functions are found and work; a
// library or a function that is not there gives nothing, and says so.

#include "dynlib/openedlibrary.h"

#include <QTest>

namespace
{

double Twice(double x)
{
    return 2.0 * x;
}

} // namespace

class OpenedLibraryTest : public QObject
{
    Q_OBJECT
  private slots:
    void findsWhatIsThere()
    {
        const OpenedLibrary maths("libm.so.6");
        QVERIFY(maths.isOpen());
        double (*cosine)(double) = nullptr;
        QVERIFY(maths.take("cos", cosine));
        QCOMPARE(cosine(0.0), 1.0);
        double (*none)(double) = &Twice;
        QVERIFY(!maths.take("no_such_function_here", none));
        QVERIFY(!none);
    }

    void aMissingLibraryGivesNothing()
    {
        const OpenedLibrary missing("libquorvane-absent.so.0");
        QVERIFY(!missing.isOpen());
        double (*cosine)(double) = &Twice;
        QVERIFY(!missing.take("cos", cosine));
        QVERIFY(!cosine);
    }
};

QTEST_APPLESS_MAIN(OpenedLibraryTest)
#include "test_opened_library.moc"

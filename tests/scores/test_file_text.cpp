// SPDX-License-Identifier: GPL-3.0-or-later
// What a score file writes, as our sentences and labels quote it.

#include "scores/quoted.h"

#include <QtTest>

namespace
{

QString Times(int n, const QString &s)
{
    return s.repeated(n);
}

} // namespace

class TestFileText : public QObject
{
    Q_OBJECT
  private slots:
    void quotedShortOnOneLineAndInOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        const QString a40 = Times(40, QStringLiteral("a"));
        const QString a39 = Times(39, QStringLiteral("a"));
        const QString clef = QString::fromUcs4(U"\U0001D11E"); // two UTF-16 units
        QTest::newRow("a title as it is") << "Minuet in G"
                                          << "Minuet in G";
        QTest::newRow("Chinese as it is") << "小步舞曲"
                                          << "小步舞曲";
        QTest::newRow("40 characters, whole") << a40 << a40;
        QTest::newRow("41 characters, cut and said") << a40 + u'b' << a40 + u'…';
        QTest::newRow("10 MB of digits") << Times(10'000'000, QStringLiteral("9"))
                                         << Times(40, QStringLiteral("9")) + u'…';
        QTest::newRow("line breaks and tabs, one space") << "  Sonata\n\tNo. 1 \r\n in C  "
                                                         << "Sonata No. 1 in C";
        QTest::newRow("only blanks") << " \n\t "
                                     << "";
        QTest::newRow("40 and blanks after: nothing cut") << a40 + "  \n" << a40;
        QTest::newRow("40, a blank and more: cut") << a40 + " b" << a40 + u'…';
        QTest::newRow("a character of two units, 40th: whole") << a39 + clef << a39 + clef;
        QTest::newRow("a character of two units, 40th, then more") << a39 + clef + "x" << a39 + clef + u'…';
        QTest::newRow("a character of two units, 41st: not split") << a40 + clef << a40 + u'…';
        QTest::newRow("a lone half of a pair left out") << QString::fromUtf16(u"ab") + QChar(0xD834) + "c"
                                                        << "abc";
        QTest::newRow("a right-to-left override left out") << QString::fromUtf16(u"abc\u202Edef") << "abcdef";
        QTest::newRow("an isolate left out") << QString::fromUtf16(u"\u2067abc\u2069") << "abc";
        QTest::newRow("control characters are blanks") << QString::fromUtf16(u"a\u0007\u0085b") << "a b";
    }
    void quotedShortOnOneLineAndInOrder()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(Quoted(text), quoted);
    }

    void aLongerQuoteWhenAsked()
    {
        const QString title = Times(kLongestKept + 5, QStringLiteral("x"));
        QCOMPARE(Quoted(title, kLongestKept), Times(kLongestKept, QStringLiteral("x")) + u'…');
        QCOMPARE(Quoted(QStringLiteral("abcdef"), 3), QStringLiteral("abc…"));
    }
};

QTEST_GUILESS_MAIN(TestFileText)
#include "test_file_text.moc"

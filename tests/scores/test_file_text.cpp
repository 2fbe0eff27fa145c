// SPDX-License-Identifier: GPL-3.0-or-later
// What a score file writes, as our sentences and labels quote it, and the
// look over its raw text for elements too crowded for the XML reader.

#include "scores/quoted.h"
#include "scores/xmlscan.h"

#include <QtTest>

namespace
{

// Checks two separate functions from tables of rows: Quoted, which shortens text to one line, and
// FirstCrowdedElement, which finds the first tag in raw XML bytes with more attributes than
// allowed. Qt Test calls each slot ending in _data first, then the slot of the same name once per
// row, where QFETCH reads the columns by name and type. The helpers only build input, and no row
// depends on another.
QString Times(int n, const QString &s)
{
    return s.repeated(n);
}

// Puts each UTF-16 unit down byte by byte, so the result is the same whatever the machine's own
// byte order: "<" (U+003C) becomes 3C 00 little-endian and 00 3C big-endian.
QByteArray Utf16(const QString &text, bool littleEndian, bool mark)
{
    QByteArray out;
    if (mark)
        out += littleEndian ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff");
    for (const QChar c : text) {
        const char lo = char(c.unicode() & 0xff), hi = char(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return out;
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
        // In UTF-16 this is the pair D834 DD1E, so a39 + clef is 40 characters but 41 QChars: the
        // rows below fail if the limit is counted in QChars.
        const QString clef = QString::fromUcs4(U"\U0001D11E"); // two UTF-16 units
        QTest::newRow("a title as it is") << "Minuet in G"
                                          << "Minuet in G";
        QTest::newRow("Chinese as it is") << "小步舞曲"
                                          << "小步舞曲";
        QTest::newRow("40 characters, whole") << a40 << a40;
        QTest::newRow("41 characters, cut and said") << a40 + u'b' << a40 + u'…';
        QTest::newRow("10 MB of digits") << Times(10'000'000, QStringLiteral("9"))
                                         << Times(40, QStringLiteral("9")) + u'…';
        // Each run of blanks becomes one space, and those at either end go.
        QTest::newRow("line breaks and tabs, one space") << "  Sonata\n\tNo. 1 \r\n in C  "
                                                         << "Sonata No. 1 in C";
        QTest::newRow("only blanks") << " \n\t "
                                     << "";
        // Blanks at the end must go before the length is judged, or this row would gain an
        // ellipsis with nothing more to read.
        QTest::newRow("40 and blanks after: nothing cut") << a40 + "  \n" << a40;
        QTest::newRow("40, a blank and more: cut") << a40 + " b" << a40 + u'…';
        QTest::newRow("a character of two units, 40th: whole") << a39 + clef << a39 + clef;
        QTest::newRow("a character of two units, 40th, then more") << a39 + clef + "x" << a39 + clef + u'…';
        QTest::newRow("a character of two units, 41st: not split") << a40 + clef << a40 + u'…';
        QTest::newRow("a lone half of a pair left out") << QString::fromUtf16(u"ab") + QChar(0xD834) + "c"
                                                        << "abc";
        // Left in, U+202E would also turn round the words of the sentence that quotes the title.
        QTest::newRow("a right-to-left override left out") << QString::fromUtf16(u"abc\u202Edef") << "abcdef";
        QTest::newRow("an isolate left out") << QString::fromUtf16(u"\u2067abc\u2069") << "abc";
        // Two control characters in a row give one space; dropping them would join the words as
        // "ab".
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
        // The ellipsis comes on top of the limit: a limit of 3 gives "abc…", four characters.
        const QString title = Times(kLongestKept + 5, QStringLiteral("x"));
        QCOMPARE(Quoted(title, kLongestKept), Times(kLongestKept, QStringLiteral("x")) + u'…');
        QCOMPARE(Quoted(QStringLiteral("abcdef"), 3), QStringLiteral("abc…"));
    }

    void crowdedElements_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("most");
        QTest::addColumn<int>("line"); // 0: none found
        QTest::addColumn<int>("attributes");
        // A bare literal would be stored as a QString and not match the column's type, hence the
        // QByteArray in each row.
        QTest::newRow("as many as allowed") << QByteArray(R"(<a b="1" c="2" d="3"/>)") << 3 << 0 << 0;
        QTest::newRow("one more") << QByteArray(R"(<a b="1" c="2" d="3" e="4"/>)") << 3 << 1 << 4;
        QTest::newRow("the first of two, on its line")
            << QByteArray("<s>\n<n a='1'/>\n\n<n a='1' b='2' c='3' d='4' e='5'/>\n<n a='1' b='2' c='3' d='4'/></s>")
            << 3 << 4 << 5;
        QTest::newRow("= inside values is no attribute") << QByteArray(R"(<a b="x=y=z=w" c='=='/>)") << 2 << 0 << 0;
        // A tag ended at the first > would show one attribute and go unreported.
        QTest::newRow("> inside a value ends no tag") << QByteArray(R"(<a b='>' c=">" d="1" e="2"/>)") << 3 << 1 << 4;
        QTest::newRow("blanks around =") << QByteArray("<a b = '1'\n c\t=\"2\"/>") << 1 << 1 << 2;
        QTest::newRow("a comment is no tag") << QByteArray("<s><!-- <n a=1 b=2 c=3 d=4> --></s>") << 3 << 0 << 0;
        QTest::newRow("CDATA is no tag") << QByteArray("<s><![CDATA[<n a=1 b=2 c=3 d=4>]]></s>") << 3 << 0 << 0;
        QTest::newRow("a processing instruction is no tag")
            << QByteArray(R"(<?xml-stylesheet a="1" b="2" c="3" d="4"?><s/>)") << 3 << 0 << 0;
        QTest::newRow("a DOCTYPE is passed over, > in its quotes and all")
            << QByteArray("<!DOCTYPE s [<!ATTLIST n a CDATA '>=='><!-- ] > -->]>\n<n a='1' b='2' c='3' d='4'/>") << 3
            << 2 << 4;
        QTest::newRow("UTF-16LE with its mark")
            << Utf16(QStringLiteral("<s>\n<n a='1' b='2' c='3' d='4'/></s>"), true, true) << 3 << 2 << 4;
        // With no mark, only the bytes themselves, starting 00 3C, tell the encoding.
        QTest::newRow("UTF-16BE without")
            << Utf16(QStringLiteral("<n a='1' b='2' c='3' d='4'/>"), false, false) << 3 << 1 << 4;
        QTest::newRow("UTF-16, as many as allowed")
            << Utf16(QStringLiteral("<n a='1' b='2' c='3'/>"), true, true) << 3 << 0 << 0;
        QTest::newRow("an unclosed comment ends the look") << QByteArray("<s><!-- <n a=1 b=2 c=3 d=4>") << 3 << 0 << 0;
    }
    void crowdedElements()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, most);
        QFETCH(int, line);
        QFETCH(int, attributes);
        const std::optional<CrowdedElement> found = FirstCrowdedElement(xml, most);
        QCOMPARE(found.has_value(), line > 0);
        // Rows that expect nothing pass the comparison above with an empty optional, which must
        // not be dereferenced.
        if (found) {
            QCOMPARE(found->line, line);
            // QCOMPARE wants both sides of one type, and the column holds an int.
            QCOMPARE(found->attributes, qsizetype(attributes));
        }
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestFileText)
#include "test_file_text.moc"

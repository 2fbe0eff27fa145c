// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/xmlscan.h"

#include <QStringDecoder>

#include <algorithm>
#include <string_view>

namespace
{

// UTF-16 is told by its byte order mark or by "<" and a zero byte in
// either order, as an XML declaration or the root's tag begins.
std::optional<QStringDecoder::Encoding> Utf16(const QByteArray &xml)
{
    if (xml.size() < 2)
        return std::nullopt;
    // Taken as unsigned: where char is signed, the byte 0xff would read as -1 and match no mark.
    const auto b0 = uchar(xml[0]), b1 = uchar(xml[1]);
    if ((b0 == 0xff && b1 == 0xfe) || (b0 == '<' && b1 == 0))
        return QStringDecoder::Utf16LE;
    if ((b0 == 0xfe && b1 == 0xff) || (b0 == 0 && b1 == '<'))
        return QStringDecoder::Utf16BE;
    return std::nullopt;
}

// Walks the text once with a single index, for bytes and UTF-16 units alike. At each "<" it
// settles which construct begins and jumps past its end; only real tags have their attributes
// counted.
template <typename Char> std::optional<CrowdedElement> Scan(std::basic_string_view<Char> x, int most)
{
    const std::size_t n = x.size();
    const auto startsAt = [&](std::size_t at, std::string_view what) {
        if (at + what.size() > n)
            return false;
        for (std::size_t k = 0; k < what.size(); ++k)
            if (x[at + k] != Char(what[k]))
                return false;
        return true;
    };
    // Just past the next `what` from `at`, or the end.
    const auto past = [&](std::size_t at, std::string_view what) {
        // An unclosed construct gives n, which ends the scan instead of reading past the text.
        for (; at < n; ++at)
            if (startsAt(at, what))
                return at + what.size();
        return n;
    };
    // Just past the quote closing the one at `at`.
    const auto pastQuote = [&](std::size_t at) {
        // Only the same kind of quote closes, so the apostrophe in "it's" does not end the value.
        const Char quote = x[at];
        const std::size_t close = x.find(quote, at + 1);
        return close == std::basic_string_view<Char>::npos ? n : close + 1;
    };
    // Counts line breaks from the start of the text, so it is called only once an element has been
    // found.
    const auto lineOf = [&](std::size_t at) {
        return 1 + int(std::count(x.begin(), x.begin() + std::ptrdiff_t(at), Char('\n')));
    };

    std::size_t i = 0;
    while (i < n) {
        if (x[i] != Char('<')) {
            ++i;
            continue;
        }
        // The comment and CDATA tests must come before the plain "<!", which would match both.
        // Each search starts after the opening marks, so those can't serve as part of the closing
        // ones.
        if (startsAt(i, "<!--")) {
            i = past(i + 4, "-->");
        } else if (startsAt(i, "<![CDATA[")) {
            i = past(i + 9, "]]>");
        } else if (startsAt(i, "<?")) {
            i = past(i + 2, "?>");
        } else if (startsAt(i, "<!")) { // the DOCTYPE, its own declarations in [ ] and quotes
            // A ">" ends the DOCTYPE only outside the brackets. In <!DOCTYPE a [<!ELEMENT b ANY>]>
            // the first ">" is met at depth 1 and passed; "]" brings the depth back to 0 and the
            // last ">" ends it.
            int depth = 0;
            for (i += 2; i < n;) {
                const Char c = x[i];
                if (c == Char('"') || c == Char('\'')) {
                    i = pastQuote(i);
                } else if (startsAt(i, "<!--")) {
                    i = past(i + 4, "-->");
                } else {
                    ++i;
                    if (c == Char('['))
                        ++depth;
                    else if (c == Char(']'))
                        --depth;
                    else if (c == Char('>') && depth <= 0)
                        break;
                }
            }
        } else { // a tag: one "=" outside the quotes for each attribute
            const std::size_t start = i;
            qsizetype attributes = 0;
            // For <a b="x=y" c='1'> this counts 2, as the "=" inside the quotes is jumped over; a
            // ">" in a value does not end the tag either. Closing tags come through here too and
            // count 0.
            for (++i; i < n && x[i] != Char('>');) {
                if (x[i] == Char('"') || x[i] == Char('\'')) {
                    i = pastQuote(i);
                    continue;
                }
                attributes += x[i] == Char('=');
                ++i;
            }
            ++i;
            // Tested after the whole tag, so the count reported is the full one. With a limit of
            // 100, 100 attributes pass and 101 are reported.
            if (attributes > most)
                return CrowdedElement{lineOf(start), attributes};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<CrowdedElement> FirstCrowdedElement(const QByteArray &xml, int most)
{
    if (const auto encoding = Utf16(xml)) {
        const QString text = QStringDecoder(*encoding)(xml);
        // The view borrows text's buffer, which lives until Scan returns; the result holds only
        // numbers.
        return Scan(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size())),
                    most);
    }
    return Scan(std::string_view(xml.constData(), std::size_t(xml.size())), most);
}

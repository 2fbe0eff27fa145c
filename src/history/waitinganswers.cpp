// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/waitinganswers.h"

#include "history/historysql.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cstdint>

namespace
{

// Turns waiting sessions, answers and session ends into JSON and back, checking each number
// against a range before it is used. There are two layouts: a single document (format 1,
// EncodeWaiting and DecodeWaiting) and one record a line (format 2, the Waiting...Line functions
// and WaitingReader). Both share the same object writers and readers, so a field added to
// SessionObject or AnswerObject needs its match in SessionOf or AnswerOf. An op names its session
// by index, so sessions must come before the ops that use them. WaitingReader::open() has to
// return Ready before next() is called; next() then gathers sessions as it passes them and hands
// out one op at a time.
constexpr int kFormat = 1;

// A number that must be a whole one within [low, high].
bool WholeIn(const QJsonValue &v, std::int64_t low, std::int64_t high, std::int64_t &out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The range is tested before the cast, because converting a double outside the range of int64
    // is undefined. Writing it as !(a && b) also refuses NaN, which fails every comparison. The
    // last test refuses fractions: 2.5 casts to 2, and 2.0 differs from 2.5.
    if (!(d >= double(low) && d <= double(high)) || d != double(std::int64_t(d)))
        return false;
    out = std::int64_t(d);
    return true;
}

// The bounds are ints themselves, so a number that passes WholeIn fits and the narrowing loses
// nothing. `out` is left alone on failure.
bool IntIn(const QJsonValue &v, int low, int high, int &out)
{
    std::int64_t n = 0;
    if (!WholeIn(v, low, high, n))
        return false;
    out = int(n);
    return true;
}

// Milliseconds since the epoch, between the years 2000 and 9999.
bool TimeOf(const QJsonValue &v, QDateTime &out)
{
    std::int64_t ms = 0;
    if (!WholeIn(v, 946684800000LL, 253402300799000LL, ms))
        return false;
    out = QDateTime::fromMSecsSinceEpoch(ms);
    return true;
}

// 86,400,000, which also fits an int; AnswerOf relies on that when it narrows this bound for
// limitMs.
constexpr std::int64_t kLongestMs = 24LL * 3600 * 1000;

// The clefs and key signatures the program writes; a number outside them
// refuses the file like any other, rather than being read as the nearest.
constexpr int kFirstClef = int(Clef::Treble);
constexpr int kLastClef = int(Clef::Bass);
constexpr int kMostFifths = KeySignature::kMostAccidentals;

QJsonArray NoteArray(const StaffNote &n)
{
    return QJsonArray{n.step, n.accidental};
}

// The order of the tests matters: the size is known before the elements are read, and midi() is
// asked only once step and accidental are stored and in range. Each part can be in range while the
// pitch is not, hence the last test. `out` may be half filled when this returns false.
bool NoteOf(const QJsonValue &v, StaffNote &out)
{
    const QJsonArray a = v.toArray();
    return v.isArray() && a.size() == 2 && IntIn(a[0], 0, 10 * 7, out.step) && IntIn(a[1], -2, 2, out.accidental) &&
           out.midi() >= 0 && out.midi() <= 127;
}

// JSON numbers are doubles, so 64-bit values are converted explicitly; whole numbers up to 2^53
// survive that exactly.
QJsonObject SessionObject(const StoreSession &s)
{
    QJsonObject o{{QStringLiteral("mode"), int(s.mode)},
                  {QStringLiteral("clef"), int(s.settings.clef)},
                  {QStringLiteral("chords"), s.settings.chords},
                  {QStringLiteral("halfTones"), s.settings.halfTones},
                  {QStringLiteral("testSeconds"), s.settings.testSeconds},
                  {QStringLiteral("startedAt"), double(s.startedAt.toMSecsSinceEpoch())},
                  {QStringLiteral("id"), double(s.id)},
                  {QStringLiteral("finished"), s.finished}};
    // Left out when 0, since SessionOf takes a missing key but refuses a written 0 (its range is 1
    // to 99).
    if (s.settings.fluencySet)
        o.insert(QStringLiteral("fluencySet"), s.settings.fluencySet);
    // The number of wrong answers is not written; ReportOf works it out from the other two counts.
    if (s.report) {
        const Report &r = *s.report;
        o.insert(QStringLiteral("report"), QJsonObject{{QStringLiteral("questions"), r.questions},
                                                       {QStringLiteral("right"), r.right},
                                                       {QStringLiteral("accuracy"), r.accuracy},
                                                       {QStringLiteral("notesPerMinute"), r.notesPerMinute},
                                                       {QStringLiteral("medianMs"), double(r.medianMs)},
                                                       {QStringLiteral("medianMsPerNote"), double(r.medianMsPerNote)},
                                                       {QStringLiteral("elapsedMs"), double(r.elapsedMs)},
                                                       {QStringLiteral("grade"), GradeCode(r.grade)}});
    }
    return o;
}

bool ReportOf(const QJsonObject &o, Report &r)
{
    // The default of -1 makes a missing or non-numeric value fail the >= 0 test below, so no
    // separate type check is needed.
    const double accuracy = o.value(QStringLiteral("accuracy")).toDouble(-1);
    const double speed = o.value(QStringLiteral("notesPerMinute")).toDouble(-1);
    int grade = 0;
    std::int64_t medianMs = 0, perNote = 0, elapsed = 0;
    // `questions` must be read before `right`, whose upper bound it is: with 20 questions, 21
    // right refuses the report.
    if (!IntIn(o.value(QStringLiteral("questions")), 0, 1000000, r.questions) ||
        !IntIn(o.value(QStringLiteral("right")), 0, r.questions, r.right) || !(accuracy >= 0 && accuracy <= 1) ||
        !(speed >= 0 && speed <= 100000) || !WholeIn(o.value(QStringLiteral("medianMs")), 0, kLongestMs, medianMs) ||
        !WholeIn(o.value(QStringLiteral("medianMsPerNote")), 0, kLongestMs, perNote) ||
        !WholeIn(o.value(QStringLiteral("elapsedMs")), 0, kLongestMs, elapsed) ||
        !IntIn(o.value(QStringLiteral("grade")), 0, 5, grade))
        return false;
    // Derived, so the three counts cannot disagree: 20 questions with 17 right give 3 wrong.
    r.wrong = r.questions - r.right;
    r.accuracy = accuracy;
    r.notesPerMinute = speed;
    r.medianMs = medianMs;
    r.medianMsPerNote = perNote;
    r.elapsedMs = elapsed;
    r.grade = GradeOfCode(grade);
    return true;
}

// Fills `s` as it goes, so on false it may hold part of a session; callers pass a fresh one and
// drop it on failure.
bool SessionOf(const QJsonValue &v, StoreSession &s)
{
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    int mode = 0, clef = 0;
    std::int64_t id = 0;
    const QJsonValue chords = o.value(QStringLiteral("chords")), halfTones = o.value(QStringLiteral("halfTones")),
                     finished = o.value(QStringLiteral("finished"));
    // All required fields are checked before the casts to enums below, so no enum is made from a
    // number outside its range. The id stops at 2^52, where a double still holds every whole
    // number exactly.
    if (!IntIn(o.value(QStringLiteral("mode")), int(HistoryMode::Drill), int(kLastHistoryMode), mode) ||
        !IntIn(o.value(QStringLiteral("clef")), kFirstClef, kLastClef, clef) || !chords.isBool() ||
        !halfTones.isBool() || !finished.isBool() ||
        !IntIn(o.value(QStringLiteral("testSeconds")), 0, 24 * 3600, s.settings.testSeconds) ||
        !TimeOf(o.value(QStringLiteral("startedAt")), s.startedAt) ||
        !WholeIn(o.value(QStringLiteral("id")), 0, qint64(1) << 52, id))
        return false;
    s.mode = HistoryMode(mode);
    s.settings.clef = Clef(clef);
    s.settings.chords = chords.toBool();
    s.settings.halfTones = halfTones.toBool();
    s.finished = finished.toBool();
    s.id = id;
    // Not stored in the file but set on reading: true for a session that comes with an id other
    // than 0, false for id 0.
    s.checkId = id != 0;
    const QJsonValue fluency = o.value(QStringLiteral("fluencySet"));
    // A missing key keeps the default already in the settings; one that is present but out of
    // range refuses the session.
    if (!fluency.isUndefined() && !IntIn(fluency, 1, 99, s.settings.fluencySet))
        return false;
    const QJsonValue report = o.value(QStringLiteral("report"));
    // No report is normal, and the session is complete without one. A report that is there but
    // malformed refuses the whole session rather than being dropped.
    if (report.isUndefined())
        return true;
    Report r;
    if (!report.isObject() || !ReportOf(report.toObject(), r))
        return false;
    s.report = r;
    return true;
}

// `sight` and `mistake` are written only when the answer has them; AnswerOf reads a missing key as
// "none", not as an error.
QJsonObject AnswerObject(const AnswerRecord &a)
{
    const QuestionResult &r = a.result;
    QJsonArray notes, struck;
    for (const StaffNote &n : r.question.notes)
        notes.append(NoteArray(n));
    // Each strike is a pair of key and time: [60, 850] is MIDI note 60 struck at 850 ms.
    for (const Strike &s : r.struck)
        struck.append(QJsonArray{s.midi, double(s.atMs)});
    QJsonObject o{{QStringLiteral("notes"), notes},
                  {QStringLiteral("questionClef"), int(r.question.clef)},
                  {QStringLiteral("grandStaff"), r.question.grandStaff},
                  {QStringLiteral("middleCOnTreble"), r.question.middleCOnTreble},
                  {QStringLiteral("key"), r.question.key.fifths()},
                  {QStringLiteral("right"), r.right},
                  {QStringLiteral("timedOut"), r.timedOut},
                  {QStringLiteral("responseMs"), double(r.responseMs)},
                  {QStringLiteral("struck"), struck},
                  {QStringLiteral("limitMs"), r.limitMs},
                  {QStringLiteral("clef"), int(a.clef)},
                  {QStringLiteral("source"), int(a.source)}};
    if (a.sight) {
        QJsonObject sight{{QStringLiteral("tempo"), a.sight->tempo},
                          {QStringLiteral("readAhead"), a.sight->readAhead},
                          {QStringLiteral("followed"), a.sight->followed},
                          {QStringLiteral("onTime"), a.sight->onTime}};
        // An offset of 0 is a real value and is written; only a missing offset leaves the key out,
        // so the two stay distinct when read back.
        if (a.sight->offsetMs)
            sight.insert(QStringLiteral("offsetMs"), *a.sight->offsetMs);
        // The bar goes in only together with a piece. When both keys are missing the reader ends
        // up with two empty strings.
        if (!a.sight->piece.isEmpty()) {
            sight.insert(QStringLiteral("piece"), a.sight->piece);
            sight.insert(QStringLiteral("bar"), a.sight->bar);
        }
        o.insert(QStringLiteral("sight"), sight);
    }
    if (r.mistake)
        o.insert(QStringLiteral("mistake"), QJsonObject{{QStringLiteral("kind"), int(r.mistake->kind)},
                                                        {QStringLiteral("asked"), NoteArray(r.mistake->asked)},
                                                        {QStringLiteral("midi"), r.mistake->answeredMidi}});
    return o;
}

// Notes and strikes are appended to the vectors in `a`, so it must be a fresh record; reading into
// a used one would mix two answers. On false it may be partly filled and must be dropped.
bool AnswerOf(const QJsonValue &v, AnswerRecord &a)
{
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    QuestionResult &r = a.result;
    const QJsonValue notes = o.value(QStringLiteral("notes")), struck = o.value(QStringLiteral("struck"));
    const QJsonValue grand = o.value(QStringLiteral("grandStaff")), middle = o.value(QStringLiteral("middleCOnTreble")),
                     right = o.value(QStringLiteral("right")), timedOut = o.value(QStringLiteral("timedOut"));
    int questionClef = 0, key = 0, clef = 0, source = 0;
    std::int64_t responseMs = 0;
    // The plain fields are checked together before any is converted. An answer needs 1 to 10 notes
    // and at most 1000 strikes; no strikes at all is allowed.
    if (!notes.isArray() || notes.toArray().isEmpty() || notes.toArray().size() > 10 || !struck.isArray() ||
        struck.toArray().size() > 1000 || !grand.isBool() || !middle.isBool() || !right.isBool() ||
        !timedOut.isBool() || !IntIn(o.value(QStringLiteral("questionClef")), kFirstClef, kLastClef, questionClef) ||
        !IntIn(o.value(QStringLiteral("key")), -kMostFifths, kMostFifths, key) ||
        !IntIn(o.value(QStringLiteral("clef")), kFirstClef, kLastClef, clef) ||
        !IntIn(o.value(QStringLiteral("source")), int(AnswerSource::Mouse), int(AnswerSource::Microphone), source) ||
        !WholeIn(o.value(QStringLiteral("responseMs")), 0, kLongestMs, responseMs) ||
        !IntIn(o.value(QStringLiteral("limitMs")), 0, int(kLongestMs), r.limitMs))
        return false;
    for (const QJsonValue &n : notes.toArray()) {
        StaffNote note;
        if (!NoteOf(n, note))
            return false;
        r.question.notes.push_back(note);
    }
    for (const QJsonValue &s : struck.toArray()) {
        const QJsonArray pair = s.toArray();
        Strike strike;
        // The pair's size is tested before its elements are read, as && and || stop at the first
        // test that decides.
        if (!s.isArray() || pair.size() != 2 || !IntIn(pair[0], 0, 127, strike.midi) ||
            !WholeIn(pair[1], 0, kLongestMs, strike.atMs))
            return false;
        r.struck.push_back(strike);
    }
    r.question.clef = Clef(questionClef);
    r.question.grandStaff = grand.toBool();
    r.question.middleCOnTreble = middle.toBool();
    r.question.key = KeySignature(key);
    r.right = right.toBool();
    r.timedOut = timedOut.toBool();
    r.responseMs = responseMs;
    a.clef = Clef(clef);
    a.source = AnswerSource(source);
    const QJsonValue sight = o.value(QStringLiteral("sight"));
    if (!sight.isUndefined()) {
        const QJsonObject so = sight.toObject();
        SightAnswer s;
        const QJsonValue followed = so.value(QStringLiteral("followed")), onTime = so.value(QStringLiteral("onTime")),
                         offset = so.value(QStringLiteral("offsetMs"));
        int offsetMs = 0;
        // toObject() on something that is not an object gives an empty one, so the lookups above
        // do no harm and the isObject() test here refuses it. The offset may be negative, down to
        // a minute either way.
        if (!sight.isObject() || !IntIn(so.value(QStringLiteral("tempo")), 1, 1000, s.tempo) ||
            !IntIn(so.value(QStringLiteral("readAhead")), 0, 100, s.readAhead) || !followed.isBool() ||
            !onTime.isBool() || (!offset.isUndefined() && !IntIn(offset, -60000, 60000, offsetMs)))
            return false;
        s.followed = followed.toBool();
        s.onTime = onTime.toBool();
        // Set only when the key was there, so that a missing offset does not turn into the 0 that
        // offsetMs starts with.
        if (!offset.isUndefined())
            s.offsetMs = offsetMs;
        const QJsonValue piece = so.value(QStringLiteral("piece")), bar = so.value(QStringLiteral("bar"));
        // Both strings may be missing, and toString() then gives an empty one; any other type
        // refuses the answer.
        if ((!piece.isUndefined() && !piece.isString()) || (!bar.isUndefined() && !bar.isString()))
            return false;
        s.piece = piece.toString();
        s.bar = bar.toString();
        a.sight = s;
    }
    const QJsonValue mistake = o.value(QStringLiteral("mistake"));
    if (mistake.isUndefined())
        return true;
    const QJsonObject m = mistake.toObject();
    Finding f;
    int kind = 0;
    // Bounding `kind` by kMistakeKinds keeps the cast below within the known mistakes. A broken
    // mistake refuses the whole answer, not just this part.
    if (!mistake.isObject() || !IntIn(m.value(QStringLiteral("kind")), 0, kMistakeKinds - 1, kind) ||
        !NoteOf(m.value(QStringLiteral("asked")), f.asked) ||
        !IntIn(m.value(QStringLiteral("midi")), 0, 127, f.answeredMidi))
        return false;
    f.kind = Mistake(kind);
    r.mistake = f;
    return true;
}

} // namespace

int WaitingAnswers::answers() const
{
    // An op without an answer is the end of a session and is not counted: three answers and one
    // end give 3.
    return int(std::count_if(ops.begin(), ops.end(), [](const StoreOp &op) { return op.answer.has_value(); }));
}

// Writes format 1, everything in one document. An op's `session` is its index in the sessions
// array, so the order of waiting.sessions must be kept.
QByteArray EncodeWaiting(const WaitingAnswers &waiting)
{
    QJsonArray sessions, ops;
    for (const StoreSession &s : waiting.sessions)
        sessions.append(SessionObject(s));
    for (const StoreOp &op : waiting.ops) {
        QJsonObject o{{QStringLiteral("session"), op.session},
                      {QStringLiteral("at"), double(op.at.toMSecsSinceEpoch())}};
        if (op.answer)
            o.insert(QStringLiteral("answer"), AnswerObject(*op.answer));
        ops.append(o);
    }
    // QJsonObject keeps its keys sorted, so `format` comes out first and the compact text starts
    // with {"format":1, which is the prefix WaitingReader::open() looks for. A new key sorting
    // before `format` would break that.
    const QJsonObject root{
        {QStringLiteral("format"), kFormat}, {QStringLiteral("sessions"), sessions}, {QStringLiteral("waiting"), ops}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// All or nothing: `out` is emptied first and filled only once every session and op has passed, so
// a caller never sees part of a file.
bool DecodeWaiting(const QByteArray &bytes, WaitingAnswers &out)
{
    out = {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    int format = 0;
    const QJsonValue sessions = root.value(QStringLiteral("sessions")), ops = root.value(QStringLiteral("waiting"));
    if (!IntIn(root.value(QStringLiteral("format")), kFormat, kFormat, format) || !sessions.isArray() || !ops.isArray())
        return false;
    WaitingAnswers w;
    // Sessions come first because their number bounds the index in each op. With none read the
    // upper bound is -1, and any op is refused.
    for (const QJsonValue &v : sessions.toArray()) {
        StoreSession s;
        if (!SessionOf(v, s))
            return false;
        w.sessions.push_back(s);
    }
    for (const QJsonValue &v : ops.toArray()) {
        const QJsonObject o = v.toObject();
        StoreOp op;
        if (!v.isObject() || !IntIn(o.value(QStringLiteral("session")), 0, int(w.sessions.size()) - 1, op.session) ||
            !TimeOf(o.value(QStringLiteral("at")), op.at))
            return false;
        const QJsonValue answer = o.value(QStringLiteral("answer"));
        if (!answer.isUndefined()) {
            AnswerRecord a;
            if (!AnswerOf(answer, a))
                return false;
            op.answer = a;
        }
        w.ops.push_back(op);
    }
    out = std::move(w);
    return true;
}

namespace
{

// The layout with one record a line, which can be added to at its end without rewriting what is
// there.
constexpr int kLineFormat = 2;

QByteArray Line(const QJsonObject &o)
{
    // Compact JSON has no line breaks of its own and escapes those inside strings, so '\n' only
    // ever marks the end of a record. The reader depends on this to tell a whole line from one cut
    // off.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject OpObject(const StoreOp &op)
{
    QJsonObject o{{QStringLiteral("session"), op.session}, {QStringLiteral("at"), double(op.at.toMSecsSinceEpoch())}};
    if (op.answer)
        o.insert(QStringLiteral("answer"), AnswerObject(*op.answer));
    return o;
}

// An op's object, its session checked against the `sessions` read so far.
bool OpOf(const QJsonValue &v, int sessions, StoreOp &op)
{
    const QJsonObject o = v.toObject();
    // `sessions` is a count, so the highest index allowed is one less; an op can only refer to a
    // session that came earlier in the file.
    if (!v.isObject() || !IntIn(o.value(QStringLiteral("session")), 0, sessions - 1, op.session) ||
        !TimeOf(o.value(QStringLiteral("at")), op.at))
        return false;
    const QJsonValue answer = o.value(QStringLiteral("answer"));
    // An op without an answer is a session's end. `op.answer` is not cleared here, so the caller
    // must pass a fresh op.
    if (answer.isUndefined())
        return true;
    AnswerRecord a;
    if (!AnswerOf(answer, a))
        return false;
    op.answer = a;
    return true;
}

} // namespace

QByteArray WaitingHeaderLine(const QString &token)
{
    return Line({{QStringLiteral("format"), kLineFormat}, {QStringLiteral("token"), token}});
}

// The report is taken off a copy, leaving the caller's session as it was; in this form it travels
// on the line of the session's end, see WaitingOpLine().
QByteArray WaitingSessionLine(const StoreSession &session)
{
    StoreSession bare = session;
    bare.report.reset();
    return Line({{QStringLiteral("session"), SessionObject(bare)}});
}

QByteArray WaitingOpLine(const StoreOp &op, const std::optional<Report> &report)
{
    QJsonObject o{{QStringLiteral("op"), OpObject(op)}};
    // Only an end may carry a report. One passed along with an answer is left out, since next()
    // refuses such a line.
    if (report && !op.answer) {
        // A throwaway session, used so that the report is laid out by SessionObject() and stays
        // readable by ReportOf(); only its `report` value is kept.
        StoreSession carrier;
        carrier.report = report;
        o.insert(QStringLiteral("report"), SessionObject(carrier).value(QStringLiteral("report")));
    }
    return Line(o);
}

// Writes a whole set at once in format 2. Unlike WaitingSessionLine(), the session lines keep
// their reports here; next() accepts a report in either place. All sessions go before the ops, as
// the reader needs.
QByteArray WaitingLines(const WaitingAnswers &waiting, const QString &token)
{
    QByteArray out = WaitingHeaderLine(token);
    for (const StoreSession &s : waiting.sessions)
        out += Line({{QStringLiteral("session"), SessionObject(s)}});
    for (const StoreOp &op : waiting.ops)
        out += Line({{QStringLiteral("op"), OpObject(op)}});
    return out;
}

WaitingReader::Opened WaitingReader::open(const QString &file)
{
    // Everything from an earlier file is dropped first, so one reader can open several files in
    // turn.
    file_.close();
    file_.setFileName(file);
    token_.clear();
    sessions_.clear();
    wholeEnd_ = 0;
    if (!QFileInfo::exists(file))
        return Opened::Absent;
    // Something is there but cannot be read, such as a folder of that name; this is kept apart
    // from Absent and from Bad, which speaks of the contents.
    if (!QFileInfo(file).isFile() || !file_.open(QIODevice::ReadOnly))
        return Opened::Unusable;
    const QByteArray first = file_.readLine(kLongestLine);
    // Tested before the size limit, so a format 1 file is reported as Old however large it is.
    // Only the prefix is looked at here; its contents are for DecodeWaiting() to judge.
    if (first.startsWith(R"({"format":1,)"))
        return Opened::Old;
    if (file_.size() > kMaxWaitingBytes)
        return Opened::Bad;
    // A first line that is not JSON gives an empty object, and the checks below then find no
    // format and refuse it.
    const QJsonObject header = QJsonDocument::fromJson(first).object();
    int format = 0;
    // The line break is required as well: without it the header was cut off or is longer than
    // kLongestLine.
    if (!first.endsWith('\n') || !IntIn(header.value(QStringLiteral("format")), kLineFormat, kLineFormat, format) ||
        !header.value(QStringLiteral("token")).isString())
        return Opened::Bad;
    token_ = header.value(QStringLiteral("token")).toString();
    // Counts the bytes up to the end of the last whole record accepted. The file is not opened in
    // text mode, so this is a true offset: a header of 40 bytes and a session line of 150 make it
    // 190.
    wholeEnd_ = first.size();
    return Opened::Ready;
}

// Session lines are taken in on the way and never returned, so one call may read several lines
// before it gives an op. `op` is meaningful only with Step::Op.
WaitingReader::Step WaitingReader::next(StoreOp &op)
{
    for (;;) {
        const QByteArray line = file_.readLine(kLongestLine);
        // A last line without its break is a write that was cut short: it counts as the end, not
        // as damage, and wholeEnd_ stays in front of it. An empty line is also what a failed read
        // gives, so the file's error decides between End and Bad.
        if (line.isEmpty() || (!line.endsWith('\n') && file_.atEnd()))
            return file_.error() == QFileDevice::NoError ? Step::End : Step::Bad; // the end, or a line cut off
        if (!line.endsWith('\n'))
            return Step::Bad; // longer than any record
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        // A record has one key, or two when an end carries its report. A line holding valid JSON
        // that is no object becomes an empty object here and is refused by OpOf() below.
        if (error.error != QJsonParseError::NoError || o.size() > 2)
            return Step::Bad;
        if (o.size() == 1 && o.contains(QStringLiteral("session"))) {
            StoreSession s;
            if (!SessionOf(o.value(QStringLiteral("session")), s))
                return Step::Bad;
            sessions_.push_back(std::move(s));
            wholeEnd_ += line.size();
            continue;
        }
        // Clears what the previous call left; otherwise an end would keep the answer of the op
        // before it and be taken for an answer.
        op = StoreOp{};
        if (!OpOf(o.value(QStringLiteral("op")), int(sessions_.size()), op))
            return Step::Bad;
        const QJsonValue report = o.value(QStringLiteral("report"));
        if (!report.isUndefined()) {
            Report r;
            // A report beside an answer refuses the line, matching what WaitingOpLine() writes.
            if (op.answer || !report.isObject() || !ReportOf(report.toObject(), r))
                return Step::Bad;
            // The index is in range, as OpOf() has checked it against these sessions. The report
            // replaces any that came with the session's own line.
            sessions_[std::size_t(op.session)].report = r;
        } else if (o.size() != 1) {
            // A second key that is not `report` is refused rather than ignored.
            return Step::Bad;
        }
        // Moved on only after the whole record has passed, so a line refused above is never
        // counted in.
        wholeEnd_ += line.size();
        return Step::Op;
    }
}

QString WaitingFileBeside(const QString &historyFile)
{
    // Added to the full name, so history.sqlite gets history.sqlite.waiting in the same folder,
    // and each history file has a side file of its own.
    return historyFile + QStringLiteral(".waiting");
}

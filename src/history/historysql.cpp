// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/historysql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace
{

struct GradeRow {
    Grade grade;
    int code;
};
// GradeCode and GradeOfCode both search this table; a code already stored must keep its grade, or
// older sessions read back wrongly.
const GradeRow kGradeCodes[] = {
    {Grade::NotGraded, 0}, {Grade::Excellent, 1}, {Grade::Good, 2},
    {Grade::Fair, 3},      {Grade::Pass, 4},      {Grade::Fail, 5},
};

} // namespace

int GradeCode(Grade grade)
{
    for (const GradeRow &g : kGradeCodes)
        if (g.grade == grade)
            return g.code;
    return 0;
}

Grade GradeOfCode(int code)
{
    for (const GradeRow &g : kGradeCodes)
        if (g.code == code)
            return g.grade;
    return Grade::NotGraded;
}

bool RunHistoryQuery(QSqlQuery &q, QSqlError &error)
{
    if (q.exec())
        return true;
    // Set only on failure, so an error from an earlier statement stays in place after a success.
    error = q.lastError();
    return false;
}

bool ExecHistorySql(QSqlDatabase db, const QString &sql, QSqlError &error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    error = q.lastError();
    return false;
}

// Values fill the placeholders by position, so a second call before the run continues the first:
// writeAnswer binds 17, then 7, for its 24 columns.
void BindAll(QSqlQuery &q, std::initializer_list<QVariant> values)
{
    for (const QVariant &v : values)
        q.addBindValue(v);
}

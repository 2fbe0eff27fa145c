// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers the history's SQL shares: running a statement and keeping its
// error, binding values in order, day numbers and the grade codes stored in
// the file.

#include "practice/report.h"

#include <QDate>
#include <QVariant>

#include <initializer_list>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

bool RunHistoryQuery(QSqlQuery &q, QSqlError &error);
bool ExecHistorySql(QSqlDatabase db, const QString &sql, QSqlError &error);
void BindAll(QSqlQuery &q, std::initializer_list<QVariant> values);
inline int JulianDay(const QDate &day)
{
    return int(day.toJulianDay());
}
// A grade as the file keeps it, and back.
int GradeCode(Grade grade);
Grade GradeOfCode(int code);

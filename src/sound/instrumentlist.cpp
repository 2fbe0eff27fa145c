#include "sound/instrumentlist.h"

QStringList DesignInstrumentItems()
{
    return {QStringLiteral("钢琴")};
}

QStringList PrepareInstrumentList(const QStringList &items)
{
    return items;
}

int ProgramOfItem(const QString &)
{
    return 0;
}

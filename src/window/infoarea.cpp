/*
 * Stores the form, also its QObject parent, and the download address.
 */
#include "window/infoarea.h"

#include <QWidget>

InfoArea::InfoArea(QWidget *form, const QUrl &downloadPage) : QObject(form), form_(form), downloadPage_(downloadPage)
{
}

void InfoArea::applyStartupLooks()
{
}

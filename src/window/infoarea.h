#pragma once
// The information area in the window's top-left corner: logo, version,
// tagline, contact line, download link and credits. Its widgets are children
// of the window itself; this object places them and reports link clicks.

#include <QObject>
#include <QUrl>

class QWidget;

class InfoArea : public QObject {
    Q_OBJECT
public:
    InfoArea(QWidget *form, const QUrl &downloadPage);

    // Colours and texts the window sets when it starts.
    void applyStartupLooks();

signals:
    void linkClicked();

private:
    QWidget *form_;
    QUrl downloadPage_;
};

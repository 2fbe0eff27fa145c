#pragma once
// The one-time look at the download page for a newer version.

#include <QByteArray>

// The text whose presence on the download page announces a newer version.
inline const QByteArray NewVersionMarker = QByteArrayLiteral("QuorVane V2.0");

// The picture of a new seal: a red round stamp with a ring, a five-pointed
// star in the middle and the seal's name along the upper arc, as a PNG.
#ifndef OES_STAMP_H
#define OES_STAMP_H

#include <QByteArray>
#include <QString>

// A square picture of sizePx pixels with a transparent background; empty
// when it cannot be made.  Needs a QGuiApplication for the fonts.
QByteArray drawStampPng(const QString &name, int sizePx);

#endif

/*
 * Cuts a title out of a path by text operations alone.
 */
#include "ApplicationTitle.h"

#include <QCoreApplication>

QString ApplicationTitle(const QString& AExeName) {
  // Without a slash lastIndexOf answers -1, so mid(0) keeps everything.
  QString Name = AExeName.mid(AExeName.lastIndexOf(u'/') + 1);
  const qsizetype Dot = Name.indexOf(u'.');
  if (Dot >= 0) Name.truncate(Dot);
  if (Name.size() > 1) Name = Name.left(1) + Name.mid(1).toLower();
  return Name;
}

QString CurrentApplicationTitle() { return ApplicationTitle(QCoreApplication::applicationFilePath()); }

#include "Announcement.h"

#include <QAccessible>
#include <QObject>

void AnnounceReceived(QObject& ASource, const QString& AText, const QString& AHidden) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  if (!QAccessible::isActive()) return;
  QString Text = AText.trimmed();
  // A switch that echoes the login line would otherwise have it spoken.
  if (!AHidden.isEmpty()) Text.replace(AHidden, QStringLiteral("***"));
  if (Text.isEmpty()) return;
  QAccessibleAnnouncementEvent Event(&ASource, Text);
  QAccessible::updateAccessibility(&Event);
#else
  (void)ASource;
  (void)AText;
  (void)AHidden;
#endif
}

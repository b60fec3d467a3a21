#include "PlatformProblem.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

namespace {

/// Debian's packages of Qt's platform plugins for the two window systems.
constexpr char cWaylandPackage[] = "qt6-wayland";
constexpr char cX11Package[] = "qt6-qpa-plugins";

/// An environment value as the line shows it: control characters escaped
/// (\xNN), so that the value cannot steer the terminal.
QString Shown(const QString& AValue) {
  QString Text;
  for (const QChar C : AValue) {
    if (C.unicode() < 0x20 || C.unicode() == 0x7f)
      Text += QStringLiteral("\\x%1").arg(C.unicode(), 2, 16, QLatin1Char('0'));
    else
      Text += C;
  }
  return Text;
}

bool IsWayland(const QString& AName) { return AName.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive); }

bool XcbInstalled(const TPlatformFacts& AFacts) { return AFacts.Installed.contains(QStringLiteral("xcb"), Qt::CaseInsensitive); }

bool WaylandInstalled(const TPlatformFacts& AFacts) {
  for (const QString& Key : AFacts.Installed)
    if (IsWayland(Key)) return true;
  return false;
}

/// Why Wayland did not serve, after AAsked: what made Qt try it.
QString WaylandProblem(const TPlatformFacts& AFacts, const QString& AAsked) {
  if (!WaylandInstalled(AFacts))
    return AAsked + QStringLiteral(", but Qt's Wayland platform plugin is missing: install ") + QLatin1String(cWaylandPackage);
  if (AFacts.WaylandDisplay.isEmpty()) return AAsked + QStringLiteral(", but WAYLAND_DISPLAY is not set");
  return QStringLiteral("the Wayland display %1 does not answer (WAYLAND_DISPLAY)").arg(Shown(AFacts.WaylandDisplay));
}

/// Why X11 did not serve, after AAsked: what made Qt try it.
QString X11Problem(const TPlatformFacts& AFacts, const QString& AAsked) {
  if (!XcbInstalled(AFacts))
    return AAsked + QStringLiteral(", but Qt's X11 platform plugin is missing: install ") + QLatin1String(cX11Package);
  if (AFacts.Display.isEmpty()) return AAsked + QStringLiteral(", but DISPLAY is not set");
  return QStringLiteral("the X display %1 does not answer (DISPLAY)").arg(Shown(AFacts.Display));
}

/// Each platform QT_QPA_PLATFORM names ("wayland;xcb"; a name's arguments follow a ':').
QString RequestedProblem(const TPlatformFacts& AFacts) {
  QStringList Problems;
  for (const QString& Entry : AFacts.Requested.split(u';', Qt::SkipEmptyParts)) {
    const QString Name = Entry.section(u':', 0, 0).trimmed();
    if (Name.isEmpty()) continue;
    const QString Asked = QStringLiteral("QT_QPA_PLATFORM names ") + Shown(Name);
    if (Name.compare(QLatin1String("xcb"), Qt::CaseInsensitive) == 0) {
      Problems << X11Problem(AFacts, Asked);
    } else if (IsWayland(Name)) {
      Problems << WaylandProblem(AFacts, Asked);
    } else if (!AFacts.Installed.contains(Name, Qt::CaseInsensitive)) {
      Problems << Asked + QStringLiteral(", but no such platform plugin is installed");
    } else {
      Problems << Asked + QStringLiteral(", which could not start");
    }
  }
  return Problems.join(QStringLiteral("; "));
}

}  // namespace

QString PlatformProblem(const TPlatformFacts& AFacts) {
  if (!AFacts.Requested.trimmed().isEmpty()) return RequestedProblem(AFacts);
  // Qt's own choice: Wayland where WAYLAND_DISPLAY is set, X11 where DISPLAY is.
  QStringList Problems;
  if (!AFacts.WaylandDisplay.isEmpty()) Problems << WaylandProblem(AFacts, QStringLiteral("WAYLAND_DISPLAY is set"));
  if (!AFacts.Display.isEmpty()) Problems << X11Problem(AFacts, QStringLiteral("DISPLAY is set"));
  if (Problems.isEmpty())
    return QStringLiteral("no display: neither WAYLAND_DISPLAY nor DISPLAY is set (start the panel in a desktop session)");
  return Problems.join(QStringLiteral("; "));
}

TPlatformFacts CurrentPlatformFacts() {
  TPlatformFacts Facts{qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("WAYLAND_DISPLAY"),
                       qEnvironmentVariable("DISPLAY"), {}};
  // Where Qt looks for them: the folder QT_QPA_PLATFORM_PLUGIN_PATH names, and
  // "platforms" in each library path (Qt's own, QT_PLUGIN_PATH, qt.conf).
  QStringList Folders;
  if (const QString Own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !Own.isEmpty()) Folders << Own;
  for (const QString& Path : QCoreApplication::libraryPaths()) Folders << Path + QStringLiteral("/platforms");
  for (const QString& Folder : Folders) {
    const QDir Dir(Folder);
    for (const QString& File : Dir.entryList(QDir::Files)) {
      const QJsonObject MetaData =
          QPluginLoader(Dir.filePath(File)).metaData().value(QLatin1String("MetaData")).toObject();
      for (const QJsonValue Key : MetaData.value(QLatin1String("Keys")).toArray())
        if (!Facts.Installed.contains(Key.toString())) Facts.Installed << Key.toString();
    }
  }
  return Facts;
}

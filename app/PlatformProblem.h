#pragma once
// Why no window system could be used, in one line a user can act on: Qt's own
// message on a missing platform plugin ends in "Reinstalling the application
// may fix this problem", which names neither the display nor the package.

#include <QString>
#include <QStringList>

/// What the start had to go on.
struct TPlatformFacts {
  QString Requested;       // QT_QPA_PLATFORM; empty when unset (Qt chooses)
  QString WaylandDisplay;  // WAYLAND_DISPLAY
  QString Display;         // DISPLAY
  QStringList Installed;   // the keys of the platform plugins Qt can find ("xcb", "wayland", ...)
};

/// This process's facts: its environment and the platform plugins in Qt's
/// plugin folders (read from their metadata, none loaded).
TPlatformFacts CurrentPlatformFacts();

/// What is missing, once no platform plugin could start: the display that
/// is not set or does not answer, or the package of the plugin that is not
/// installed ("install qt6-wayland" when WAYLAND_DISPLAY is set).
QString PlatformProblem(const TPlatformFacts& AFacts);

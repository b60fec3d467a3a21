#pragma once
// The application's title, used as the caption of failure boxes. It is never
// set by hand; it comes from the executable's file name.

#include <QString>

/// The file name without its directory, cut at its first full stop, with
/// every character after the first in lower case ("/opt/Plug.Board.bin" -> "Plug").
QString ApplicationTitle(const QString& AExeName);

/// ApplicationTitle of the running executable.
QString CurrentApplicationTitle();

#pragma once
// The application's id on the desktop: the name of its menu entry, its icon
// in the theme and its AppStream metadata (data/).

inline constexpr char AppId[] = "io.github.plugboard.plugboard";

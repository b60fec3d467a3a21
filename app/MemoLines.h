#pragma once
// Appending a text as one more line of a multi-line text box, the way a
// line list's Add behaves: every call starts on a line of its own.

#include <QString>

class QPlainTextEdit;

/// When the box is empty or its last line is empty (the usual case), inserts
/// AText followed by a line break at the end; when the last line holds text
/// (the user typed there), inserts a line break followed by AText, with no
/// break after it. The caret goes to the end of the inserted text, which is
/// scrolled into view. Each CR LF inside AText breaks a line, so a text ending
/// in CR LF leaves an empty line behind it; a lone CR or LF breaks one too.
/// Costs as much as AText, whatever the box already holds.
void MemoLinesAdd(QPlainTextEdit& AMemo, const QString& AText);

#include "MemoLines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

void MemoLinesAdd(QPlainTextEdit& AMemo, const QString& AText) {
  QTextDocument& Document = *AMemo.document();
  // A block's length counts its separator, so 1 means an empty line.
  const bool LastLineEmpty = Document.lastBlock().length() <= 1;

  QTextCursor Cursor(&Document);
  Cursor.movePosition(QTextCursor::End);
  // Received text is not the user's edit: keep it out of the undo history,
  // which would otherwise hold a second copy of everything ever received.
  Document.setUndoRedoEnabled(false);
  if (LastLineEmpty) {
    Cursor.insertText(AText);
    Cursor.insertBlock();
  } else {
    Cursor.insertBlock();
    Cursor.insertText(AText);
  }
  Document.setUndoRedoEnabled(true);

  AMemo.setTextCursor(Cursor);
  AMemo.ensureCursorVisible();
}

#include "PasswordEvents.h"

#include <QAccessible>
#include <QLineEdit>
#include <QStyle>

namespace {

QAccessible::UpdateHandler gPrevious = nullptr;
bool gInstalled = false;

/// Hands AEvent on as if our handler were not there: to the handler before
/// ours, or (none) to the platform's accessibility bridge, which
/// updateAccessibility() reaches only while no handler is installed.
void PassOn(QAccessibleEvent* AEvent) {
  if (gPrevious) {
    gPrevious(AEvent);
    return;
  }
  const QAccessible::UpdateHandler Current = QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(AEvent);
  QAccessible::installUpdateHandler(Current);
}

/// The field the event is about, when it hides its text.
const QLineEdit* HiddenField(QAccessibleEvent* AEvent) {
  QObject* Object = AEvent->object();
  if (!Object) {
    QAccessibleInterface* Interface = AEvent->accessibleInterface();
    Object = Interface ? Interface->object() : nullptr;
  }
  const auto* Field = qobject_cast<const QLineEdit*>(Object);
  return Field && Field->echoMode() != QLineEdit::Normal ? Field : nullptr;
}

bool IsTextEvent(QAccessible::Event AType) {
  return AType == QAccessible::TextInserted || AType == QAccessible::TextRemoved ||
         AType == QAccessible::TextUpdated;
}

/// What the field shows in place of ACount characters.
QString MaskText(const QLineEdit& AField, qsizetype ACount) {
  const QChar Mask(AField.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &AField));
  return QString(ACount, Mask);
}

void OnAccessibilityUpdate(QAccessibleEvent* AEvent) { MaskPasswordEvent(AEvent, PassOn); }

}  // namespace

void MaskPasswordEvent(QAccessibleEvent* AEvent, const std::function<void(QAccessibleEvent*)>& APassOn) {
  const QLineEdit* Field = IsTextEvent(AEvent->type()) ? HiddenField(AEvent) : nullptr;
  if (!Field) {
    APassOn(AEvent);
    return;
  }
  // A field that shows nothing tells nothing, not even how much was typed.
  if (Field->echoMode() == QLineEdit::NoEcho) return;
  QObject* Object = const_cast<QLineEdit*>(Field);
  const auto PassOnMasked = [&](QAccessibleEvent& AMasked) {
    AMasked.setChild(AEvent->child());
    APassOn(&AMasked);
  };
  if (const auto* Inserted = dynamic_cast<QAccessibleTextInsertEvent*>(AEvent)) {
    QAccessibleTextInsertEvent Masked(Object, Inserted->changePosition(), MaskText(*Field, Inserted->textInserted().size()));
    PassOnMasked(Masked);
  } else if (const auto* Removed = dynamic_cast<QAccessibleTextRemoveEvent*>(AEvent)) {
    QAccessibleTextRemoveEvent Masked(Object, Removed->changePosition(), MaskText(*Field, Removed->textRemoved().size()));
    PassOnMasked(Masked);
  } else if (const auto* Updated = dynamic_cast<QAccessibleTextUpdateEvent*>(AEvent)) {
    QAccessibleTextUpdateEvent Masked(Object, Updated->changePosition(), MaskText(*Field, Updated->textRemoved().size()),
                                      MaskText(*Field, Updated->textInserted().size()));
    PassOnMasked(Masked);
  }
  // Qt makes text events only as these three classes.
}

void InstallPasswordEventMask() {
  if (gInstalled) return;
  gInstalled = true;
  gPrevious = QAccessible::installUpdateHandler(OnAccessibilityUpdate);
}

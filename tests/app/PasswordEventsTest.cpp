// What assistive technology is told about a password field's text: the events
// Qt makes when its text changes, passed through the panel's mask to where
// the accessibility bridge would get them. Qt makes them only for an active
// bridge, which the offscreen platform has not, so they are made here as Qt
// makes them; the end-to-end tests type into the real window on a real
// accessibility bus.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QStyle>
#include <functional>
#include <memory>
#include <vector>

#include "FormMain.h"
#include "PasswordEvents.h"

namespace {

const QString cSecret = QStringLiteral("s3cr#Tq");

/// What an event that reached the bridge said.
struct TSeen {
  QObject* Object;
  QAccessible::Event Type;
  int Position;
  QString Removed;
  QString Inserted;
  bool operator==(const TSeen&) const = default;
};

TSeen Seen(QAccessibleEvent* AEvent) {
  TSeen Result{AEvent->object(), AEvent->type(), -1, {}, {}};
  if (!Result.Object && AEvent->accessibleInterface()) Result.Object = AEvent->accessibleInterface()->object();
  if (const auto* Inserted = dynamic_cast<QAccessibleTextInsertEvent*>(AEvent)) {
    Result.Position = Inserted->changePosition();
    Result.Inserted = Inserted->textInserted();
  } else if (const auto* Removed = dynamic_cast<QAccessibleTextRemoveEvent*>(AEvent)) {
    Result.Position = Removed->changePosition();
    Result.Removed = Removed->textRemoved();
  } else if (const auto* Updated = dynamic_cast<QAccessibleTextUpdateEvent*>(AEvent)) {
    Result.Position = Updated->changePosition();
    Result.Removed = Updated->textRemoved();
    Result.Inserted = Updated->textInserted();
  }
  return Result;
}

/// The events Qt makes about a line edit's text, and one of another kind.
enum class TKind { Inserted, Removed, Updated, Focus, InsertedViaInterface };

std::unique_ptr<QAccessibleEvent> Make(TKind AKind, QLineEdit& AField) {
  switch (AKind) {
    case TKind::Inserted:
      return std::make_unique<QAccessibleTextInsertEvent>(&AField, 2, cSecret);
    case TKind::Removed:
      return std::make_unique<QAccessibleTextRemoveEvent>(&AField, 1, cSecret.left(3));
    case TKind::Updated:
      return std::make_unique<QAccessibleTextUpdateEvent>(&AField, 0, cSecret, QStringLiteral("hunter2x"));
    case TKind::Focus:
      return std::make_unique<QAccessibleEvent>(&AField, QAccessible::Focus);
    case TKind::InsertedViaInterface:
      return std::make_unique<QAccessibleTextInsertEvent>(QAccessible::queryAccessibleInterface(&AField), 0, cSecret);
  }
  return nullptr;
}

QString Mask(const QLineEdit& AField, qsizetype ACount) {
  return QString(ACount, QChar(AField.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &AField)));
}

struct TMaskRow {
  const char* Name;
  QLineEdit::EchoMode Echo;
  TKind Kind;
  /// What reaches the bridge, given the field; none when empty.
  std::function<std::vector<TSeen>(QLineEdit&)> Expected;
};

void PrintTo(const TMaskRow& ARow, std::ostream* AOut) { *AOut << ARow.Name; }

const TMaskRow cRows[] = {
    // A mend: these carried the password itself.
    {"TypedIntoAPasswordField", QLineEdit::Password, TKind::Inserted,
     [](QLineEdit& F) { return std::vector<TSeen>{{&F, QAccessible::TextInserted, 2, {}, Mask(F, 7)}}; }},
    {"ErasedFromAPasswordField", QLineEdit::Password, TKind::Removed,
     [](QLineEdit& F) { return std::vector<TSeen>{{&F, QAccessible::TextRemoved, 1, Mask(F, 3), {}}}; }},
    {"ReplacedInAPasswordField", QLineEdit::Password, TKind::Updated,
     [](QLineEdit& F) { return std::vector<TSeen>{{&F, QAccessible::TextUpdated, 0, Mask(F, 7), Mask(F, 8)}}; }},
    {"TypedWhereShownWhileEditing", QLineEdit::PasswordEchoOnEdit, TKind::Inserted,
     [](QLineEdit& F) { return std::vector<TSeen>{{&F, QAccessible::TextInserted, 2, {}, Mask(F, 7)}}; }},
    {"ToldThroughItsInterface", QLineEdit::Password, TKind::InsertedViaInterface,
     [](QLineEdit& F) { return std::vector<TSeen>{{&F, QAccessible::TextInserted, 0, {}, Mask(F, 7)}}; }},
    // A field that shows nothing tells nothing, not even how much was typed.
    {"TypedWhereNothingIsShown", QLineEdit::NoEcho, TKind::Inserted, [](QLineEdit&) { return std::vector<TSeen>{}; }},
    {"ErasedWhereNothingIsShown", QLineEdit::NoEcho, TKind::Removed, [](QLineEdit&) { return std::vector<TSeen>{}; }},
    // Everything else passes as it is.
    {"FocusOfAPasswordField", QLineEdit::Password, TKind::Focus,
     [](QLineEdit& F) { return std::vector<TSeen>{{&F, QAccessible::Focus, -1, {}, {}}}; }},
    {"TypedIntoAShownField", QLineEdit::Normal, TKind::Inserted,
     [](QLineEdit& F) { return std::vector<TSeen>{{&F, QAccessible::TextInserted, 2, {}, cSecret}}; }},
    {"ReplacedInAShownField", QLineEdit::Normal, TKind::Updated, [](QLineEdit& F) {
       return std::vector<TSeen>{{&F, QAccessible::TextUpdated, 0, cSecret, QStringLiteral("hunter2x")}};
     }},
};

class PasswordEventMask : public testing::TestWithParam<TMaskRow> {};

TEST_P(PasswordEventMask, PassesMasksOrDrops) {
  const TMaskRow& Row = GetParam();
  TFormMain Form;
  QLineEdit& Field = *Form.EditPassword;
  Field.setEchoMode(Row.Echo);
  const std::unique_ptr<QAccessibleEvent> Event = Make(Row.Kind, Field);
  std::vector<TSeen> Passed;
  MaskPasswordEvent(Event.get(), [&](QAccessibleEvent* AEvent) { Passed.push_back(Seen(AEvent)); });
  EXPECT_EQ(Passed, Row.Expected(Field));
  if (Row.Echo == QLineEdit::Normal) return;
  for (const TSeen& Each : Passed)
    for (const QChar C : cSecret) EXPECT_FALSE((Each.Removed + Each.Inserted).contains(C)) << QString(C).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Events, PasswordEventMask, testing::ValuesIn(cRows),
                         [](const testing::TestParamInfo<TMaskRow>& AInfo) { return std::string(AInfo.param.Name); });

std::vector<TSeen> gBehind;
void RecordBehind(QAccessibleEvent* AEvent) { gBehind.push_back(Seen(AEvent)); }

// Installed, the mask stands in front of the handler that was there before
// (or the bridge) and hands every event on to it, masked where it must be.
TEST(PasswordEventMask, InstalledItChainsToTheHandlerBefore) {
  const QAccessible::UpdateHandler Before = QAccessible::installUpdateHandler(RecordBehind);
  InstallPasswordEventMask();
  InstallPasswordEventMask();  // once only: a second call would chain to itself
  const QAccessible::UpdateHandler Mask = QAccessible::installUpdateHandler(Before);
  ASSERT_NE(Mask, &RecordBehind);

  TFormMain Form;
  QAccessibleTextInsertEvent Typed(Form.EditPassword, 0, cSecret);
  QAccessibleTextInsertEvent TypedUser(Form.EditUser, 0, QStringLiteral("admin"));
  Mask(&Typed);
  Mask(&TypedUser);
  ASSERT_EQ(gBehind.size(), 2u);
  EXPECT_EQ(gBehind[0].Inserted, ::Mask(*Form.EditPassword, cSecret.size()));
  EXPECT_EQ(gBehind[1].Inserted, QStringLiteral("admin"));
}

}  // namespace

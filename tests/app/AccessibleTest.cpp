// What assistive technology learns about each control, read back the way a
// screen reader gets it: through the accessibility interface, not the widget.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLineEdit>
#include <QStringList>
#include <ostream>

#include "FormMain.h"

namespace {

// What one control must report. Control is the object name used to find the widget; Role also
// decides whether a description is required.
struct TAccessibleRow {
  const char* Control;
  const char* Name;
  QAccessible::Role Role;
  bool Protected;  // text not to be read aloud or shown
};

// Rows stand in the order findChildren lists the window's direct children, because
// TheTableCoversEveryControl compares both lists position by position. A new control needs its row
// at the matching place.
const TAccessibleRow Accessible[] = {
    {"LabelPort1", "Port 1:", QAccessible::StaticText, false},
    {"LabelPort2", "Port 2:", QAccessible::StaticText, false},
    {"LabelPort3", "Port 3:", QAccessible::StaticText, false},
    {"LabelPort4", "Port 4", QAccessible::StaticText, false},
    {"LabelUser", "User:", QAccessible::StaticText, false},
    {"LabelPassword", "Password:", QAccessible::StaticText, false},
    {"LabelIPAdress", "IP-Adress:", QAccessible::StaticText, false},
    {"EditUser", "User name", QAccessible::EditableText, false},
    {"ButtonP1ON", "Outlet 1 on", QAccessible::Button, false},
    {"ButtonP1OFF", "Outlet 1 off", QAccessible::Button, false},
    {"ButtonP2ON", "Outlet 2 on", QAccessible::Button, false},
    {"ButtonP2OFF", "Outlet 2 off", QAccessible::Button, false},
    {"ButtonP3ON", "Outlet 3 on", QAccessible::Button, false},
    {"ButtonP3OFF", "Outlet 3 off", QAccessible::Button, false},
    {"ButtonP4ON", "Outlet 4 on", QAccessible::Button, false},
    {"ButtonP4OFF", "Outlet 4 off", QAccessible::Button, false},
    {"EditPassword", "Password", QAccessible::EditableText, true},
    {"EditIP", "Switch address", QAccessible::EditableText, false},
    {"ButtonLogin", "Login", QAccessible::Button, false},
    {"MemoOutput", "Switch output", QAccessible::EditableText, false},
};

// GoogleTest finds this by argument-dependent lookup and prints the control's name for a failing
// row instead of the struct's raw bytes.
void PrintTo(const TAccessibleRow& ARow, std::ostream* AOut) { *AOut << ARow.Control; }

class AccessibleControl : public testing::TestWithParam<TAccessibleRow> {};

TEST_P(AccessibleControl, AnnouncesItsNameRoleAndProtection) {
  const TAccessibleRow& Row = GetParam();
  TFormMain Form;
  // Only direct children are searched, so a widget of the same name nested inside another control
  // cannot stand in for the row's own.
  auto* Control = Form.findChild<QWidget*>(QString::fromLatin1(Row.Control), Qt::FindDirectChildrenOnly);
  ASSERT_NE(Control, nullptr);

  QAccessibleInterface* Interface = QAccessible::queryAccessibleInterface(Control);
  ASSERT_NE(Interface, nullptr);
  ASSERT_TRUE(Interface->isValid());
  EXPECT_EQ(Interface->text(QAccessible::Name), QString::fromLatin1(Row.Name));
  EXPECT_EQ(Interface->role(), Row.Role);
  // Compared in both directions: a password field that is not marked fails, and so does an
  // ordinary field that is.
  EXPECT_EQ(Interface->state().passwordEdit, Row.Protected);
  // Everything but the labels, which say what they show, tells more than its name.
  if (Row.Role != QAccessible::StaticText) {
    EXPECT_FALSE(Interface->text(QAccessible::Description).isEmpty());
  }
  // The window's own tree leads to the control: a reader walking it finds it.
  QAccessibleInterface* Window = QAccessible::queryAccessibleInterface(&Form);
  ASSERT_NE(Window, nullptr);
  // indexOfChild gives -1 for an interface that is not a child of the window, so any index from 0
  // up passes.
  EXPECT_GE(Window->indexOfChild(Interface), 0);
}

INSTANTIATE_TEST_SUITE_P(Window, AccessibleControl, testing::ValuesIn(Accessible),
                         [](const testing::TestParamInfo<TAccessibleRow>& AInfo) {
                           // The control name becomes the last part of the test name, as in
                           // Window/AccessibleControl.AnnouncesItsNameRoleAndProtection/EditIP. It
                           // must therefore be unique in the table and hold only letters, digits
                           // and underscores.
                           return std::string(AInfo.param.Control);
                         });

TEST(Accessible, TheTableCoversEveryControl) {
  TFormMain Form;
  QStringList Controls;
  for (const QWidget* Control : Form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    Controls << Control->objectName();
  QStringList Rows;
  for (const TAccessibleRow& Row : Accessible) Rows << QString::fromLatin1(Row.Control);
  // Equal lists mean that no control lacks a row, no row lacks a control and the order agrees. A
  // direct child without an object name adds an empty string, which matches no row.
  EXPECT_EQ(Controls, Rows);
}

TEST(Accessible, ThePasswordIsNeverReadOut) {
  TFormMain Form;
  Form.EditPassword->setText(QStringLiteral("s3cret"));
  QAccessibleInterface* Interface = QAccessible::queryAccessibleInterface(Form.EditPassword);
  ASSERT_NE(Interface, nullptr);
  // The text can leave through two routes, the value and the text interface, so each is checked on
  // its own.
  EXPECT_FALSE(Interface->text(QAccessible::Value).contains(QStringLiteral("s3cret")));
  ASSERT_NE(Interface->textInterface(), nullptr);
  // Offsets 0 to 6 span all six characters of the password set above.
  EXPECT_FALSE(Interface->textInterface()->text(0, 6).contains(QStringLiteral("s3cret")));
}

}  // namespace

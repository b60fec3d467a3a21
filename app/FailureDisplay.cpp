#include "FailureDisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "ApplicationTitle.h"
#include "SwitchProtocol.h"

namespace {

/// The innermost failure of a nested chain, or nullptr when E wraps none.
std::exception_ptr Inner(const std::exception& E) {
  try {
    std::rethrow_if_nested(E);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace

QString FailureMessage(const std::exception& E) {
  // Walk the nested chain down to its innermost failure.
  bool Wraps = false;
  QString Innermost;
  for (std::exception_ptr Next = Inner(E); Next;) {
    Wraps = true;
    try {
      std::rethrow_exception(Next);
    } catch (const std::exception& InnerE) {
      Innermost = QString::fromUtf8(InnerE.what());
      Next = Inner(InnerE);
    } catch (...) {
      Innermost.clear();
      Next = nullptr;
    }
  }
  return Wraps && !Innermost.isEmpty() ? Innermost : QString::fromUtf8(E.what());
}

QString FailureMessage(const std::exception_ptr& E) {
  try {
    std::rethrow_exception(E);
  } catch (const std::exception& Ex) {
    return FailureMessage(Ex);
  } catch (...) {
    return QString();
  }
}

QString WithFullStop(const QString& AMessage) {
  const std::u16string Text = AMessage.toStdU16String();
  if (PlugboardProtocol::TakesFullStop(std::u16string_view(Text))) return AMessage + u'.';
  return AMessage;
}

void ShowException(const std::exception_ptr& E) {
  try {
    if (QWidget* Grabber = QWidget::mouseGrabber()) Grabber->releaseMouse();
    const QString Text = WithFullStop(FailureMessage(E));
    // Parented to the active window: the box is modal to the application and
    // focus returns to the control that had it once the box is closed.
    QMessageBox Box(QMessageBox::Critical, CurrentApplicationTitle(), Text, QMessageBox::Ok,
                    QApplication::activeWindow());
    Box.setTextFormat(Qt::PlainText);  // messages may carry host names typed by the user
    Box.exec();
  } catch (...) {
    // Nothing sensible is left to do when even the box cannot be shown.
  }
}

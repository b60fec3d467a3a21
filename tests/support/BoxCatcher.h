#pragma once
// Answers the failure boxes that a test provokes: while it lives, every
// message box that comes up is recorded and closed with its OK button, from
// inside the box's own modal loop.

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "Patience.h"

struct TShownBox {
  QString Title;
  QString Text;
  QMessageBox::Icon Icon;
  QMessageBox::StandardButtons Buttons;
  bool Modal;
};

class TBoxCatcher {
 public:
  TBoxCatcher() {
    fTimer.setInterval(5);
    QObject::connect(&fTimer, &QTimer::timeout, [this] {
      for (QWidget* Widget : QApplication::topLevelWidgets()) {
        auto* Box = qobject_cast<QMessageBox*>(Widget);
        if (!Box || !Box->isVisible()) continue;
        if (fPending != Box) {
          fPending = Box;
          Shown.push_back({Box->windowTitle(), Box->text(), Box->icon(), Box->standardButtons(), Box->isModal()});
          fDeadline = QDeadlineTimer(TestSupport::cPatienceMs);
          if (OnShown) OnShown();
        }
        if (CloseWhen && !CloseWhen() && !fDeadline.hasExpired()) continue;
        fPending = nullptr;
        if (QAbstractButton* Ok = Box->button(QMessageBox::Ok))
          Ok->click();
        else
          Box->reject();
      }
    });
    fTimer.start();
  }

  std::vector<TShownBox> Shown;
  /// The texts and the captions of the boxes shown so far, in order.
  std::vector<QString> Texts() const {
    std::vector<QString> Result;
    for (const TShownBox& Box : Shown) Result.push_back(Box.Text);
    return Result;
  }
  std::vector<QString> Titles() const {
    std::vector<QString> Result;
    for (const TShownBox& Box : Shown) Result.push_back(Box.Title);
    return Result;
  }
  /// Runs once for each box as it comes up.
  std::function<void()> OnShown;
  /// When set, a box stays up until this answers true (the patience at most).
  std::function<bool()> CloseWhen;

 private:
  QTimer fTimer;
  QMessageBox* fPending = nullptr;
  QDeadlineTimer fDeadline;
};

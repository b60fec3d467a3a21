#pragma once
// Driving the window from a test: Login, the outlet buttons and their lines,
// serving the event loop while waiting for a condition; and guards for tests
// that run the whole application or hold back hand-overs, each of which puts
// back on its way out what it changed, even when a check failed.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "FormMain.h"
#include "IdSync.h"
#include "Patience.h"

/// Types the address, user name and password, and presses Login.
inline void Login(TFormMain& AForm, const char* AAddress, const QString& AUser, const QString& APassword) {
  AForm.EditIP->setText(QString::fromLatin1(AAddress));
  AForm.EditUser->setText(AUser);
  AForm.EditPassword->setText(APassword);
  AForm.ButtonLogin->click();
}

/// Serves the event loop (hand-overs included) until APredicate holds; false after the time-out.
inline bool PumpUntil(const std::function<bool()>& APredicate, int ATimeoutMs = TestSupport::cPatienceMs) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (APredicate()) return true;
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

/// The outlet buttons in layout order and the line each sends.
struct TOutlet {
  const char* Button;
  const char* Line;
};
inline const TOutlet Outlets[] = {
    {"ButtonP1ON", "port 1 1"}, {"ButtonP1OFF", "port 1 0"}, {"ButtonP2ON", "port 2 1"}, {"ButtonP2OFF", "port 2 0"},
    {"ButtonP3ON", "port 3 1"}, {"ButtonP3OFF", "port 3 0"}, {"ButtonP4ON", "port 4 1"}, {"ButtonP4OFF", "port 4 0"},
};

/// The button of Outlets[AIndex % 8].
inline QPushButton* OutletButton(TFormMain& AForm, std::size_t AIndex) {
  return AForm.findChild<QPushButton*>(QString::fromLatin1(Outlets[AIndex % 8].Button));
}

/// Replaces ASynchronizer's wake-up while it lives; the previous one comes back.
class TWakeUpOverride {
 public:
  TWakeUpOverride(TIdSynchronizer& ASynchronizer, std::function<void()> AWakeUp)
      : fSynchronizer(ASynchronizer), fPrevious(ASynchronizer.SetWakeUp(std::move(AWakeUp))) {}
  ~TWakeUpOverride() { fSynchronizer.SetWakeUp(std::move(fPrevious)); }
  TWakeUpOverride(const TWakeUpOverride&) = delete;
  TWakeUpOverride& operator=(const TWakeUpOverride&) = delete;

 private:
  TIdSynchronizer& fSynchronizer;
  std::function<void()> fPrevious;
};

/// The test binary's loop outlives closed windows; a test that lets the last
/// window end the loop (as the application does) gets that back afterwards.
class TQuitOnLastWindowGuard {
 public:
  TQuitOnLastWindowGuard() = default;
  ~TQuitOnLastWindowGuard() { QApplication::setQuitOnLastWindowClosed(false); }
  TQuitOnLastWindowGuard(const TQuitOnLastWindowGuard&) = delete;
  TQuitOnLastWindowGuard& operator=(const TQuitOnLastWindowGuard&) = delete;
};

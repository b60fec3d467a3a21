// The cost of one append to the output box as the box grows: 100 000
// deliveries through the window's data handler; the time of the last thousand
// against the first thousand (target: under 2x), and how long the window then
// takes to process a pending event (it must stay responsive).
//
//   memo_append_bench [deliveries] [rounds]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise; the window is shown,
// so layout and painting of the box take part as they would on a desktop.

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FormMain.h"

namespace {

using TClock = std::chrono::steady_clock;

/// What a switch typically sends in one chunk: an answer line, sometimes a prompt.
std::u16string Delivery(long AIndex) {
  std::u16string Text = u"port " + std::u16string(1, static_cast<char16_t>(u'1' + AIndex % 4)) + u" switched " +
                        (AIndex % 2 ? u"on" : u"off") + u"\r\n";
  if (AIndex % 7 == 0) Text += u"User> ";
  return Text;
}

struct TRound {
  double FirstMs;
  double LastMs;
  double EventLatencyMs;
};

TRound RunRound(long ADeliveries) {
  TFormMain Form;
  Form.show();
  QCoreApplication::processEvents();
  constexpr long Block = 1000;
  double FirstMs = 0;
  double LastMs = 0;
  auto BlockStart = TClock::now();
  for (long I = 0; I < ADeliveries; ++I) {
    if (I % Block == 0) BlockStart = TClock::now();
    Form.IdTelnet1DataAvailable(Form.IdTelnet1.get(), Delivery(I));
    // Hand-overs arrive between events, so the loop runs between deliveries
    // (not after every one: a real switch sends faster than a frame).
    if (I % 16 == 15) QCoreApplication::processEvents();
    if (I % Block == Block - 1) {
      QCoreApplication::processEvents();
      const double Ms = std::chrono::duration<double, std::milli>(TClock::now() - BlockStart).count();
      if (I < Block) FirstMs = Ms;
      if (I >= ADeliveries - Block) LastMs = Ms;
    }
  }
  // Responsiveness: a queued event posted now runs after how long?
  QElapsedTimer Waited;
  bool Ran = false;
  QTimer::singleShot(0, &Form, [&] { Ran = true; });
  Waited.start();
  while (!Ran) QCoreApplication::processEvents(QEventLoop::AllEvents);
  const double EventLatencyMs = static_cast<double>(Waited.nsecsElapsed()) / 1e6;
  std::printf("  lines in the box: %d\n", Form.MemoOutput->document()->blockCount());
  return {FirstMs, LastMs, EventLatencyMs};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  const long Deliveries = argc > 1 ? std::max(2000L, std::atol(argv[1])) : 100000;
  const int Rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  std::printf("memo append: %ld deliveries, %d rounds\n", Deliveries, Rounds);
  std::vector<double> Ratios;
  for (int Round = 0; Round < Rounds; ++Round) {
    const TRound R = RunRound(Deliveries);
    const double Ratio = R.LastMs / R.FirstMs;
    Ratios.push_back(Ratio);
    std::printf("  round %d: first 1000 %.2f ms, last 1000 %.2f ms, ratio %.2f, next event after %.3f ms\n", Round + 1,
                R.FirstMs, R.LastMs, Ratio, R.EventLatencyMs);
  }
  std::sort(Ratios.begin(), Ratios.end());
  const double Median = Ratios[Ratios.size() / 2];
  std::printf("median ratio last/first thousand: %.2f (target < 2.00): %s\n", Median, Median < 2.0 ? "met" : "NOT met");
  return 0;
}

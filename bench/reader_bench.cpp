// The reader's costs as the panel sees them, on loopback:
//  - latency from the switch's send to OnDataAvailable on the UI thread, with
//    the hand-over woken through the Qt event loop as in the application;
//  - how long Disconnect takes on an idle connection;
//  - the CPU that an idle connected client uses (its reader polls at most
//    50 ms per pass).
// Prints median and 99th percentile; not a test (wall times drift here).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "IdSync.h"
#include "IdTelnet.h"
#include "IdTelnetReadThread.h"
#include "QtHandOver.h"
#include "LoopbackPeer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The tests' loopback listener on 127.0.0.1 at a free port; the accepted socket plays the switch.
using TestSupport::TListener;

double Percentile(std::vector<double> AValues, double AFraction) {
  std::sort(AValues.begin(), AValues.end());
  const auto index = static_cast<std::size_t>(AFraction * static_cast<double>(AValues.size() - 1));
  return AValues[index];
}

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// Connects AClient to AListener with a handler that ignores the text; answers the switch's socket.
int ConnectQuietClient(TIdTelnet& AClient, const TListener& AListener) {
  AClient.SetOnDataAvailable([](TIdTelnet*, const std::u16string&) {});
  AClient.SetHost(u"127.0.0.1");
  AClient.SetPort(AListener.Port());
  AClient.Connect();
  return AListener.TryAccept(TestSupport::cPatienceMs).Release();
}

void MeasureLatency(QCoreApplication& AApp, int ARoundTrips) {
  TListener listener;
  TIdTelnet client;
  std::mutex lock;
  std::condition_variable arrived;
  Clock::time_point receivedAt;
  bool received = false;
  client.SetOnDataAvailable([&](TIdTelnet*, const std::u16string&) {
    std::lock_guard guard(lock);
    receivedAt = Clock::now();
    received = true;
    arrived.notify_one();
  });
  client.SetHost(u"127.0.0.1");
  client.SetPort(listener.Port());
  client.Connect();
  const int peer = listener.TryAccept(TestSupport::cPatienceMs).Release();

  std::vector<double> latenciesMs;
  std::thread sender([&] {
    for (int i = 0; i < ARoundTrips; ++i) {
      // Let the reader settle into its poll, as between real switch messages.
      std::this_thread::sleep_for(std::chrono::microseconds(200 + (i % 7) * 100));
      std::unique_lock guard(lock);
      received = false;
      const Clock::time_point sentAt = Clock::now();
      ::send(peer, "x", 1, MSG_NOSIGNAL);
      arrived.wait(guard, [&] { return received; });
      latenciesMs.push_back(std::chrono::duration<double, std::milli>(receivedAt - sentAt).count());
    }
    QMetaObject::invokeMethod(&AApp, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  AApp.exec();
  sender.join();
  client.Disconnect();
  ::close(peer);
  std::printf("send -> OnDataAvailable on the UI thread (%d round trips): median %.3f ms, p99 %.3f ms, max %.3f ms\n",
              ARoundTrips, Percentile(latenciesMs, 0.5), Percentile(latenciesMs, 0.99),
              *std::max_element(latenciesMs.begin(), latenciesMs.end()));
}

void MeasureDisconnect(int ARuns) {
  TListener listener;
  std::vector<double> durationsMs;
  for (int i = 0; i < ARuns; ++i) {
    TIdTelnet client;
    const int peer = ConnectQuietClient(client, listener);
    // Idle long enough for the reader to sit inside its 50 ms poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + (i % 5) * 7));
    const Clock::time_point start = Clock::now();
    client.Disconnect();
    durationsMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ::close(peer);
  }
  std::printf("Disconnect on an idle connection (%d runs): median %.3f ms, p99 %.3f ms, max %.3f ms\n", ARuns, Percentile(durationsMs, 0.5), Percentile(durationsMs, 0.99),
              *std::max_element(durationsMs.begin(), durationsMs.end()));
}

void MeasureIdleCpu(double ASeconds) {
  TListener listener;
  TIdTelnet client;
  const int peer = ConnectQuietClient(client, listener);
  const double cpuBefore = ProcessCpuSeconds();
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(ASeconds));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  client.Disconnect();
  ::close(peer);
  std::printf("idle connected client: %.4f%% of one core (%.1f ms CPU in %.1f s)\n", 100.0 * cpu / wall, cpu * 1000,
              wall);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const TQtWakeUp wakeUp(MainThreadSynchronizer());
  MeasureLatency(app, 3000);
  MeasureDisconnect(100);
  MeasureIdleCpu(5.0);
  return 0;
}

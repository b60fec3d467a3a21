#include "QtHandOver.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <thread>

#include "IdSync.h"

void PlugQtWakeUp(TIdSynchronizer& ASynchronizer, QCoreApplication& AApp) {
  ASynchronizer.SetMainThread(std::this_thread::get_id());
  // Both pointers are taken here, on the main thread; the requesting thread
  // only posts an event, which Qt allows from any thread.
  QCoreApplication* App = &AApp;
  TIdSynchronizer* Synchronizer = &ASynchronizer;
  ASynchronizer.SetWakeUp([App, Synchronizer] {
    QMetaObject::invokeMethod(App, [Synchronizer] { Synchronizer->RunPending(); }, Qt::QueuedConnection);
  });
}

void UnplugQtWakeUp(TIdSynchronizer& ASynchronizer) { ASynchronizer.SetWakeUp({}); }

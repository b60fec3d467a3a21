#pragma once
// Plugs the Qt event loop into the hand-over of work from the reader thread:
// each queued hand-over posts a call to the application object, so the loop
// (and any nested loop, such as a message box's) runs it soon after.

class QCoreApplication;
class TIdSynchronizer;

/// The calling thread becomes ASynchronizer's main thread; every request wakes AApp's loop.
void PlugQtWakeUp(TIdSynchronizer& ASynchronizer, QCoreApplication& AApp);
/// Detaches again; call before AApp goes away.
void UnplugQtWakeUp(TIdSynchronizer& ASynchronizer);

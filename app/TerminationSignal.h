#pragma once
// SIGTERM ends the application the way QCoreApplication::quit does, so the
// client is disconnected and the window torn down in order instead of the
// process dying with a connection and a reader thread in flight.

class QCoreApplication;

/// Installs the signal handler. Call first thing in main: a signal that
/// arrives before the event loop runs is kept and acted on once it runs.
void InstallTerminationHandler();

/// Makes AApp's event loop quit when SIGTERM has arrived (or arrives later).
void QuitOnTermination(QCoreApplication& AApp);

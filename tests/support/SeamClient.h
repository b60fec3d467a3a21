#pragma once
// A Telnet client with a seam in its start of the reader, for tests that need
// the switch to act while Connect is still under way.

#include <functional>
#include <memory>

#include "IdTelnet.h"
#include "IdTelnetReadThread.h"

/// The client with a seam: AfterReaderStart runs once the new reader is
/// running and before Connect stores it, as a slow thread start would.
class TSeamClient : public TIdTelnet {
 public:
  std::function<void()> AfterReaderStart;

 protected:
  std::unique_ptr<TIdTelnetReadThread> CreateReadThread() override {
    std::unique_ptr<TIdTelnetReadThread> reader = TIdTelnet::CreateReadThread();
    if (AfterReaderStart) AfterReaderStart();
    return reader;
  }
};

#pragma once
// What every session of a process shares: the one loop, and the name lookups
// that run on it.

#include "EventLoop.h"
#include "NameLookup.h"

namespace PlugboardEngine {

struct TEngine {
  TEventLoop fLoop;
  TNameLookup fLookup{fLoop};  // declared after the loop: it goes first
};

}  // namespace PlugboardEngine

/*
 * Changes the process-wide default thread attributes through a temporary attributes object, which
 * is destroyed whether or not the system accepts the size.
 */
#include "SessionThreads.h"

#include <pthread.h>

namespace PlugboardSession {

bool UseSessionThreadStacks() {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  const bool set = ::pthread_attr_setstacksize(&attributes, cSessionThreadStack) == 0 &&
                   ::pthread_setattr_default_np(&attributes) == 0;
  ::pthread_attr_destroy(&attributes);
  return set;
}

}  // namespace PlugboardSession

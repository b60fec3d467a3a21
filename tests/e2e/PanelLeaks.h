#pragma once
// LeakSanitizer's options for the built panel in a window: the test's own,
// and the platform libraries' leaks of lsan.supp (LSAN_SUPPRESSIONS, given
// by e2e_panel_test in CMakeLists.txt).

#include <cstdlib>
#include <string>

namespace E2e {

/// "LSAN_OPTIONS=...", for the panel's environment.
inline std::string PanelLeakOptions() {
  std::string Options = "suppressions=" LSAN_SUPPRESSIONS;
  if (const char* Own = std::getenv("LSAN_OPTIONS"); Own && *Own) Options = std::string(Own) + ":" + Options;
  return "LSAN_OPTIONS=" + Options;
}

}  // namespace E2e

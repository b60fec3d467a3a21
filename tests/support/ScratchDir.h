#pragma once
// A folder of the test's own under /tmp, readable by its owner only (as a
// runtime folder must be for Wayland and D-Bus), removed with everything in
// it when the object goes away.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace TestSupport {

class TScratchDir {
 public:
  TScratchDir() {
    char Template[] = "/tmp/plugboard-test-XXXXXX";
    if (::mkdtemp(Template) != nullptr && ::chmod(Template, 0700) == 0) fPath = Template;
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  ~TScratchDir() {
    std::error_code Ignored;
    if (!fPath.empty()) std::filesystem::remove_all(fPath, Ignored);
  }
  /// Empty when the folder could not be made.
  const std::string& Path() const { return fPath; }

 private:
  std::string fPath;
};

}  // namespace TestSupport

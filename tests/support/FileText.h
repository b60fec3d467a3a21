#pragma once
// A file's whole text, for tests that read what a program wrote (a log, a
// debug file, /proc), and a file a test writes for a program to read.

#include <gtest/gtest.h>

#include <string>

namespace TestSupport {

/// The whole of the file at APath; empty when there is none or it cannot be read.
std::string ReadFile(const std::string& APath);

/// A test with a file of its own at fPath (in the test's temporary folder),
/// written whole by Write and removed at the end.
class TScratchFileTest : public testing::Test {
 public:
  TScratchFileTest();

 protected:
  /// AContent as the file's whole content; answers fPath.
  std::string Write(const std::string& AContent);
  void TearDown() override;
  const std::string fPath;
};

}  // namespace TestSupport

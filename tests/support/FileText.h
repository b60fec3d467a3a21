#pragma once
// A file's whole text, for tests that read what a program wrote (a log, a
// debug file, /proc).

#include <string>

namespace TestSupport {

/// The whole of the file at APath; empty when there is none or it cannot be read.
std::string ReadFile(const std::string& APath);

}  // namespace TestSupport

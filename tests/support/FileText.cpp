/*
 * Reads and writes whole files in binary mode, so octets pass unchanged.
 */
#include "FileText.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace TestSupport {

std::string ReadFile(const std::string& APath) {
  std::ifstream file(APath, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TScratchFileTest::TScratchFileTest() : fPath(testing::TempDir() + "scratch-" + std::to_string(::getpid())) {}

std::string TScratchFileTest::Write(const std::string& AContent) {
  // The temporary stream ends with this statement, which flushes and closes the file before its
  // path is handed out.
  std::ofstream(fPath, std::ios::binary) << AContent;
  return fPath;
}

void TScratchFileTest::TearDown() { std::remove(fPath.c_str()); }

}  // namespace TestSupport

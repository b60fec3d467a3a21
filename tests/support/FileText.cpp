#include "FileText.h"

#include <fstream>
#include <sstream>

namespace TestSupport {

std::string ReadFile(const std::string& APath) {
  std::ifstream file(APath, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace TestSupport

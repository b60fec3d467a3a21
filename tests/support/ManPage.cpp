#include "ManPage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "ToolRun.h"

namespace TestSupport {

std::optional<std::string> BuiltManPage(const std::string& APath) {
  if (::access(APath.c_str(), F_OK) != 0) return std::nullopt;
  std::string page;
  const int code = RunProgram({"/bin/gzip", "-dc", APath}, &page);
  EXPECT_EQ(code, 0) << "cannot unpack " << APath;
  return page;
}

std::string TroffText(std::string_view AText) {
  std::string out;
  for (const char c : AText) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

std::string TroffBold(std::string_view AText) { return "\\fB" + TroffText(AText) + "\\fR"; }

}  // namespace TestSupport

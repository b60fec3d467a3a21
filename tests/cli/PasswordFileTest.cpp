// A password file's first line, as plugboard-ctl and plugboard-switchsim read it.

#include <gtest/gtest.h>

#include <string>

#include "FileText.h"
#include "PasswordFile.h"

namespace PlugboardCli {
namespace {

class PasswordFile : public TestSupport::TScratchFileTest {};

// Only the line end goes, be it "\n" or "\r\n"; a trailing blank belongs to the password. An empty
// file or an empty first line is no error and gives an empty password.
TEST_F(PasswordFile, FirstLineWithoutItsLineEnd) {
  struct TRow {
    std::string fContent;
    std::string fPassword;
  };
  const TRow rows[] = {{"s3cret\n", "s3cret"},       {"s3cret\r\nsecond\n", "s3cret"}, {"no line end", "no line end"},
                       {"\n", ""},                   {"", ""},                         {"with blank \n", "with blank "},
                       {"caf\xc3\xa9\n", "caf\xc3\xa9"}};
  for (const TRow& row : rows) {
    // Starts with a value no row expects, so the rows with an empty password prove that it was
    // overwritten.
    std::string password = "unset";
    std::string error;
    EXPECT_TRUE(ReadPasswordFile(Write(row.fContent), password, error)) << error;
    EXPECT_EQ(password, row.fPassword);
  }
}

TEST_F(PasswordFile, MissingOrUnreadableFileIsAnErrorThatNamesIt) {
  for (const std::string& path : {fPath + "-missing", testing::TempDir()}) {  // a folder cannot be read as a file
    std::string password;
    std::string error;
    EXPECT_FALSE(ReadPasswordFile(path, password, error));
    // Only the quoted path is checked; the rest of the message is left open.
    EXPECT_NE(error.find("'" + path + "'"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace PlugboardCli

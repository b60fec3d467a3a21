// Build step of plugboard-ctl(1): reads the man page's scdoc template on
// standard input and writes it with the synopsis, the option list and the
// default refusal pattern filled in from the program's own table. Not installed.

#include <iostream>
#include <iterator>
#include <string>

#include "CtlDocs.h"

int main() {
  const std::string page((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::cout << PlugboardCtl::ManPageSource(page);
  std::cout.flush();
  return std::cin.bad() || !std::cout ? 1 : 0;
}

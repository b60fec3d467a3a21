// Build step of plugboard-ctl(1): reads the man page's scdoc template on
// standard input and writes it with the synopsis, the option list and the
// default refusal pattern filled in from the program's own table. Not installed.

#include "CtlDocs.h"
#include "ToolDocs.h"

int main() { return PlugboardCli::ManSourceMain(PlugboardCtl::ManPageSource); }

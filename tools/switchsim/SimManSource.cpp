// Build step of plugboard-switchsim(1): reads the man page's scdoc template on
// standard input and writes it with the synopsis and the option list filled in
// from the program's own table. Not installed.

#include "SimDocs.h"
#include "ToolDocs.h"

int main() { return PlugboardCli::ManSourceMain(SwitchSim::ManPageSource); }

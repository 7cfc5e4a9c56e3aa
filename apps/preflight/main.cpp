/*
 * Passes the arguments and standard streams on; runCommandLine's result is the exit status.
 */
#include <iostream>

#include "CommandLine.h"

int main(int argc, char** argv) { return preflight::runCommandLine(argc, argv, std::cout, std::cerr); }

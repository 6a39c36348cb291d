/*
 * Hands the command line to startProgram and returns its result as the exit code.
 */
#include "entry/entry.h"

int main(int argc, char** argv) { return startProgram(argc, argv); }

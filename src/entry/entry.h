#pragma once
// The program's entry: above every other folder, it creates the process-wide objects that live in the
// folders above the shell, fills the command table with every screen and utility, and runs MAIN.

int startProgram(int argc, char** argv);

// Fills the command table (menu and toolbar commands). Tests call it too.
void registerCommands();

#include "entry/entry.h"

#include "shell/application.h"

void registerCommands() {}

int startProgram(int argc, char** argv) {
    registerCommands();
    return MAIN(argc, argv);
}

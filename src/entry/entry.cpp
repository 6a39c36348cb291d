#include "entry/entry.h"

#include "catalogues/authors.h"
#include "catalogues/tables.h"
#include "recipes/screen.h"
#include "shell/application.h"
#include "shell/commands.h"
#include "ui/autoget.h"

void registerCommands() {
    commands::add("RECETAS", RECETAS);
    commands::add("AUTORES", AUTORES);
}

int startProgram(int argc, char** argv) {
    registerCommands();
    // The holder of the completion lists comes before the application object and outlives it.
    TAGet holder;
    setOAGET(&holder);
    const int rc = MAIN(argc, argv);
    setOAGET(nullptr);
    return rc;
}

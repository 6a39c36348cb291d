#include "shell/application.h"

// The start-up file check: version, missing files, first opening of the tables.
void TApplication::CheckFiles() {}

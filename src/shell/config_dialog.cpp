#include "shell/application.h"

// The settings dialog.
void TApplication::Config(QWidget*) {}

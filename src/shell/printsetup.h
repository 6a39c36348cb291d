#pragma once
// The program's printer: chosen and set up from the menu, used by printing and previews.

class QPrinter;
class QWidget;

// The printer the program prints on (the system's default until the user chooses another).
QPrinter& programPrinter();

// The printer set-up dialog; with no printer installed it says so instead.
void PRINTERSETUP(QWidget* parent);

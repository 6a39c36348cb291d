// Test entry for the Qt folders: offscreen platform, one QApplication, message dialogs answered
// from a queue instead of being shown, and an empty folder of its own as the current folder, so that
// nothing the program looks for beside it (a tips file, data folders) comes from wherever the tests
// were started.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "shell/msg.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir here;
    if (!here.isValid() || !QDir::setCurrent(here.path())) return 2;
    msg::setTestMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

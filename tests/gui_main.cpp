// Test entry for the Qt folders: offscreen platform, one QApplication, message dialogs answered
// from a queue instead of being shown.
#include <QApplication>
#include <gtest/gtest.h>

#include "shell/msg.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    msg::setTestMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Runs the window suites inside one QApplication. Without a display the offscreen
// platform is used, also when the suites are only being listed.
#include "zip/codecs/compression_registry.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    zip::InitializeCompressionHandlers();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

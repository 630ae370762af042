// The main of every test that needs widgets: the programs' own application object, so
// that an exception leaving an event handler reaches the error box as in the programs.

#include <gtest/gtest.h>

#include "errorbox.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs the program without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

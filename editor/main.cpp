#include "Unit2.h"
#include "errorbox.h"
#include "registry.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    // Where this build keeps the engine location store (the build tree, or the machine's).
    setMachineStorePath(QStringLiteral(FONVIK_PROGRAM_STORE));
    TForm1 Form1;
    Form1.show();
    return app.exec();
}

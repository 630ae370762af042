#include "Unit1.h"
#include "about.h"
#include "errorbox.h"
#include "registry.h"

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    // Where this build keeps the engine location store (the build tree, or the machine's).
    setMachineStorePath(QStringLiteral(FONVIK_PROGRAM_STORE));
    InitializeFramework();
    Form1 = new TForm1;
    AboutBox = new TAboutBox(Form1);
    Form1->show();
    const int result = application.exec();
    delete Form1;
    return result;
}

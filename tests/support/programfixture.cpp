/*
 * Gives each test a program folder of its own inside a fresh temporary folder. SetUp points the
 * program folder and the machine store path there, writes a store naming the folder of the engine
 * this build made, and selects the built engine. It then swaps in recording presenters for the
 * error box and the message dialog, keeping the old ones, which TearDown puts back with the other
 * seams. The settings and store helpers read and write files in that same folder.
 */
#include "programfixture.h"

#include <QApplication>
#include <QFile>

#include "builtengine.h"
#include "forms.h"
#include "programfolder.h"
#include "registry.h"

namespace {

const QString kSettingsFile = QStringLiteral("fonvik.ini");
const QString kStoreFile = QStringLiteral("machine.reg");
// The section line that writeStore puts before its single value line.
const QByteArray kStoreKey = "[SOFTWARE\\Borland\\Database Engine]\n";

// Looks only at top-level widgets that are TForm, at the moment an error box is shown.
bool aFormIsVisible()
{
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<const TForm *>(w) && w->isVisible())
            return true;
    return false;
}

} // namespace

void ProgramFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // The final '/' lets file names be joined by plain concatenation.
    m_folder = m_dir.path() + QLatin1Char('/');
    ProgramFolder::setForTesting(m_folder);
    setMachineStorePathForTesting(m_folder + kStoreFile);
    writeStore(QStringLiteral("DLLPATH=sz:") + builtEngineFolder() + QStringLiteral("\\0"));
    useBuiltEngine();
    // Both lambdas capture this, so TearDown must swap them out before the fixture is destroyed.
    m_previousErrorBox = setErrorBoxPresenter([this](const QString &caption, const QString &text) {
        shown.push_back({caption, text, aFormIsVisible()});
    });
    m_previousDlg = setMessageDlgPresenter([this](const MessageDlgRequest &request) {
        confirmations.push_back(request.text.toStdString());
        return confirmAnswer;
    });
}

void ProgramFixture::TearDown()
{
    setErrorBoxPresenter(m_previousErrorBox);
    setMessageDlgPresenter(m_previousDlg);
    setStoreFileAccessForTesting(nullptr);
    setMachineStorePathForTesting(QString());
    ProgramFolder::setForTesting(QString());
}

QString ProgramFixture::settingsPath() const
{
    return m_folder + kSettingsFile;
}

void ProgramFixture::writeSettings(const QByteArray &text)
{
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QByteArray ProgramFixture::readSettings() const
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ProgramFixture::writeStore(const QString &valueLine)
{
    QFile store(m_folder + kStoreFile);
    ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // For example, writeStore("DLLPATH=dword:5") truncates the old file and writes the key line,
    // then "DLLPATH=dword:5\n".
    store.write(kStoreKey + valueLine.toUtf8() + '\n');
}

std::vector<std::string> ProgramFixture::errors() const
{
    std::vector<std::string> texts;
    for (const Shown &s : shown)
        texts.push_back(s.text.toStdString());
    return texts;
}

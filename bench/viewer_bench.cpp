// The viewer on a large directory: the time from creating the main window to its first
// painted rows, the time of a name, a department and a number search, and the resident
// memory after start-up, on a table of 1 000 000 entries; beside them the engine's own
// time for the full list, which the start-up is held against, and the time to read the
// table file, which the searches are held against.
//
// The demo table is made once into the build folder (bench/data/viewer/TelBase.dbf).
// The start-up and the engine's full list load the engine afresh for every iteration, as
// a program that has just started; the searches keep it loaded, as the viewer does.

#include <chrono>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>

#include "Unit1.h"
#include "about.h"
#include "demo_table.h"
#include "engineloader.h"
#include "errorbox.h"
#include "programfolder.h"
#include "registry.h"

namespace {

constexpr int kEntries = 1000000;
const QString kDataDir = QStringLiteral(FONVIK_BENCH_DATA_DIR "/viewer/");
const QString kEngineDir = QStringLiteral(FONVIK_BENCH_ENGINE_DIR "/");

// The program folder, the engine location store and the error box for the viewer.
bool prepare(benchmark::State &state)
{
    static bool ready = false;
    static bool ok = false;
    if (!ready) {
        ready = true;
        ok = !bench::demoTable(QFile::encodeName(kDataDir).toStdString(), "TelBase.dbf",
                               uint32_t(kEntries))
                  .empty();
        ProgramFolder::setForTesting(kDataDir);
        setMachineStorePathForTesting(kDataDir + QStringLiteral("machine.reg"));
        QFile store(kDataDir + QStringLiteral("machine.reg"));
        ok = ok && store.open(QIODevice::WriteOnly);
        store.write("[SOFTWARE\\Borland\\Database Engine]\nDLLPATH=sz:" + kEngineDir.toUtf8() +
                    "\\0\n");
        store.close();
        QFile::remove(kDataDir + QStringLiteral("fonvik.ini"));
        EngineLoader::instance().SetFolders({kEngineDir});
        setErrorBoxPresenter([](const QString &, const QString &text) {
            std::fprintf(stderr, "error box: %s\n", text.toUtf8().constData());
        });
    }
    if (!ok)
        state.SkipWithError("cannot make the benchmark table");
    return ok;
}

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Creating Form1 runs the whole start-up, the full list included; then the window is shown
// and its grid painted once.
void BM_StartupToFirstRows(benchmark::State &state)
{
    if (!prepare(state))
        return;
    for (auto _ : state) {
        Form1 = new TForm1;
        AboutBox = new TAboutBox(Form1);
        Form1->show();
        Form1->DBGrid1->viewport()->repaint();
        state.PauseTiming();
        if (Form1->DBGrid1->model()->rowCount() != kEntries)
            state.SkipWithError("the full list is not shown");
        state.counters["rss_mb"] = double(residentKilobytes()) / 1024.0;
        delete Form1;
        Form1 = nullptr;
        AboutBox = nullptr;
        // The next start-up finds no engine loaded, as a program that has just started.
        EngineLoader::instance().SetFolders({kEngineDir});
        state.ResumeTiming();
    }
    state.counters["table_mb"] =
        double(QFileInfo(kDataDir + QStringLiteral("TelBase.dbf")).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_StartupToFirstRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The engine alone, freshly loaded: the full-list statement run and its first screen of
// rows read.
void BM_EngineFullList(benchmark::State &state)
{
    if (!prepare(state))
        return;
    EngineLoader &loader = EngineLoader::instance();
    const QByteArray sql = "select * from '" +
                           QFile::encodeName(kDataDir + QStringLiteral("TelBase.dbf")) +
                           "'\nORDER BY FIO\n";
    for (auto _ : state) {
        // A freshly loaded engine each time, which has not seen the table, as at start-up.
        state.PauseTiming();
        loader.SetFolders({kEngineDir});
        dbe_engine *engine = loader.Engine();
        const DbeApi &api = loader.Api();
        state.ResumeTiming();
        dbe_cursor *cursor = nullptr;
        if (api.query(engine, sql.constData(), nullptr, 0, &cursor) != DBE_OK) {
            state.SkipWithError(api.errmsg(engine));
            break;
        }
        char buf[256];
        for (int row = 0; row < 25; ++row)
            for (int f = 0; f < 7; ++f)
                api.cursor_text(cursor, row, f, buf, sizeof buf, nullptr);
        benchmark::DoNotOptimize(api.cursor_row_count(cursor));
        api.cursor_close(cursor);
    }
}
BENCHMARK(BM_EngineFullList)->Unit(benchmark::kMillisecond)->Iterations(3);

// Enter released in a search box holding `text`, until the grid has painted the result.
// The engine stays loaded and the table open between searches, as in the viewer.
void search(benchmark::State &state, TEdit *TForm1::*which, const QString &text)
{
    if (!prepare(state))
        return;
    Form1 = new TForm1;
    AboutBox = new TAboutBox(Form1);
    Form1->show();
    Form1->DBGrid1->viewport()->repaint();
    TEdit *box = Form1->*which;
    box->setText(text);
    box->setFocus();
    for (auto _ : state) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &release);
        Form1->DBGrid1->viewport()->repaint();
        state.PauseTiming();
        state.counters["rows"] = Form1->DBGrid1->model()->rowCount();
        state.ResumeTiming();
    }
    delete Form1;
    Form1 = nullptr;
    AboutBox = nullptr;
}

void BM_NameSearch(benchmark::State &state)
{
    search(state, &TForm1::Edit1, QStringLiteral("Иван"));
}
BENCHMARK(BM_NameSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DepartmentSearch(benchmark::State &state)
{
    search(state, &TForm1::Edit2, QStringLiteral("юрид"));
}
BENCHMARK(BM_DepartmentSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

// An internal number that the demo table gives to some entries.
void BM_NumberSearch(benchmark::State &state)
{
    search(state, &TForm1::Edit4, QStringLiteral("2257"));
}
BENCHMARK(BM_NumberSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

// The yardstick of the searches: the whole table file read from the page cache, in reads
// of a few MB, as a plain program would read it.
void BM_ReadTableFile(benchmark::State &state)
{
    if (!prepare(state))
        return;
    QFile file(kDataDir + QStringLiteral("TelBase.dbf"));
    std::vector<char> block(size_t(4) << 20);
    for (auto _ : state) {
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the benchmark table");
            break;
        }
        qint64 total = 0;
        for (qint64 got; (got = file.read(block.data(), qint64(block.size()))) > 0;)
            total += got;
        file.close();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ReadTableFile)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The soak's dataset editor: works on the shared table through the programs' dataset layer
// as a person at the editor does, while imports, packs and other editors run, and marks
// every entry it changes with the entry it chose.
//
//   soak_dataset TABLE ID SECONDS LOG IDLE-FILE RELEASE-FILE
//
// Each round it clicks a random row (as a grid click names a row as shown), and then:
// - marks it: starts editing the entry it saw, "types" a moment while its grid paints rows
//   far away, and saves DOLJ = "m" + a hash of the entry's name, department and numbers as
//   they were when it chose the entry. An edit that landed on another entry shows as a
//   mark that does not fit its entry. Entries of the other workers are left alone.
// - or adds an entry of its own ("D<id>.<n>"), or deletes one of its own, found again by
//   its bookmark and checked by name before the delete.
// Log lines (written after the dataset confirmed the save): "m" per mark, "a STAMP",
// "d STAMP", and at the end "s marks refused errors". Before it closes the table it writes
// IDLE-FILE and waits (at most 60 s) for RELEASE-FILE, so that the run can look for locks
// left held while every editor is idle with its table open.

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QFile>

#include "cp1251.h"
#include "engineloader.h"
#include "exceptions.h"
#include "table.h"

namespace {

using Clock = std::chrono::steady_clock;

QString text(const TTable &t, const char *field)
{
    return t.FieldByName(QString::fromLatin1(field))->AsString();
}

// What names an entry for its mark; the soak never changes these of the entries it marks.
QString markOf(const TTable &t)
{
    // Over the 1251 bytes, as the verifier reads them through the engine.
    const QByteArray who =
        Cp1251::fromUnicode(text(t, "FIO") + u'|' + text(t, "OTDEL") + u'|' + text(t, "NVNUTR") +
                            u'|' + text(t, "NGOROD") + u'|' + text(t, "NSOT"));
    quint64 h = 14695981039346656037ULL;
    for (char c : who) {
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    return QStringLiteral("m%1").arg(h, 16, 16, QLatin1Char('0'));
}

bool ownedByOtherWorkers(const QString &fio)
{
    // The engine-level editors and the importers check their entries whole.
    return fio.size() > 1 && (fio[0] == u'E' || fio[0] == u'I') && fio[1].isDigit();
}

struct Own
{
    QString stamp;
    TBookmark where;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: soak_dataset TABLE ID SECONDS LOG IDLE-FILE RELEASE-FILE\n");
        return 2;
    }
    const QString table = QString::fromLocal8Bit(argv[1]);
    const std::string id = argv[2];
    const double seconds = std::atof(argv[3]);
    std::FILE *log = std::fopen(argv[4], "w");
    if (!log)
        return 2;
    EngineLoader::instance().SetFolders({QStringLiteral(FONVIK_ENGINE_DIR)});

    TTable t;
    t.SetTableName(table);
    t.SetRefreshInterval(0); // no event loop: the looks before every move and edit
    try {
        t.Open();
    } catch (const Exception &e) {
        std::fprintf(stderr, "dataset %s: %s\n", id.c_str(), e.what());
        return 2;
    }
    std::mt19937 rng(uint32_t(std::hash<std::string>()(id)) ^ 0x5eed);
    std::vector<Own> mine;
    long marks = 0, refused = 0, errors = 0;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    for (int n = 0; Clock::now() < end; ++n) {
        const int action = int(rng() % 10);
        try {
            if (action < 6) {
                if (t.RecordCount() == 0)
                    continue;
                t.MoveTo(int(rng() % uint32_t(t.RecordCount())));
                if (ownedByOtherWorkers(text(t, "FIO")))
                    continue;
                const QString mark = markOf(t);
                // The user reads the entry before typing; others work meanwhile.
                std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 20));
                t.Edit();
                // The user types; the grid paints rows far away meanwhile.
                std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 5));
                for (int k = 0; k < 20; ++k)
                    (void)t.DisplayText(int(rng() % uint32_t(t.RecordCount())), 0);
                t.FieldByName(QStringLiteral("DOLJ"))->SetAsString(mark);
                t.Post();
                ++marks;
                std::fprintf(log, "m\n");
            } else if (action < 8 || mine.empty()) {
                const QString stamp =
                    QStringLiteral("D%1.%2").arg(QString::fromStdString(id)).arg(n);
                t.Append();
                t.FieldByName(QStringLiteral("FIO"))->SetAsString(stamp);
                t.FieldByName(QStringLiteral("OTDEL"))->SetAsString(QStringLiteral("Dataset"));
                t.Post();
                mine.push_back({stamp, t.Bookmark(t.RecNo())});
                std::fprintf(log, "a %s\n", qPrintable(stamp));
            } else {
                const size_t pick = rng() % mine.size();
                const int row = t.RowOfBookmark(mine[pick].where);
                t.MoveTo(row);
                if (text(t, "FIO") != mine[pick].stamp) {
                    // Renumbered by a pack since: found again by a click on its row later.
                    mine[pick].where = TBookmark{};
                    continue;
                }
                t.Delete();
                std::fprintf(log, "d %s\n", qPrintable(mine[pick].stamp));
                mine.erase(mine.begin() + std::ptrdiff_t(pick));
            }
        } catch (const EDBEngineError &) {
            // Locked by another editor, deleted meanwhile, a pack at work: what a user
            // meets and shrugs off.
            ++refused;
            if (t.State() != dsBrowse)
                t.Cancel();
        } catch (const Exception &e) {
            ++errors;
            std::fprintf(stderr, "dataset %s: %s\n", id.c_str(), e.what());
            if (t.State() != dsBrowse)
                t.Cancel();
        }
        std::fflush(log);
    }
    std::fprintf(log, "s %ld %ld %ld\n", marks, refused, errors);
    std::fclose(log);

    // Idle, the table open: whatever lock it still holds now is one left behind.
    QFile idle(QString::fromLocal8Bit(argv[5]));
    (void)idle.open(QIODevice::WriteOnly);
    idle.close();
    const Clock::time_point wait = Clock::now() + std::chrono::seconds(60);
    while (!QFile::exists(QString::fromLocal8Bit(argv[6])) && Clock::now() < wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    t.Close();
    return errors == 0 ? 0 : 1;
}

// An editor's save of one entry, as a process of its own that a test can kill or fail at
// any system call: save_entry PATH RECNO NAME writes NAME into the entry's first field.
// Exit status 0 when the engine reported the save done, 1 (its message on the standard
// error) when it did not, 2 for a wrong command line.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dbengine.h"

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    dbe_engine *engine = nullptr;
    if (dbe_open(&engine) != DBE_OK)
        return 1;
    dbe_table *table = nullptr;
    int rc = dbe_table_open(engine, argv[1], &table);
    if (rc == DBE_OK) {
        std::vector<const char *> values(std::size_t(dbe_table_field_count(table)), nullptr);
        values.at(0) = argv[3];
        rc = dbe_table_update(table, std::uint32_t(std::atoi(argv[2])), values.data());
    }
    if (rc != DBE_OK)
        std::fprintf(stderr, "%s\n", dbe_errmsg(engine));
    dbe_close(engine);
    return rc == DBE_OK ? 0 : 1;
}

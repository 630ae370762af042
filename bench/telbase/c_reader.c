/* A second yardstick for bench/telbase/run: the directory table read by a plain C program,
 * as a competent programmer would write it in an afternoon. It maps the file, matches the
 * bytes as they are (no letter case, no code page), sorts the matches with qsort by the
 * raw bytes of FIO, and prints each row with printf.
 *
 *   c_reader TABLE all            every entry
 *   c_reader TABLE fio BYTES      entries whose FIO holds BYTES
 *   c_reader TABLE nvnutr N       entries whose NVNUTR is N
 */
#define _GNU_SOURCE /* memmem */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct field
{
    char name[12];
    int offset, length;
};

static struct field fields[64];
static int nfields;
static int fio_offset, fio_length;

static int by_fio(const void *a, const void *b)
{
    const unsigned char *ra = *(const unsigned char *const *)a;
    const unsigned char *rb = *(const unsigned char *const *)b;
    return memcmp(ra + fio_offset, rb + fio_offset, (size_t)fio_length);
}

static struct field *find(const char *name)
{
    for (int i = 0; i < nfields; i++)
        if (strcmp(fields[i].name, name) == 0)
            return &fields[i];
    fprintf(stderr, "no field %s\n", name);
    exit(2);
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: c_reader TABLE all | fio BYTES | nvnutr N\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) < 0) {
        perror(argv[1]);
        return 1;
    }
    const unsigned char *base = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED) {
        perror("mmap");
        return 1;
    }
    uint32_t count = base[4] | base[5] << 8 | base[6] << 16 | (uint32_t)base[7] << 24;
    int header = base[8] | base[9] << 8;
    int reclen = base[10] | base[11] << 8;
    int offset = 1;
    for (const unsigned char *d = base + 32; *d != 0x0D && nfields < 64; d += 32) {
        memcpy(fields[nfields].name, d, 11);
        fields[nfields].offset = offset;
        fields[nfields].length = d[16];
        offset += d[16];
        nfields++;
    }
    struct field *fio = find("FIO");
    fio_offset = fio->offset;
    fio_length = fio->length;

    const unsigned char **rows = malloc(sizeof *rows * (count ? count : 1));
    size_t n = 0;
    const char *what = argv[2];
    const char *arg = argc > 3 ? argv[3] : "";
    size_t arglen = strlen(arg);
    struct field *num = strcmp(what, "nvnutr") == 0 ? find("NVNUTR") : NULL;
    long wanted = atol(arg);
    for (uint32_t i = 0; i < count; i++) {
        const unsigned char *r = base + header + (size_t)i * reclen;
        if (r[0] == '*')
            continue;
        if (strcmp(what, "fio") == 0) {
            if (!memmem(r + fio_offset, (size_t)fio_length, arg, arglen))
                continue;
        } else if (num) {
            char text[32];
            memcpy(text, r + num->offset, (size_t)num->length);
            text[num->length] = 0;
            if (atol(text) != wanted)
                continue;
        }
        rows[n++] = r;
    }
    qsort(rows, n, sizeof *rows, by_fio);
    for (size_t k = 0; k < n; k++) {
        for (int f = 0; f < nfields; f++)
            printf(f ? ",%.*s" : "%.*s", fields[f].length,
                   (const char *)rows[k] + fields[f].offset);
        printf("\n");
    }
    return 0;
}

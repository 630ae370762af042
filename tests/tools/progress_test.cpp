/*
 * Checks Progress, which draws a one-line status on the console's error stream. Each status starts
 * with "\r" and is drawn only when the percentage changes. The last line is blanked out on clear()
 * and in the destructor, and nothing is written when the stream is not a terminal. Here the error
 * stream is a temporary file, which written() reads back after each test.
 */
#include "progress.h"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "commands.h"

namespace telbase {
namespace {

struct FileCloser
{
    // Lets unique_ptr close the temporary file.
    void operator()(std::FILE *f) const { std::fclose(f); }
};

class ProgressTest : public testing::Test
{
protected:
    std::string written()
    {
        // Output is flushed and the file rewound before reading, since writes may still sit in the
        // buffer and the position is at the end.
        std::fflush(m_file.get());
        std::rewind(m_file.get());
        std::string text;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, m_file.get())) > 0;)
            text.append(buf, n);
        return text;
    }

    std::unique_ptr<std::FILE, FileCloser> m_file{std::tmpfile()};
    // m_file is declared first, so it exists before m_console takes its pointer. The error stream
    // is marked as a terminal so Progress draws.
    Console m_console{stdout, m_file.get(), true};
};

TEST_F(ProgressTest, RedrawsOnlyANewPercentageAndBlanksOutWhatItLeavesBehind)
{
    {
        Progress progress(m_console, "copying");
        // There are 401 calls but only 101 draws: the percentage p is first reached at done = p *
        // 4.
        for (std::size_t done = 0; done <= 400; ++done)
            progress.entries(done, 400);
        progress.clear();
        progress.clear(); // nothing left to clear
        progress.percent(7);
        // The repeated 7 draws nothing.
        progress.percent(7);
        progress.percent(8);
    } // the destructor clears the line
    std::string expected;
    for (int p = 0; p <= 100; ++p)
        expected +=
            "\rcopying: " + std::to_string(p) + "% (" + std::to_string(p * 4) + " of 400 entries)";
    // clear() blanks as many columns as the longest line drawn, here the 100 percent line.
    const std::size_t longest = std::string("copying: 100% (400 of 400 entries)").size();
    expected += "\r" + std::string(longest, ' ') + "\r";
    expected += "\rcopying: 7%";
    expected += "\rcopying: 8%";
    // After the first clear(), the destructor only blanks the width of "copying: 8%".
    expected += "\r" + std::string(std::string("copying: 8%").size(), ' ') + "\r";
    EXPECT_EQ(written(), expected);
}

TEST_F(ProgressTest, AShorterLineCoversTheLongerOneBeforeIt)
{
    {
        Progress progress(m_console, "x");
        progress.entries(1, 1);
        progress.percent(5);
    }
    // A total of 1 reads "entry", not "entries".
    const std::string first = "x: 100% (1 of 1 entry)";
    // "x: 5%" is padded with blanks to the width of the longer line before it, so no old
    // characters stay visible.
    EXPECT_EQ(written(), "\r" + first + "\rx: 5%" + std::string(first.size() - 5, ' ') + "\r" +
                             std::string(first.size(), ' ') + "\r");
}

TEST_F(ProgressTest, IsSilentWhenTheStreamIsNoTerminal)
{
    // With errIsTerminal false, no call draws, and the destructor has nothing to blank out.
    m_console.errIsTerminal = false;
    {
        Progress progress(m_console, "copying");
        progress.entries(0, 10);
        progress.entries(10, 10);
        progress.percent(50);
    }
    EXPECT_EQ(written(), "");
}

} // namespace
} // namespace telbase

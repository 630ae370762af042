#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace telbase {

struct Console;

// A progress line on a terminal, such as "exporting: 45% (450000 of 1000000 entries)",
// rewritten in place on console.err while a command works through a table. It is shown
// only when console.errIsTerminal, so pipes and logs never get it. clear() takes the
// line away again, so a command's report or an error starts on a clean line; the
// destructor clears it too.
class Progress
{
public:
    // action names the work ("exporting"); console must outlive the object.
    Progress(const Console &console, std::string_view action);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // done of total entries. Redraws only when the percentage changed, so it is cheap
    // enough to call for every entry.
    void entries(std::size_t done, std::size_t total)
    {
        if (m_shown && done >= m_nextDraw)
            drawEntries(done, total);
    }
    // A count of entries with no total known ("reading the server: 1500 entries").
    void count(std::size_t done);
    // A share from 0 to 100, for work that counts no entries.
    void percent(std::size_t percent);
    // Takes the line away; the next update draws it again.
    void clear();

private:
    void drawEntries(std::size_t done, std::size_t total);
    void draw(std::size_t percent, const std::string &text);

    const Console &m_console;
    std::string m_action;
    bool m_shown;
    std::size_t m_nextDraw = 0; // entries() draws again from this count on
    std::size_t m_lastPercent = std::size_t(-1);
    std::size_t m_lineLength = 0; // characters on the terminal now; 0 when cleared
};

} // namespace telbase

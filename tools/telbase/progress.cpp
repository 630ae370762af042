/*
 * Draws the progress line on console.err. entries, count and percent each build a message and pass
 * it to draw, which rewrites the line in place after a carriage return. clear blanks the line and
 * resets the state, so the next update draws afresh.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "messages.h"

namespace telbase {

Progress::Progress(const Console &console, std::string_view action)
    : m_console(console), m_action(action), m_shown(console.errIsTerminal)
{
}

Progress::~Progress()
{
    clear();
}

void Progress::drawEntries(std::size_t done, std::size_t total)
{
    // With total zero or done at or past it, the line shows 100% and m_nextDraw becomes the
    // largest count. Otherwise, for done 450 of 1000, it shows 45% and the next draw comes at
    // (46*1000+99)/100 = 460.
    const std::size_t percent = total == 0 || done >= total ? 100 : done * 100 / total;
    // The first count with a higher percentage: ceil((percent + 1) * total / 100).
    m_nextDraw = percent >= 100 ? std::size_t(-1) : ((percent + 1) * total + 99) / 100;
    draw(percent, msg::progressEntries(m_action, percent, done, total));
}

void Progress::count(std::size_t done)
{
    // count draws on every call. Passing size_t(-1) as the percentage makes the next percent()
    // call redraw.
    if (m_shown)
        draw(std::size_t(-1), msg::progressCount(m_action, done));
}

void Progress::percent(std::size_t percent)
{
    if (m_shown && percent != m_lastPercent)
        draw(percent, msg::progressPercent(m_action, percent));
}

void Progress::draw(std::size_t percent, const std::string &text)
{
    m_lastPercent = percent;
    std::string line = "\r" + text;
    // Blanks over what a longer line before left behind.
    if (text.size() < m_lineLength)
        line.append(m_lineLength - text.size(), ' ');
    m_lineLength = std::max(m_lineLength, text.size());
    std::fwrite(line.data(), 1, line.size(), m_console.err);
    std::fflush(m_console.err);
}

void Progress::clear()
{
    if (m_lineLength == 0)
        return;
    std::string blank = "\r";
    blank.append(m_lineLength, ' ');
    blank += '\r';
    std::fwrite(blank.data(), 1, blank.size(), m_console.err);
    std::fflush(m_console.err);
    m_lineLength = 0;
    m_lastPercent = std::size_t(-1);
    m_nextDraw = 0;
}

} // namespace telbase

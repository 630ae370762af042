// What the commands share: how they report, and how they read their arguments.

#include <cstdio>

#include "commands.h"
#include "messages.h"

namespace telbase {

void printError(const Console &console, const std::string &message)
{
    std::string line(msg::kProgram);
    line += ": ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), console.err);
    std::fflush(console.err);
}

void printErrors(const Console &console, const std::vector<std::string> &messages)
{
    for (const std::string &m : messages)
        printError(console, m);
}

bool expectPositional(const CommandLine &line, std::size_t min, std::size_t max,
                      std::string_view missing, const Console &console)
{
    if (line.positional.size() < min) {
        printError(console, msg::missingArgument(missing));
        return false;
    }
    if (line.positional.size() > max) {
        printError(console, msg::extraArgument(line.positional[max]));
        return false;
    }
    return true;
}

void appendCsvHeader(std::string &out, const std::vector<dbe_field_desc> &fields, CsvStyle style)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out.push_back(style.separator);
        appendCsvCell(out, fields[i].name, style);
    }
    out.append(kCsvRecordEnd);
}

void printLine(const Console &console, const std::string &message)
{
    std::fwrite(message.data(), 1, message.size(), console.out);
    std::fputc('\n', console.out);
}

} // namespace telbase

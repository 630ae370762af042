// telbase query: runs a statement and writes its result as CSV, or counts its rows.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "commands.h"
#include "csv.h"
#include "csv_rows.h"
#include "engine_session.h"
#include "input_text.h"
#include "messages.h"
#include "output_buffer.h"

namespace telbase {

namespace {

// Converts a UTF-8 argument to 1251, reporting a failure.
bool argumentTo1251(std::string_view utf8, std::string_view what, std::string &out,
                    const Console &console)
{
    out.clear();
    const Cp1251Failure failure = appendUtf8AsCp1251(utf8, out);
    if (failure.kind == Cp1251Failure::InvalidUtf8) {
        printError(console, msg::notValidUtf8Argument(what));
        return false;
    }
    if (failure.kind == Cp1251Failure::NotInCodePage) {
        printError(console, msg::notInCodePageArgument(what, failure.codePoint));
        return false;
    }
    return true;
}

// Room for a batch of rows from the engine; grown when one row does not fit, up to the
// largest row there can be (each cell two bytes of length and at most 65535 bytes).
constexpr std::size_t kRowBatchBytes = std::size_t(1) << 20;
constexpr std::size_t kMaxCellBytes = 2 + 65535;

} // namespace

int commandQuery(const CommandLine &line, const Console &console)
{
    if (!expectPositional(line, 1, 1, "STATEMENT", console))
        return kExitUsage;
    std::string statement;
    if (!argumentTo1251(line.positional[0], "statement", statement, console))
        return kExitUsage;

    // Names and text values live here while the params point at them.
    std::vector<std::string> names, texts;
    std::vector<dbe_param> params;
    names.reserve(line.values.size());
    texts.reserve(line.values.size());
    for (const auto &[option, value] : line.values) {
        const std::size_t eq = value.find('=');
        if (eq == 0 || eq == std::string::npos) {
            printError(console, msg::badParam(value));
            return kExitUsage;
        }
        const std::string_view name = std::string_view(value).substr(0, eq);
        const std::string_view text = std::string_view(value).substr(eq + 1);
        names.emplace_back();
        if (!argumentTo1251(name, "parameter name", names.back(), console))
            return kExitUsage;
        dbe_param param{};
        param.name = names.back().c_str();
        std::int64_t number = 0;
        const char *end = text.data() + text.size();
        const char *start = !text.empty() && text[0] == '+' ? text.data() + 1 : text.data();
        const auto [ptr, ec] = std::from_chars(start, end, number);
        if (!text.empty() && start != end && ec == std::errc() && ptr == end &&
            (start == text.data() || *start != '-')) {
            param.type = DBE_PARAM_INT;
            param.int_value = number;
        } else {
            texts.emplace_back();
            if (!argumentTo1251(text, "parameter value", texts.back(), console))
                return kExitUsage;
            param.type = DBE_PARAM_TEXT;
            param.text_value = texts.back().c_str();
        }
        params.push_back(param);
    }

    DbeEnginePtr engine = startEngine(console);
    if (!engine)
        return kExitFailure;
    dbe_cursor *rawCursor = nullptr;
    const int rc =
        dbe_query(engine.get(), statement.c_str(), params.data(), params.size(), &rawCursor);
    if (rc != DBE_OK) {
        printEngineError(console, engine.get(), rc);
        return kExitFailure;
    }
    DbeCursorPtr cursor(rawCursor, dbe_cursor_close);
    const std::int64_t rows = dbe_cursor_row_count(cursor.get());
    OutputBuffer out(console.out);
    if (line.has("--count")) {
        out.text() += std::to_string(rows);
        out.text() += '\n';
    } else {
        const int fieldCount = dbe_cursor_field_count(cursor.get());
        std::vector<dbe_field_desc> fields(std::size_t(std::max(0, fieldCount)));
        for (int f = 0; f < fieldCount; ++f)
            dbe_cursor_field(cursor.get(), f, &fields[std::size_t(f)]);
        appendCsvHeader(out.text(), fields);
        CsvRowWriter writer(out);
        // Rows come from the engine a batch at a time, in its packed form, written
        // straight into the writer's room for them.
        std::size_t batchBytes = kRowBatchBytes;
        const std::size_t maxRowBytes = std::size_t(fieldCount) * kMaxCellBytes;
        for (std::int64_t row = 0; row < rows && !writer.failed();) {
            std::int64_t got = 0;
            std::size_t used = 0;
            const int batchRc =
                dbe_cursor_rows(cursor.get(), row, rows - row, writer.packedSpace(batchBytes),
                                batchBytes, &got, &used);
            if (batchRc == DBE_RANGE && batchBytes < maxRowBytes) {
                batchBytes = std::min(batchBytes * 2, maxRowBytes); // a row of long memos
                continue;
            }
            if (batchRc != DBE_OK) {
                writer.finish();
                printEngineError(console, engine.get(), batchRc);
                return kExitFailure;
            }
            writer.packedRows(used, std::size_t(got), std::uint32_t(fieldCount));
            row += got;
        }
        if (!writer.finish()) {
            printError(console, msg::cannotWrite(msg::kStandardOutput, errno));
            return kExitFailure;
        }
    }
    if (!out.flush()) {
        printError(console, msg::cannotWrite(msg::kStandardOutput, errno));
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace telbase

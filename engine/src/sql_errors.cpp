/*
 * Builds each statement-layer failure as a Status. Status::error gives the result code and the
 * first line, and addLine appends the lines that locate the failure; for syntax failures the last
 * line is always the statement line number. The two texts at the end are string literals, so
 * returning them allocates nothing.
 */
#include "sql_errors.h"

namespace dbe::sqlerr {

namespace {
std::string lineNumber(int line)
{
    return "Line Number: " + std::to_string(line) + ".";
}
} // namespace

Status unexpectedToken(std::string_view token, int line)
{
    // The token line goes before the line number. An empty token, from running out of statement,
    // is written as the end of the statement.
    Status s = Status::error(DBE_SYNTAX, "Invalid use of keyword or token in the statement.");
    s.addLine(token.empty() ? std::string("Token: end of statement.")
                            : "Token: " + std::string(token));
    return s.addLine(lineNumber(line));
}

Status unterminatedText(std::string_view start, int line)
{
    return Status::error(DBE_SYNTAX, "Unterminated quoted text.")
        .addLine("Token: " + std::string(start))
        .addLine(lineNumber(line));
}

Status badCharacter(char ch, int line)
{
    return Status::error(DBE_SYNTAX, "Invalid character in the statement.")
        .addLine("Token: " + std::string(1, ch))
        .addLine(lineNumber(line));
}

Status emptyParameterName(int line)
{
    return Status::error(DBE_SYNTAX, "Parameter name expected after ':'.")
        .addLine("Token: :")
        .addLine(lineNumber(line));
}

Status tooComplex(int line)
{
    // Has no token line, because the nesting depth or count that overflowed belongs to no single
    // token.
    return Status::error(DBE_SYNTAX, "Statement too complex.").addLine(lineNumber(line));
}

Status invalidField(std::string_view name)
{
    return Status::error(DBE_NOFIELD, "Invalid field name.").addLine("Field: " + std::string(name));
}

Status missingParameter(std::string_view name)
{
    return Status::error(DBE_PARAM, "Parameter has no value.")
        .addLine("Parameter: " + std::string(name));
}

Status badParameterType(std::string_view name)
{
    return Status::error(DBE_PARAM, "Parameter value of an unknown type.")
        .addLine("Parameter: " + std::string(name));
}

Status typeMismatch(std::string_view what)
{
    return Status::error(DBE_TYPE, "Type mismatch in expression.").addLine(std::string(what));
}

Status misuse(std::string_view what)
{
    // Here `what` goes into the first line itself, closed with a full stop, instead of on a line
    // of its own.
    return Status::error(DBE_MISUSE, "Invalid use of the engine: " + std::string(what) + ".");
}

Status bufferTooSmall()
{
    return Status::error(DBE_RANGE, "Buffer too small for the value.");
}

Status noMemory()
{
    // Shares its text with noMemoryText, so a failure returned as a Status and one caught as an
    // exception read the same.
    return Status::error(DBE_NOMEM, noMemoryText());
}

const char *noMemoryText()
{
    // A literal, so no allocation is needed once memory has run out.
    return "Insufficient memory for this operation.";
}

const char *internalErrorText()
{
    return "The engine stopped this operation on an internal error.";
}

} // namespace dbe::sqlerr

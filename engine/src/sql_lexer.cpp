/*
 * Converts a statement's text into a flat list of tokens in one left-to-right pass. Each token
 * keeps its value, its text as written and the line it starts on, and an End token always closes
 * the list. The small helpers classify single characters. tokenize chooses a branch by a token's
 * first character and stops with an error at the first token it cannot form.
 */
#include "sql_lexer.h"

#include "ascii.h"
#include "sql_errors.h"

namespace dbe::sql {

namespace {

bool isWordStart(unsigned char c)
{
    // Bytes from 0x80 up count as letters, so names written in the statement's single-byte code
    // page start words without any table of that page.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool isWordChar(unsigned char c)
{
    // Allowing '.' inside a word keeps a name such as orders.dbf in one Word; a word cannot start
    // with a dot, because '.' before a digit starts a number.
    return isWordStart(c) || (c >= '0' && c <= '9') || c == '.';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// A parameter's name runs to a blank, comma, semicolon, ')' or line end.
bool endsParameterName(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == ')' || c == '\r' || c == '\n';
}

} // namespace

bool Token::isKeyword(std::string_view keyword) const
{
    return kind == TokenKind::Word && ascii::equalsNoCase(text, keyword);
}

Status tokenize(std::string_view sql, std::vector<Token> &out)
{
    out.clear();
    int line = 1;
    size_t i = 0;
    const size_t n = sql.size();
    // raw is cut from `from` up to the current i, so push must be called only after i has moved
    // past the whole token.
    auto push = [&](TokenKind kind, std::string text, size_t from, int atLine) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.raw = std::string(sql.substr(from, i - from));
        t.line = atLine;
        out.push_back(std::move(t));
    };
    while (i < n) {
        const char c = sql[i];
        if (isBlank(c)) {
            if (c == '\n')
                ++line;
            ++i;
            continue;
        }
        const size_t from = i;
        const int atLine = line;
        if (c == '\'' || c == '"') {
            // Quoted text or name; a doubled quote stands for one.
            std::string value;
            ++i;
            bool closed = false;
            while (i < n) {
                if (sql[i] == c) {
                    // A doubled quote adds one quote and the loop goes on: 'it''s' gives the value
                    // it's.
                    if (i + 1 < n && sql[i + 1] == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                // Newlines inside quotes still count, so tokens after a multi-line text report the
                // right line.
                if (sql[i] == '\n')
                    ++line;
                value += sql[i++];
            }
            // The message quotes at most 20 bytes of the statement, starting at the opening quote.
            if (!closed)
                return sqlerr::unterminatedText(sql.substr(from, 20), atLine);
            push(c == '\'' ? TokenKind::Text : TokenKind::QuotedName, std::move(value), from,
                 atLine);
        } else if (c == ':') {
            ++i;
            while (i < n && !endsParameterName(sql[i]))
                ++i;
            // A lone ':' with nothing after it is refused here rather than becoming an unnamed
            // parameter.
            if (i == from + 1)
                return sqlerr::emptyParameterName(atLine);
            push(TokenKind::Parameter, std::string(sql.substr(from + 1, i - from - 1)), from,
                 atLine);
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(sql[i + 1]))) {
            while (i < n && isDigit(sql[i]))
                ++i;
            if (i < n && sql[i] == '.') {
                ++i;
                while (i < n && isDigit(sql[i]))
                    ++i;
            }
            // A digit run followed directly by a letter, as in 12ab or 1e5, is refused; the
            // message shows the text up to that letter, here 12a.
            if (i < n && isWordStart(static_cast<unsigned char>(sql[i])))
                return sqlerr::unexpectedToken(sql.substr(from, i + 1 - from), atLine);
            push(TokenKind::Number, std::string(sql.substr(from, i - from)), from, atLine);
        } else if (isWordStart(static_cast<unsigned char>(c))) {
            while (i < n && isWordChar(static_cast<unsigned char>(sql[i])))
                ++i;
            push(TokenKind::Word, std::string(sql.substr(from, i - from)), from, atLine);
        } else {
            // Two-character symbols are tried first, so "<=" is not split into "<" and "=". Near
            // the end, substr yields one character, which matches none of them.
            static constexpr std::string_view kTwoChar[] = {"<>", "!=", "<=", ">="};
            std::string_view sym;
            for (std::string_view two : kTwoChar) {
                if (sql.substr(i, 2) == two)
                    sym = two;
            }
            if (sym.empty()) {
                // '-' is only a symbol here; the parser joins it with a following number.
                static constexpr std::string_view kOneChar = "=<>(),*;-";
                if (kOneChar.find(c) == std::string_view::npos)
                    return sqlerr::badCharacter(c, atLine);
                sym = sql.substr(i, 1);
            }
            i += sym.size();
            push(TokenKind::Symbol, std::string(sym), from, atLine);
        }
    }
    // The End token takes the last line, so an error at the end of the statement points at that
    // line.
    Token end;
    end.kind = TokenKind::End;
    end.line = line;
    out.push_back(std::move(end));
    return Status::ok();
}

} // namespace dbe::sql

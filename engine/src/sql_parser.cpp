/*
 * Recursive descent parsing turns the token list into a SelectStatement, following the grammar in
 * sql_parser.h. Parser owns the tokens and a cursor m_pos. peek never reads past the list, because
 * tokenize ends it with End and no step consumes End. Conditions descend parseOr, parseAnd,
 * parseNot, parsePredicate, parseOperand, so NOT binds tighter than AND, and AND tighter than OR.
 * Parameter names are gathered on the way and handed to the statement only when the whole parse
 * succeeds. Nesting depth and the count of comparisons are both capped.
 */
#include "sql_parser.h"

#include "ascii.h"
#include "number_text.h"
#include "sql_errors.h"
#include "sql_lexer.h"

namespace dbe::sql {

namespace {

constexpr std::string_view kTableExtension = ".dbf";
// Nesting deeper than this is refused, so a hostile statement cannot exhaust the stack.
constexpr int kMaxDepth = 200;
// Conditions are evaluated and freed recursively, so their number is bounded too.
constexpr int kMaxPredicates = 1000;

class Parser
{
public:
    // The list must end with an End token, which tokenize guarantees; peek depends on it.
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    Status parse(SelectStatement &out)
    {
        if (!peek().isKeyword("select"))
            return unexpected();
        ++m_pos;
        if (peek().isSymbol("*")) {
            ++m_pos;
        } else {
            out.allFields = false;
            for (;;) {
                std::string name;
                if (!takeName(name))
                    return unexpected();
                out.fields.push_back(std::move(name));
                if (!peek().isSymbol(","))
                    break;
                ++m_pos;
            }
        }
        if (!peek().isKeyword("from"))
            return unexpected();
        ++m_pos;
        const Token &table = peek();
        // A quoted table name is taken as written, with no extension added. A bare word gets
        // ".dbf" only when it has no dot: orders becomes orders.dbf, orders.old stays as it is.
        if (table.kind == TokenKind::Text || table.kind == TokenKind::QuotedName) {
            out.table = table.text;
        } else if (table.kind == TokenKind::Word && !isReserved(table)) {
            out.table = table.text;
            if (out.table.find('.') == std::string::npos)
                out.table += kTableExtension;
        } else {
            return unexpected();
        }
        ++m_pos;

        if (peek().isKeyword("where")) {
            ++m_pos;
            Status s = parseOr(out.where, 0);
            if (!s)
                return s;
        }
        if (peek().isKeyword("order")) {
            ++m_pos;
            if (!peek().isKeyword("by"))
                return unexpected();
            ++m_pos;
            for (;;) {
                OrderTerm term;
                if (!takeName(term.field))
                    return unexpected();
                // ASC is accepted but changes nothing, since ascending is the default.
                if (peek().isKeyword("asc")) {
                    ++m_pos;
                } else if (peek().isKeyword("desc")) {
                    term.descending = true;
                    ++m_pos;
                }
                out.orderBy.push_back(std::move(term));
                if (!peek().isSymbol(","))
                    break;
                ++m_pos;
            }
        }
        // One trailing semicolon is allowed; any token after it is an error.
        if (peek().isSymbol(";"))
            ++m_pos;
        if (peek().kind != TokenKind::End)
            return unexpected();
        // Parameters reach the statement only on success; on failure they stay in the parser.
        out.parameters = std::move(m_parameters);
        return Status::ok();
    }

private:
    const Token &peek() const { return m_tokens[m_pos]; }
    Status unexpected() const { return sqlerr::unexpectedToken(peek().raw, peek().line); }

    // Reserved words cannot serve as unquoted names or operands; written as "select" in double
    // quotes, such a word is a QuotedName and is accepted.
    static bool isReserved(const Token &t)
    {
        static constexpr std::string_view kReserved[] = {
            "select", "from", "where", "order", "by", "and", "or", "not", "like", "asc", "desc"};
        for (std::string_view k : kReserved) {
            if (t.isKeyword(k))
                return true;
        }
        return false;
    }

    bool takeName(std::string &name)
    {
        const Token &t = peek();
        if (t.kind == TokenKind::QuotedName || (t.kind == TokenKind::Word && !isReserved(t))) {
            name = t.text;
            ++m_pos;
            return true;
        }
        return false;
    }

    // The loop builds a left-leaning tree: a OR b OR c becomes Or(Or(a,b),c). Its height grows
    // with the chain's length rather than with depth, and the chain is bounded by kMaxPredicates
    // instead.
    Status parseOr(std::unique_ptr<Condition> &out, int depth)
    {
        Status s = parseAnd(out, depth);
        while (s && peek().isKeyword("or")) {
            ++m_pos;
            auto node = std::make_unique<Condition>();
            node->kind = Condition::Kind::Or;
            node->a = std::move(out);
            // depth is passed on unchanged, because the loop does not nest.
            s = parseAnd(node->b, depth);
            out = std::move(node);
        }
        return s;
    }

    Status parseAnd(std::unique_ptr<Condition> &out, int depth)
    {
        Status s = parseNot(out, depth);
        while (s && peek().isKeyword("and")) {
            ++m_pos;
            auto node = std::make_unique<Condition>();
            node->kind = Condition::Kind::And;
            node->a = std::move(out);
            s = parseNot(node->b, depth);
            out = std::move(node);
        }
        return s;
    }

    Status parseNot(std::unique_ptr<Condition> &out, int depth)
    {
        // depth counts only NOT and parentheses: ((a=1)) reaches depth 2, and NOT NOT a=1 also
        // reaches depth 2.
        if (depth > kMaxDepth)
            return sqlerr::tooComplex(peek().line);
        if (peek().isKeyword("not")) {
            ++m_pos;
            auto node = std::make_unique<Condition>();
            node->kind = Condition::Kind::Not;
            // NOT covers a single negation: NOT a=1 AND b=2 parses as (NOT a=1) AND b=2.
            Status s = parseNot(node->a, depth + 1);
            out = std::move(node);
            return s;
        }
        if (peek().isSymbol("(")) {
            ++m_pos;
            Status s = parseOr(out, depth + 1);
            if (!s)
                return s;
            if (!peek().isSymbol(")"))
                return unexpected();
            ++m_pos;
            return Status::ok();
        }
        return parsePredicate(out);
    }

    Status parsePredicate(std::unique_ptr<Condition> &out)
    {
        // The counter covers the whole statement, not one subtree, so it caps the total number of
        // comparisons.
        if (++m_predicates > kMaxPredicates)
            return sqlerr::tooComplex(peek().line);
        auto node = std::make_unique<Condition>();
        Status s = parseOperand(node->left);
        if (!s)
            return s;
        const Token &t = peek();
        // After an operand, NOT can only begin NOT LIKE; any other word after NOT is an error.
        if (t.isKeyword("not") || t.isKeyword("like")) {
            if (t.isKeyword("not")) {
                node->negated = true;
                ++m_pos;
                if (!peek().isKeyword("like"))
                    return unexpected();
            }
            ++m_pos;
            node->kind = Condition::Kind::Like;
        } else if (t.kind == TokenKind::Symbol) {
            static constexpr std::pair<std::string_view, CompareOp> kOps[] = {
                {"=", CompareOp::Equal},        {"<>", CompareOp::NotEqual},
                {"!=", CompareOp::NotEqual},    {"<", CompareOp::Less},
                {">", CompareOp::Greater},      {"<=", CompareOp::LessEqual},
                {">=", CompareOp::GreaterEqual}};
            bool found = false;
            // Every entry is checked; the symbols differ, so at most one matches. Symbols such as
            // "(" match none and are refused.
            for (auto [sym, op] : kOps) {
                if (t.text == sym) {
                    node->op = op;
                    found = true;
                }
            }
            if (!found)
                return unexpected();
            ++m_pos;
            node->kind = Condition::Kind::Compare;
        } else {
            return unexpected();
        }
        // The right side may be any operand kind, so field = field or 'a' = 'b' both parse;
        // whether the types fit is checked when the condition is bound.
        s = parseOperand(node->right);
        if (!s)
            return s;
        out = std::move(node);
        return Status::ok();
    }

    Status parseOperand(Operand &out)
    {
        const Token &t = peek();
        switch (t.kind) {
        case TokenKind::QuotedName:
            out.kind = Operand::Kind::Field;
            out.text = t.text;
            break;
        case TokenKind::Word:
            if (isReserved(t))
                return unexpected();
            out.kind = Operand::Kind::Field;
            out.text = t.text;
            break;
        case TokenKind::Text:
            out.kind = Operand::Kind::Text;
            out.text = t.text;
            break;
        case TokenKind::Number:
            out.kind = Operand::Kind::Number;
            out.text = t.text;
            parseNumberText(t.text, out.number);
            break;
        case TokenKind::Parameter:
            out.kind = Operand::Kind::Parameter;
            out.text = t.text;
            noteParameter(t.text);
            break;
        case TokenKind::Symbol:
            // '-' is a sign only directly before a number token; blanks may come between, so - 5
            // works, while -x is an error. Reading m_pos + 1 cannot run past the list, because the
            // current token is a Symbol, not End.
            if (t.text == "-" && m_tokens[m_pos + 1].kind == TokenKind::Number) {
                ++m_pos;
                out.kind = Operand::Kind::Number;
                // peek is now the number, so "-" plus 5 gives -5; the shared ++m_pos below then
                // moves past the number.
                out.text = "-" + peek().text;
                parseNumberText(out.text, out.number);
                break;
            }
            return unexpected();
        case TokenKind::End:
            return unexpected();
        }
        ++m_pos;
        return Status::ok();
    }

    // Names are compared without regard to case, so :Id and :ID make one entry that keeps the
    // first spelling.
    void noteParameter(const std::string &name)
    {
        for (const std::string &known : m_parameters) {
            if (ascii::equalsNoCase(known, name))
                return;
        }
        m_parameters.push_back(name);
    }

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    std::vector<std::string> m_parameters;
    int m_predicates = 0;
};

} // namespace

Status parseSelect(std::string_view sql, SelectStatement &out)
{
    // out is reset first, so nothing from an earlier statement carries over; after a failure it
    // may hold whatever was parsed up to the error.
    out = SelectStatement();
    std::vector<Token> tokens;
    Status s = tokenize(sql, tokens);
    if (!s)
        return s;
    Parser parser(std::move(tokens));
    return parser.parse(out);
}

} // namespace dbe::sql

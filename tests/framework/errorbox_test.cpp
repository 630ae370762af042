/*
 * Checks two parts of the error box: the text rule that adds a full stop only after a last
 * character whose code is above the full stop's, and the handler runner that turns anything thrown
 * from a handler into one box captioned with the program's name. ErrorBoxTest installs a presenter
 * that records each caption and text instead of opening a box, and restores the previous presenter
 * afterwards. The last test checks that exceptions thrown from an event handler are shown, both
 * for an event sent directly and for one delivered by the running event loop, which then carries
 * on.
 */
#include "errorbox.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include "exceptions.h"
#include "handlers.h"

namespace {

struct TextCase
{
    const char *name; // what the message ends with
    QString message;
    QString shown;
};

// Prints the raw message, so a failing case names its input.
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.message.toStdString();
}

class ErrorBoxTextTest : public testing::TestWithParam<TextCase>
{
};

TEST_P(ErrorBoxTextTest, AppendsAFullStopOnlyAfterCharactersAboveIt)
{
    EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().shown);
}

// SAME expects the message unchanged; DOTTED expects it with a full stop appended.
#define SAME(name, text)                                                                           \
    TextCase                                                                                       \
    {                                                                                              \
        name, QStringLiteral(text), QStringLiteral(text)                                           \
    }
#define DOTTED(name, text)                                                                         \
    TextCase                                                                                       \
    {                                                                                              \
        name, QStringLiteral(text), QStringLiteral(text ".")                                       \
    }

// '/', digits, ':', '?' and letters, Cyrillic included, come after the full stop in code order and
// get one. '!', ',', '-', quotes, parentheses, blank and line break come before it and do not. The
// full stop itself gets none, and an empty message stays empty.
INSTANTIATE_TEST_SUITE_P(
    Rule, ErrorBoxTextTest,
    testing::Values(SAME("Empty", ""), DOTTED("Letter", "Table does not exist"),
                    DOTTED("Digit", "Error 42"), DOTTED("Colon", "Path:"),
                    DOTTED("QuestionMark", "Delete record?"), DOTTED("Slash", "/opt/x/"),
                    DOTTED("CyrillicLetter", "Нет таблицы"), DOTTED("OneCyrillicLetter", "а"),
                    SAME("FullStop", "Done."), SAME("ExclamationMark", "Stop!"),
                    SAME("Comma", "a,"), SAME("Parenthesis", "(a)"), SAME("Quote", "'a'"),
                    SAME("DoubleQuote", "\"a\""), SAME("Blank", "a "), SAME("LineBreak", "line\n"),
                    SAME("Minus", "-")),
    [](const auto &info) { return std::string(info.param.name); });

// Records what the error box would show.
class ErrorBoxTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Installs the recording presenter and keeps the one it replaced, so TearDown can put it
        // back for later tests.
        m_previous = setErrorBoxPresenter([this](const QString &caption, const QString &text) {
            m_shown.push_back({caption, text});
        });
    }
    void TearDown() override { setErrorBoxPresenter(m_previous); }

    std::vector<std::pair<QString, QString>> m_shown;
    ErrorBoxPresenter m_previous;
};

TEST_F(ErrorBoxTest, HandleShowsWhatLeavesAHandler)
{
    struct Case
    {
        const char *name;
        std::function<void()> handler;
        bool completes;
        std::optional<QString> shown;
    };
    // Our exception classes and std exceptions are shown by their message plus a full stop, and
    // anything else as "Unknown exception."; a normal return completes, while EAbort fails
    // silently with no box.
    const Case cases[] = {
        {"NoError", [] {}, true, std::nullopt},
        {"OurException",
         [] { throw EIniFileException(QStringLiteral("Unable to write to /x/fonvik.ini")); }, false,
         QStringLiteral("Unable to write to /x/fonvik.ini.")},
        {"CyrillicMessage", [] { throw EDatabaseError(QStringLiteral("Ошибка")); }, false,
         QStringLiteral("Ошибка.")},
        {"StdException", [] { throw std::runtime_error("disk full"); }, false,
         QStringLiteral("disk full.")},
        {"SomethingElse", [] { throw 42; }, false, QStringLiteral("Unknown exception.")},
        {"Abort", [] { throw EAbort(); }, false, std::nullopt},
    };
    for (const Case &c : cases) {
        m_shown.clear();
        // RunHandler returns true only when the handler returns normally.
        EXPECT_EQ(RunHandler(c.handler), c.completes) << c.name;
        if (!c.shown) {
            EXPECT_TRUE(m_shown.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(m_shown.size(), 1u) << c.name;
        // The caption is the running program's title, which for this binary is its own name.
        EXPECT_EQ(m_shown[0].first, QStringLiteral("errorbox_test")) << c.name;
        EXPECT_EQ(m_shown[0].second, *c.shown) << c.name;
    }
}

TEST_F(ErrorBoxTest, HandleSkipsTheRestOfTheHandler)
{
    int steps = 0;
    RunHandler([&] {
        ++steps;
        throw EDatabaseError(QStringLiteral("stop"));
        // Not reached: the throw leaves the handler, so steps stays at 1.
        ++steps;
    });
    EXPECT_EQ(steps, 1);
}

// A widget whose event handler raises.
class Raiser : public QWidget
{
protected:
    bool event(QEvent *e) override
    {
        // Only the user event type throws, so ordinary widget events still reach QWidget.
        if (e->type() == QEvent::User)
            throw EDatabaseError(QStringLiteral("From the event loop"));
        return QWidget::event(e);
    }
};

TEST_F(ErrorBoxTest, TheApplicationShowsExceptionsFromEventHandlersAndGoesOn)
{
    Raiser raiser;
    QEvent event(QEvent::User);
    // sendEvent delivers at once, so the box is recorded before the next line runs.
    QCoreApplication::sendEvent(&raiser, &event);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].second, QStringLiteral("From the event loop."));

    // The same through the running event loop, which then goes on to its next message.
    bool later = false;
    QCoreApplication::postEvent(&raiser, new QEvent(QEvent::User));
    // If the loop had stopped on the exception, this timer would never set later; it also ends
    // exec.
    QTimer::singleShot(0, [&] {
        later = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_TRUE(later);
    EXPECT_EQ(m_shown.size(), 2u);
}

} // namespace

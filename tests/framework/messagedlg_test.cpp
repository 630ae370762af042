/*
 * Checks the confirmation and error boxes, both as real message boxes and through a replaceable
 * presenter. The real-box tests arm a zero timer before the blocking call; it runs inside the
 * box's modal loop, finds the box as the active modal widget, records what it shows and answers
 * with a key. The stock-box tests install a style that asks for pictures on dialog buttons and
 * check that none appear. The last test swaps in presenters that answer without a box, then
 * restores the previous one.
 */
#include "messagedlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include "exceptions.h"
#include "handlers.h"

namespace {

struct BoxAnswer
{
    const char *name;
    int key; // the key pressed in the real box
    bool expectDelete;
};

class ConfirmDeleteBox : public ::testing::TestWithParam<BoxAnswer>
{
};

// The real box: its caption, text, icon and buttons, answered from the keyboard.
TEST_P(ConfirmDeleteBox, RealBoxLooksAndAnswersAsExpected)
{
    const BoxAnswer answer = GetParam();
    QString seenTitle, seenText, defaultText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        if (box->defaultButton())
            defaultText = box->defaultButton()->text();
        // The key goes to the box itself: Return picks the default button and Escape the
        // cancelling one.
        QTest::keyClick(box, Qt::Key(answer.key));
    });
    const bool deleted = ConfirmDeleteRecord();
    EXPECT_EQ(seenTitle, QStringLiteral("Confirm"));
    EXPECT_EQ(seenText, QStringLiteral("Delete record?"));
    EXPECT_EQ(seenIcon, QMessageBox::Question);
    // Mnemonic ampersands are stripped before comparing the button text.
    EXPECT_EQ(defaultText.remove(QLatin1Char('&')), QStringLiteral("OK"));
    EXPECT_EQ(deleted, answer.expectDelete);
}

INSTANTIATE_TEST_SUITE_P(Keys, ConfirmDeleteBox,
                         ::testing::Values(BoxAnswer{"EnterChoosesOk", Qt::Key_Return, true},
                                           BoxAnswer{"EscChoosesCancel", Qt::Key_Escape, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A desktop theme that has Qt put pictures on the standard buttons of dialogs.
class PicturesOnDialogButtons : public QProxyStyle
{
public:
    // Builds on Fusion, so only the one hint differs from the style restored in TearDown.
    PicturesOnDialogButtons() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Asks for icons on dialog buttons, the case in which Qt would put pictures on the
        // standard buttons.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

struct StockBoxCase
{
    const char *name;
    std::function<void()> show; // shows the real box and returns when it is closed
    QMessageBox::Icon icon;
    QStringList buttons;
};

void PrintTo(const StockBoxCase &c, std::ostream *os)
{
    *os << c.name;
}

class StockBoxes : public ::testing::TestWithParam<StockBoxCase>
{
protected:
    // QApplication takes over the style it is given; TearDown sets a plain Fusion in its place.
    void SetUp() override { QApplication::setStyle(new PicturesOnDialogButtons); }
    void TearDown() override
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
};

TEST_P(StockBoxes, ShowTheirIconTextAndPlainButtons)
{
    const StockBoxCase &c = GetParam();
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QStringList seenButtons;
    int buttonsWithPictures = 0;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenIcon = box->icon();
        // Any icon on any button counts, and texts are gathered for sorting because button order
        // follows the platform's layout.
        for (QAbstractButton *button : box->buttons()) {
            seenButtons << button->text().remove(QLatin1Char('&'));
            if (!button->icon().isNull())
                ++buttonsWithPictures;
        }
        QTest::keyClick(box, Qt::Key_Escape);
    });
    c.show();
    EXPECT_EQ(seenIcon, c.icon);
    seenButtons.sort();
    // Sorted, so Cancel comes before OK.
    EXPECT_EQ(seenButtons, c.buttons);
    EXPECT_EQ(buttonsWithPictures, 0);
}

// The error box is reached through RunHandler with a thrown database error.
INSTANTIATE_TEST_SUITE_P(
    Boxes, StockBoxes,
    ::testing::Values(StockBoxCase{"DeleteConfirmation",
                                   [] { ConfirmDeleteRecord(); },
                                   QMessageBox::Question,
                                   {QStringLiteral("Cancel"), QStringLiteral("OK")}},
                      StockBoxCase{"ErrorBox",
                                   [] {
                                       RunHandler([] {
                                           throw EDatabaseError(QStringLiteral("Table is busy"));
                                       });
                                   },
                                   QMessageBox::Critical,
                                   {QStringLiteral("OK")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MessageDlgPresenter, ReplacedPresenterAnswersAndIsRestored)
{
    std::vector<MessageDlgRequest> asked;
    // This presenter records the request and declines, so ConfirmDeleteRecord returns false; the
    // next one accepts without recording, so exactly one request is kept.
    MessageDlgPresenter previous = setMessageDlgPresenter([&](const MessageDlgRequest &r) {
        asked.push_back(r);
        return false;
    });
    EXPECT_FALSE(ConfirmDeleteRecord());
    setMessageDlgPresenter([](const MessageDlgRequest &) { return true; });
    EXPECT_TRUE(ConfirmDeleteRecord());
    // Puts the previous presenter back, so later tests get real boxes.
    setMessageDlgPresenter(previous);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, QStringLiteral("Confirm"));
    EXPECT_EQ(asked[0].text, QStringLiteral("Delete record?"));
    EXPECT_EQ(asked[0].type, mtConfirmation);
}

} // namespace

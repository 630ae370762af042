/*
 * Checks keyboard and mouse behaviour of the standard controls: the key codes and shift states an
 * edit box reports on key up, which releases it reports, which typed characters its key-press
 * handler can drop, and how buttons, speed buttons, button pictures and wrapped labels behave.
 * EditFixture shows a form with two boxes, focuses the first and logs each key-up it reports,
 * checking that the sender is that box. A held key reports one key-up when let go. A release is
 * reported unless its press went to another window, including one that closed on the press.
 */
#include "stdctrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include "forms.h"

namespace {

struct KeyUp
{
    TKeyCode key;
    TShiftState shift;
};

// A window with two boxes; the first records its events.
class EditFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form.setClientSize(200, 60);
        box = new TEdit(&form);
        other = new TEdit(&form);
        box->setGeometry(0, 0, 100, 21);
        other->setGeometry(0, 30, 100, 21);
        // The key arrives by reference; this handler only records it.
        box->OnKeyUp = [this](QObject *sender, TKeyCode &key, TShiftState shift) {
            EXPECT_EQ(sender, box);
            ups.push_back({key, shift});
        };
        form.show();
        box->setFocus();
    }

    void releaseKey(Qt::Key key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
    {
        // Built by hand so that its auto-repeat flag can be chosen, then sent straight to the box.
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(box, &release);
    }

    TForm form;
    TEdit *box = nullptr;
    TEdit *other = nullptr;
    std::vector<KeyUp> ups;
};

struct ReleaseCase
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    TKeyCode code;
    TShiftState shift;
};

class KeyUpCodes : public EditFixture, public ::testing::WithParamInterface<ReleaseCase>
{
};

TEST_P(KeyUpCodes, ReportsTheVirtualKeyAndShiftState)
{
    const ReleaseCase &c = GetParam();
    QTest::keyRelease(box, c.key, c.modifiers);
    // The modifier keys' own releases follow the key's.
    ASSERT_GE(ups.size(), 1u);
    EXPECT_EQ(ups[0].key, c.code);
    EXPECT_EQ(ups[0].shift, c.shift);
}

// Return and keypad Enter both report 13, and the keypad modifier adds no shift flag; Shift, Ctrl
// and Alt each show as their own flag, and letters and digits report their upper-case character.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyUpCodes,
    ::testing::Values(ReleaseCase{"Return", Qt::Key_Return, Qt::NoModifier, 13, 0},
                      ReleaseCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, 13, 0},
                      ReleaseCase{"ShiftReturn", Qt::Key_Return, Qt::ShiftModifier, 13, ssShift},
                      ReleaseCase{"CtrlReturn", Qt::Key_Return, Qt::ControlModifier, 13, ssCtrl},
                      ReleaseCase{"AltReturn", Qt::Key_Return, Qt::AltModifier, 13, ssAlt},
                      ReleaseCase{"LetterA", Qt::Key_A, Qt::NoModifier, 'A', 0},
                      ReleaseCase{"Digit7", Qt::Key_7, Qt::NoModifier, '7', 0},
                      ReleaseCase{"Escape", Qt::Key_Escape, Qt::NoModifier, 27, 0},
                      ReleaseCase{"F2", Qt::Key_F2, Qt::NoModifier, 0x71, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EditFixture, HeldKeyReportsOneKeyUpWhenLetGo)
{
    // A held key repeats press and release pairs flagged as auto-repeat.
    for (int i = 0; i < 3; ++i)
        releaseKey(Qt::Key_Return, Qt::NoModifier, true);
    // Auto-repeated releases report nothing; only the final real release does.
    EXPECT_TRUE(ups.empty());
    releaseKey(Qt::Key_Return, Qt::NoModifier, false);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].key, VirtualKey::Return);
}

// Where a key's press went before its release reached the box.
enum class PressedIn { Nowhere, TheBox, AnotherBoxOfTheWindow, AnotherWindow, AClosedWindow };

struct StrayCase
{
    const char *name;
    PressedIn pressedIn;
    bool reported;
};

void PrintTo(const StrayCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReleaseAfterAPressElsewhere : public EditFixture,
                                    public ::testing::WithParamInterface<StrayCase>
{
};

TEST_P(ReleaseAfterAPressElsewhere, IsReportedOnlyWhenThePressWasInThisWindow)
{
    const StrayCase &c = GetParam();
    // A second shown window, the other window a press may come from.
    TForm dialog;
    auto *dialogButton = new TButton(&dialog);
    dialog.show();
    switch (c.pressedIn) {
    case PressedIn::Nowhere:
        break;
    case PressedIn::TheBox:
        QTest::keyPress(box, Qt::Key_Return);
        break;
    case PressedIn::AnotherBoxOfTheWindow:
        QTest::keyPress(other, Qt::Key_Return);
        break;
    case PressedIn::AnotherWindow:
        QTest::keyPress(dialogButton, Qt::Key_Return);
        break;
    case PressedIn::AClosedWindow: {
        // A message box that Enter closes on its press, and is gone before the release.
        auto *closing = new TForm;
        auto *closingButton = new TButton(closing);
        closing->show();
        // Clicking deletes the window later, so Enter's press closes it by destroying it.
        QObject::connect(closingButton, &QPushButton::clicked, closing, &QObject::deleteLater);
        QTest::keyPress(closingButton, Qt::Key_Return);
        // Runs the deferred delete now, so the window is gone before the release reaches the box.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        break;
    }
    }
    // A release in the box whose press, if any, went elsewhere; whether it is reported depends on
    // where that was.
    QTest::keyRelease(box, Qt::Key_Return);
    EXPECT_EQ(ups.size(), c.reported ? 1u : 0u);

    // The next key pressed and released in the box is reported as usual.
    ups.clear();
    // A full press and release in the box reports again, so a skipped stray release leaves nothing
    // behind.
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].key, VirtualKey::Return);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, ReleaseAfterAPressElsewhere,
    ::testing::Values(StrayCase{"PressNotSeen", PressedIn::Nowhere, true},
                      StrayCase{"PressedInTheBox", PressedIn::TheBox, true},
                      StrayCase{"PressedInAnotherBoxOfTheWindow", PressedIn::AnotherBoxOfTheWindow,
                                true},
                      StrayCase{"PressedInAnotherWindow", PressedIn::AnotherWindow, false},
                      StrayCase{"PressedInAWindowThatClosedOnIt", PressedIn::AClosedWindow, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EditFixture, KeyPressHandlerDiscardsCharactersSetToZero)
{
    std::vector<int> offered;
    // Each typed character is offered as a char, and setting it to 0 drops it, as done here for
    // 'x' and the blank.
    box->OnKeyPress = [&](QObject *, char &key) {
        offered.push_back(uchar(key));
        if (key == 'x' || key == ' ')
            key = 0;
    };
    QTest::keyClicks(box, QStringLiteral("ax b"));
    // Typing "ax b" leaves "ab" because the 'x' and the blank were zeroed.
    EXPECT_EQ(box->text(), QStringLiteral("ab"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), QStringLiteral("a"));
    // Backspace and Return are offered too, as 8 and 13; Backspace still deletes, and Return adds
    // nothing.
    EXPECT_EQ(offered, (std::vector<int>{'a', 'x', ' ', 'b', 8, 13}));
}

TEST_F(EditFixture, PastedTextIsNotOfferedToKeyPress)
{
    int offered = 0;
    box->OnKeyPress = [&](QObject *, char &key) {
        ++offered;
        key = 0;
    };
    QApplication::clipboard()->setText(QStringLiteral("12x"));
    // Pasting inserts the whole text, 'x' included, without passing through the key-press handler.
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("12x"));
    EXPECT_EQ(offered, 0);
}

TEST(ButtonTest, EnterAndSpacePressAFocusedButton)
{
    TForm form;
    auto *button = new TButton(&form);
    int clicks = 0;
    button->OnClick = [&](QObject *) { ++clicks; };
    form.show();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
    // Escape does not click, so the count stays at 2.
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_EQ(clicks, 2);
}

TEST(SpeedButtonTest, NeverTakesFocusButClicks)
{
    TForm form;
    auto *edit = new TEdit(&form);
    auto *speed = new TSpeedButton(&form);
    speed->setGeometry(0, 30, 23, 22);
    int clicks = 0;
    speed->OnClick = [&](QObject *) { ++clicks; };
    form.show();
    edit->setFocus();
    QTest::mouseClick(speed, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // With no focus policy the click leaves the focus on the edit box.
    EXPECT_EQ(speed->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(speed->hasFocus());
}

TEST(SpeedButtonTest, LowerLeftColourIsTransparent)
{
    // A 3 by 2 picture in one colour with one black and one white pixel; the lower-left pixel at
    // (0, 1) supplies the colour made transparent.
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(QColor(128, 128, 0));
    picture.setPixel(1, 0, qRgb(0, 0, 0));
    picture.setPixel(2, 1, qRgb(255, 255, 255));
    const QImage out = TransparentFromCorner(QPixmap::fromImage(picture)).toImage();
    EXPECT_EQ(qAlpha(out.pixel(0, 1)), 0);
    // Every pixel of the corner's colour turns transparent, not only the corner, while the other
    // colours come through unchanged and opaque.
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    EXPECT_EQ(out.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(2, 1), qRgb(255, 255, 255));
}

TEST(LabelTest, WrapsAtWordsWithinItsWidthAndTakesTheWidestLine)
{
    TForm form;
    auto *label = new TLabel(&form);
    const QFontMetrics fm(label->font());
    // One pixel wider than the wider of the two intended lines, so each line fits but neither can
    // take the next word.
    const int limit = std::max(fm.horizontalAdvance(QStringLiteral("aaaa bb")),
                               fm.horizontalAdvance(QStringLiteral("cccccc d"))) +
                      1;
    label->setGeometry(0, 0, limit, 10);
    label->setText(QStringLiteral("aaaa bb cccccc d"));
    label->setWordWrapping(true);
    // fitToText shrinks the label to its widest wrapped line and gives it one font line of height
    // for each wrapped line.
    label->fitToText();
    EXPECT_EQ(label->wrappedLines(),
              (QStringList{QStringLiteral("aaaa bb"), QStringLiteral("cccccc d")}));
    EXPECT_EQ(label->width(), std::max(fm.horizontalAdvance(QStringLiteral("aaaa bb")),
                                       fm.horizontalAdvance(QStringLiteral("cccccc d"))));
    EXPECT_EQ(label->height(), 2 * fm.height());
}

} // namespace

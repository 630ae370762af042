/*
 * Checks the form class: fixed client size, position and default font, which title-bar buttons
 * each border style offers, how the outer width relates to the client width, and modal showing.
 * The modal tests arm a zero timer before showModal, so the click or close request runs inside the
 * modal loop. showModal then returns the result and leaves the form hidden. A close request from
 * the window manager ends a modal showing only on a frame with a close box, while the program's
 * own close() ends it even on a dialog frame.
 */
#include "forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include "stdctrls.h"
#include "windowhints.h"

namespace {

TEST(FormTest, FixedClientSizePositionAndFont)
{
    TForm form;
    form.setClientSize(782, 459);
    form.setPosition(186, 129);
    EXPECT_EQ(form.size(), QSize(782, 459));
    // Equal minimum and maximum sizes keep the user from resizing the form.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.pos(), QPoint(186, 129));
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.font().family(), QStringLiteral("MS Sans Serif"));
    // The substitute that is drawn carries Cyrillic letters.
    EXPECT_TRUE(QFontMetrics(form.font()).inFont(QChar(0x0424)));
}

TEST(FormTest, BorderStylesOfferNoMaximize)
{
    TForm single;
    EXPECT_FALSE(single.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(single.windowFlags() & Qt::WindowMinimizeButtonHint);
    TForm dialog;
    dialog.setBorderStyle(TBorderStyle::bsDialog);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
}

TEST(FormTest, OuterWidthCountsTheFrame)
{
    TForm form;
    form.setBorderStyle(TBorderStyle::bsDialog);
    form.setClientSize(232, 171);
    form.setOuterWidth(245);
    EXPECT_EQ(form.outerWidth(), 245);
    // The client width is the outer width less the frame on both sides.
    EXPECT_EQ(form.clientWidth(), 245 - 2 * TForm::frameWidth(TBorderStyle::bsDialog));
}

TEST(FormTest, ShowModalReturnsTheButtonsResultAndHides)
{
    TForm form;
    auto *button = new TButton(&form);
    button->setModalResult(mrOk);
    // Two rounds show that the same form can be shown modally again after it hides.
    for (int round = 0; round < 2; ++round) {
        // Queued so that it runs inside the modal loop that showModal starts next.
        QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        EXPECT_EQ(form.showModal(), mrOk);
        EXPECT_FALSE(form.isVisible());
    }
}

struct CloseCase
{
    const char *name;
    TBorderStyle border;
    bool fromWindowManager; // a spontaneous close event; else the program's own close()
    bool ends;              // the modal showing ends (with mrCancel)
};

void PrintTo(const CloseCase &c, std::ostream *os)
{
    *os << c.name;
}

class CloseRequestWhileShownModally : public ::testing::TestWithParam<CloseCase>
{
};

TEST_P(CloseRequestWhileShownModally, EndsTheShowingOnlyWhereTheFrameHasACloseBox)
{
    const CloseCase &c = GetParam();
    TForm form;
    form.setBorderStyle(c.border);
    auto *ok = new TButton(&form);
    ok->setModalResult(mrOk);
    bool shownAfterRequest = false;
    QTimer::singleShot(0, &form, [&] {
        if (c.fromWindowManager) {
            QCloseEvent request;
            // As the platform delivers it: sendEvent() would mark it as the program's own.
            QSpontaneKeyEvent::setSpontaneous(&request);
            QApplication::instance()->notify(&form, &request);
        } else {
            form.close();
        }
        // Still shown with no result means the request was ignored; clicking OK then ends the
        // showing with mrOk.
        shownAfterRequest = form.isVisible() && form.modalResult() == mrNone;
        if (shownAfterRequest)
            QTest::mouseClick(ok, Qt::LeftButton);
    });
    const int result = form.showModal();
    EXPECT_EQ(shownAfterRequest, !c.ends);
    EXPECT_EQ(result, c.ends ? mrCancel : mrOk);
    EXPECT_FALSE(form.isVisible());
}

// A single frame has a close box and a dialog frame does not, so only the window manager's close
// of the dialog is ignored.
INSTANTIATE_TEST_SUITE_P(Requests, CloseRequestWhileShownModally,
                         ::testing::Values(CloseCase{"WindowManagerClosesADialogFrame",
                                                     TBorderStyle::bsDialog, true, false},
                                           CloseCase{"WindowManagerClosesASingleFrame",
                                                     TBorderStyle::bsSingle, true, true},
                                           CloseCase{"ProgramClosesADialogFrame",
                                                     TBorderStyle::bsDialog, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FormTest, DialogFrameAsksForCaptionAndBorderOnly)
{
    // flags: functions and decorations; functions: move; decorations: border and title.
    EXPECT_EQ(MotifWmHints::dialogFrame(), (MotifWmHints::Values{0x3, 0x4, 0xa, 0x0, 0x0}));
}

} // namespace

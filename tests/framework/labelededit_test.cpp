/*
 * Checks that a labelled edit box keeps its label on the same parent, left-aligned with the box
 * and a set spacing above it, follows when the box moves, and shows, hides and is deleted together
 * with the box.
 */
#include "labelededit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace {

struct PlacementCase
{
    int left, top, width, height;
    int spacing;
};

class LabeledEditPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

// The label sits left-aligned with the box, `spacing` pixels above it, whichever of the
// box's placement and the label's caption came first.
TEST_P(LabeledEditPlacement, LabelSitsAboveTheBox)
{
    const PlacementCase c = GetParam();
    QWidget parent;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    parent.setFont(font);
    TLabeledEdit edit(&parent);
    edit.setLabelSpacing(c.spacing);
    edit.setBounds(c.left, c.top, c.width, c.height);
    edit.setLabelCaption(QStringLiteral("Путь к базе"));
    const QRect label = edit.editLabel()->geometry();
    EXPECT_EQ(label.left(), c.left);
    // bottom() is inclusive, so bottom() + 1 is the first row below the label; with top 16 and
    // spacing 3 the label's last row must be 12.
    EXPECT_EQ(label.bottom() + 1 + c.spacing, c.top);
    EXPECT_GT(label.width(), 0);
    EXPECT_EQ(edit.editLabel()->parentWidget(), &parent);

    parent.show();
    // Moving the box after the parent is shown checks that the label follows later moves too, not
    // only the first placement.
    edit.move(c.left + 10, c.top + 20);
    EXPECT_EQ(edit.editLabel()->geometry().left(), c.left + 10);
    EXPECT_EQ(edit.editLabel()->geometry().bottom() + 1 + c.spacing, c.top + 20);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabeledEditPlacement,
                         ::testing::Values(PlacementCase{312, 16, 289, 21, 3},
                                           PlacementCase{0, 16, 305, 21, 3},
                                           PlacementCase{5, 40, 100, 21, 0}),
                         [](const auto &info) {
                             return "Left" + std::to_string(info.param.left) + "Spacing" +
                                    std::to_string(info.param.spacing);
                         });

TEST(LabeledEdit, LabelFollowsVisibilityAndGoesWithTheBox)
{
    QWidget parent;
    auto *edit = new TLabeledEdit(&parent);
    edit->setLabelCaption(QStringLiteral("Название организации"));
    parent.show();
    EXPECT_TRUE(edit->editLabel()->isVisible());
    edit->hide();
    EXPECT_FALSE(edit->editLabel()->isVisible());
    QPointer<QLabel> label = edit->editLabel();
    delete edit;
    // Deleting the box destroys its label, so the guarded pointer turns null.
    EXPECT_TRUE(label.isNull());
}

} // namespace

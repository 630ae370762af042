/*
 * Shows a modal OK/Cancel question box and turns the answer into a bool, unless a presenter
 * function has been installed, in which case the request goes to that function instead. The
 * presenter lives in one function-local static shared by setMessageDlgPresenter and MessageDlg.
 * ConfirmDeleteRecord builds a fixed confirmation request and takes the same path.
 */
#include "messagedlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "frameworktexts.h"

namespace {

bool showRealBox(const MessageDlgRequest &request)
{
    QMessageBox::Icon icon = QMessageBox::Question;
    // Question is both the starting value and the confirmation icon, so each of the four types
    // ends with its matching icon.
    switch (request.type) {
    case mtWarning:
        icon = QMessageBox::Warning;
        break;
    case mtError:
        icon = QMessageBox::Critical;
        break;
    case mtInformation:
        icon = QMessageBox::Information;
        break;
    case mtConfirmation:
        icon = QMessageBox::Question;
        break;
    }
    QMessageBox box(icon, request.caption, request.text, QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    // This comes after the constructor has added OK and Cancel, since it only clears the icons of
    // buttons the box already has.
    UseStockLook(box);
    // Centred on the screen, not on the window that asked.
    box.adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        QSize size = box.sizeHint();
        box.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    return box.exec() == QMessageBox::Ok;
}

MessageDlgPresenter &presenter()
{
    static MessageDlgPresenter current;
    return current;
}

} // namespace

void UseStockLook(QMessageBox &box)
{
    for (QAbstractButton *button : box.buttons())
        button->setIcon(QIcon());
}

MessageDlgPresenter setMessageDlgPresenter(MessageDlgPresenter next)
{
    // The moved-from static is overwritten on the next line, so the old presenter is handed back
    // whole and the new one replaces it.
    MessageDlgPresenter previous = std::move(presenter());
    presenter() = std::move(next);
    return previous;
}

bool MessageDlg(const MessageDlgRequest &request)
{
    // An empty std::function tests false, so setting an empty presenter falls back to the real
    // box.
    if (presenter())
        return presenter()(request);
    return showRealBox(request);
}

bool ConfirmDeleteRecord()
{
    MessageDlgRequest request;
    request.caption = QString::fromLatin1(FrameworkMessages::kConfirmCaption);
    request.text = QString::fromLatin1(FrameworkMessages::kDeleteRecordQuestion);
    request.type = mtConfirmation;
    return MessageDlg(request);
}

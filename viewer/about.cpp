/*
 * Builds the About window in code: a logo, five bold labels and an Ok button, with the window's
 * width fitted to the title label and the button centred in it. Clicking the mail or web label
 * passes a link to the link opener. The opener is a function-local static that starts as the
 * desktop's URL handler and can be swapped through SetLinkOpener. AboutBox is the shared instance
 * that main() sets.
 */
#include "about.h"

#include <cmath>

#include <QDesktopServices>
#include <QPixmap>

namespace {

const QString kMakerMail = QStringLiteral("fonvik@telbase.example");
const QString kMakerWeb = QStringLiteral("https://www.telbase.example/");

TLinkOpener &linkOpener()
{
    // Created on first use, so the desktop handler is in place before any click or SetLinkOpener
    // call reaches it.
    static TLinkOpener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// Returns a bold FormFont of the given pixel height, underlined on request; the text colour is set
// separately by setTextColour.
QFont labelFont(int pixels, const QColor &, bool underline = false)
{
    QFont font = FormFont(pixels);
    font.setBold(true);
    font.setUnderline(underline);
    return font;
}

void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    w->setPalette(pal);
}

} // namespace

TAboutBox *AboutBox = nullptr;

TLinkOpener SetLinkOpener(TLinkOpener opener)
{
    // Moves the current opener out and the new one in, and returns the previous one so a caller
    // can put it back.
    TLinkOpener previous = std::move(linkOpener());
    linkOpener() = std::move(opener);
    return previous;
}

// Example: (232 - 75) / 2 = 78.5 rounds to 78, while (234 - 75) / 2 = 79.5 rounds to 80.
int CentredButtonLeft(int outerWidth, int buttonWidth)
{
    // The default floating-point rounding mode rounds a half to the even neighbour.
    return int(std::nearbyint((outerWidth - buttonWidth) / 2.0));
}

QUrl TAboutBox::mailLink()
{
    // Prefixes the mailto: scheme to the same address that Label4 shows.
    return QUrl(QStringLiteral("mailto:") + kMakerMail);
}

QUrl TAboutBox::webLink()
{
    return QUrl(kMakerWeb);
}

TAboutBox::TAboutBox(QWidget *parent) : TForm(parent)
{
    // The layout.
    setCaption(QStringLiteral("О программе..."));
    setBorderStyle(TBorderStyle::bsDialog);
    setClientSize(232, 171);
    setPosition(290, 188);
    setWindowIcon(QIcon(QStringLiteral(":/viewer/fonvik.png")));

    Image1 = new TImage(this);
    Image1->move(0, 0);
    Image1->resize(71, 71);
    Image1->setPicture(QPixmap(QStringLiteral(":/viewer/logo.jpg")));
    Image1->setAccessibleName(QStringLiteral("Логотип"));

    Label1 = new TLabel(this);
    Label1->setGeometry(76, 0, 149, 39);
    Label1->setFont(labelFont(12, Qt::red));
    setTextColour(Label1, Qt::red);
    Label1->setText(QStringLiteral("Телефонный справочник организации"));
    Label1->setWordWrapping(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Label2 = new TLabel(this);
    Label2->setGeometry(88, 40, 92, 20);
    Label2->setFont(labelFont(16, Qt::blue));
    setTextColour(Label2, Qt::blue);
    Label2->setText(QStringLiteral("Версия 1.0"));

    Label3 = new TLabel(this);
    Label3->setGeometry(3, 72, 176, 13);
    Label3->setFont(labelFont(12, Qt::black));
    Label3->setText(QStringLiteral("© Telbase, 2026"));

    Label4 = new TLabel(this);
    Label4->setGeometry(3, 96, 192, 16);
    Label4->setFont(labelFont(15, Qt::blue, true));
    setTextColour(Label4, Qt::blue);
    Label4->setText(QStringLiteral("E-mail: ") + kMakerMail);
    Label4->setCursor(Qt::PointingHandCursor);

    Label5 = new TLabel(this);
    Label5->setGeometry(4, 117, 118, 15);
    // The web label uses a fixed Times New Roman font rather than FormFont.
    QFont webFont(QStringLiteral("Times New Roman"));
    webFont.setPixelSize(12);
    webFont.setBold(true);
    webFont.setUnderline(true);
    Label5->setFont(webFont);
    setTextColour(Label5, Qt::blue);
    Label5->setText(kMakerWeb);
    Label5->setCursor(Qt::PointingHandCursor);

    Button1 = new TButton(this);
    Button1->setGeometry(72, 141, 75, 25);
    QFont buttonFont = FormFont(15);
    buttonFont.setBold(true);
    Button1->setFont(buttonFont);
    Button1->setText(QStringLiteral("Ok"));
    Button1->setModalResult(mrOk);
    Button1->setFocusPolicy(Qt::StrongFocus);
    Button1->setAccessibleDescription(QStringLiteral("Закрыть окно"));

    // Every label fits itself to its text once the window is loaded.
    for (TLabel *label : {Label1, Label2, Label3, Label4, Label5}) {
        label->setFocusPolicy(Qt::NoFocus);
        label->fitToText();
    }
    Image1->setFocusPolicy(Qt::NoFocus);
    // Focus given to the window passes on to Ok, the only control here still able to take it.
    setFocusProxy(Button1);
    Button1->setFocus();

    Label4->OnClick = [this](QObject *sender) { Label4Click(sender); };
    Label5->OnClick = [this](QObject *sender) { Label5Click(sender); };

    // Runs last, once Label1 has fitted itself and Button1 exists, since both feed the width and
    // the centring.
    FormCreate(this);
}

void TAboutBox::FormCreate(QObject *)
{
    // This window is the program's AboutBox (the program creates only one).
    setOuterWidth(Label1->x() + Label1->width() + 20);
    // Example: with Label1 still at 76 + 149, the outer width is 245 and the 75-wide button moves
    // to (245 - 75) / 2 = 85.
    Button1->move(CentredButtonLeft(outerWidth(), Button1->width()), Button1->y());
}

void TAboutBox::Label4Click(QObject *)
{
    // The desktop's answer is not looked at: a link that cannot be opened changes nothing.
    linkOpener()(mailLink());
}

void TAboutBox::Label5Click(QObject *)
{
    // Like the mail label, the web label ignores whether the link opened.
    linkOpener()(webLink());
}

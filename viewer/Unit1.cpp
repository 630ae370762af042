/*
 * Builds the viewer's main window in code and drives every search through one query over the
 * directory table. Construction creates the widgets, lays out the grid columns and search boxes,
 * and wires the key and click handlers. It then runs FormCreate, which reads the settings into the
 * shared table path and shows the full list. Each search rebuilds the query's statement from
 * selectLine(), which quotes that path, adds a where clause for the box that was used, and clears
 * the other boxes so only one filter applies at a time.
 */
#include "Unit1.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>

#include "about.h"
#include "directory.h"
#include "enginelocation.h"
#include "handlers.h"
#include "inifile.h"
#include "programfolder.h"
#include "settingsfile.h"
#include "sysutils.h"

TForm1 *Form1 = nullptr;

namespace {

// The unit's table path (see TablePath()).
QString g_tablePath;

const QString kTableFile = QLatin1String(Directory::ViewerTableFileName);
const QString kDefaultName = QStringLiteral("организации");
const QString kTitle = QStringLiteral("Телефонный справочник ");
const QString kDesignTitle = QStringLiteral("Телефонный справочник организации");
const QString kOrderLine = QStringLiteral("ORDER BY FIO");

const QString kTextHint = QStringLiteral("Для поиска введите фрагмент текста и нажмите \"Enter\"");
const QString kNumberHint =
    QStringLiteral("Для поиска введите номер (используйте только цифры) и нажмите \"Enter\"");
const QString kGridHint = QStringLiteral("Список телефонных номеров");
const QString kCancelFilterHint = QStringLiteral("Отменить фильтр");
const QString kCopyCaption = QStringLiteral("Копировать");

// What a screen reader says of a control beyond its name.
const QString kGridDescription =
    QStringLiteral("Только для просмотра. Ctrl+C копирует текущую запись");
const QString kCancelFilterDescription =
    QStringLiteral("Очищает поля поиска и показывает весь список");
const QString kAboutDescription =
    QStringLiteral("Название программы, версия и адреса разработчика");

// Reads the current g_tablePath, so a statement built before FormCreate names an empty path; a
// folder O'Neil appears as O''Neil inside the quotes.
QString selectLine()
{
    return QStringLiteral("select * from '") + QuotedSqlText(g_tablePath) + QStringLiteral("'");
}

} // namespace

const QString &TablePath()
{
    return g_tablePath;
}

QString QuotedSqlText(const QString &text)
{
    // A quote inside quoted statement text is written twice, so a name like O'Neil or a
    // folder holding a quote cannot end the text early.
    QString quoted = text;
    // Example: O'Neil becomes O''Neil; text without a quote comes back unchanged.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return quoted;
}

TForm1::TForm1(QWidget *parent) : TForm(parent)
{
    // One main window per program run: its table path starts empty with it.
    g_tablePath.clear();

    setCaption(kDesignTitle);
    setClientSize(782, 459);
    setPosition(186, 129);
    setWindowIcon(QIcon(QStringLiteral(":/viewer/fonvik.png")));

    // Members in their declared order.
    DBGrid1 = new TDBGrid(this);
    DataSource1 = new TDataSource(this);
    Query1 = new TQuery(this);
    Edit1 = new TEdit(this);
    Edit2 = new TEdit(this);
    Edit3 = new TEdit(this);
    Edit4 = new TEdit(this);
    SpeedButton1 = new TSpeedButton(this);
    Edit5 = new TEdit(this);
    BitBtn1 = new TBitBtn(this);
    PopupMenu1 = new QMenu(this);
    Copy1 = new QAction(this);

    DataSource1->SetDataSet(Query1);

    DBGrid1->setGeometry(0, 56, 785, 401);
    DBGrid1->setToolTip(kGridHint);
    DBGrid1->setReadOnly(true);
    DBGrid1->setOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                        dgRowSelect | dgConfirmDelete | dgCancelOnExit);
    // The fields and their titles in display order; alignment and width are the viewer's.
    const struct
    {
        Qt::Alignment titleAlignment;
        int width;
    } looks[Directory::FieldCount] = {
        {Qt::AlignHCenter, 200},
        {Qt::AlignHCenter, 150},
        {Qt::AlignLeft, 150},
        {Qt::AlignHCenter, TColumn::kDefaultWidth},
        {Qt::AlignHCenter, TColumn::kDefaultWidth},
        {Qt::AlignHCenter, 100},
        {Qt::AlignLeft, 100},
    };
    // One look per field, indexed like Directory::FieldName(i): field 0 gets a centred title and
    // width 200, while fields 3 and 4 get the grid's default width.
    QList<TColumn> columns;
    for (int i = 0; i < Directory::FieldCount; ++i)
        columns << TColumn{Directory::FieldName(i), Directory::ViewerTitle(i),
                           looks[i].titleAlignment, looks[i].width};
    DBGrid1->setColumns(columns);
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setAccessibleName(kGridHint);
    DBGrid1->setAccessibleDescription(kGridDescription);

    Copy1->setText(kCopyCaption);
    Copy1->setShortcut(QKeySequence::Copy);
    PopupMenu1->addAction(Copy1);
    DBGrid1->setPopupMenu(PopupMenu1);

    Edit1->setGeometry(18, 8, 199, 21);
    Edit1->setToolTip(kTextHint);
    Edit2->setGeometry(220, 8, 141, 21);
    Edit2->setToolTip(kTextHint);
    Edit3->setGeometry(511, 8, 69, 21);
    Edit3->setToolTip(kNumberHint);
    Edit4->setGeometry(584, 8, 72, 21);
    Edit4->setToolTip(kNumberHint);
    Edit5->setGeometry(660, 7, 93, 21);
    Edit5->setToolTip(kNumberHint);
    // A screen reader names each box by the column it searches, the title above it, and
    // reads its hint as its description.
    const struct
    {
        TEdit *box;
        int column;
    } searched[] = {{Edit1, 0}, {Edit2, 1}, {Edit3, 3}, {Edit4, 4}, {Edit5, 5}};
    for (const auto &[box, column] : searched) {
        // The indices skip column 2, which has no search box; the lookup relies on setColumns
        // having run above.
        box->setAccessibleName(DBGrid1->columns().at(column).title);
        box->setAccessibleDescription(box->toolTip());
    }

    BitBtn1->setGeometry(384, 8, 83, 25);
    BitBtn1->setText(QStringLiteral("О программе"));
    BitBtn1->setAccessibleDescription(kAboutDescription);

    SpeedButton1->setGeometry(8, 32, 23, 22);
    SpeedButton1->setToolTip(kCancelFilterHint);
    SpeedButton1->setGlyph(QPixmap(QStringLiteral(":/viewer/cancelfilter.png")));
    SpeedButton1->setAccessibleName(kCancelFilterHint);
    SpeedButton1->setAccessibleDescription(kCancelFilterDescription);

    // Tab order: the grid, the five boxes, the About button; the cancel-filter button
    // takes no focus.
    setTabOrder(DBGrid1, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, Edit4);
    setTabOrder(Edit4, Edit5);
    setTabOrder(Edit5, BitBtn1);
    setTabOrder(BitBtn1, DBGrid1);
    // Focus starts on the grid rather than on a search box.
    DBGrid1->setFocus();

    Edit1->OnKeyUp = [this](QObject *s, TKeyCode &k, TShiftState sh) { Edit1KeyUp(s, k, sh); };
    Edit2->OnKeyUp = [this](QObject *s, TKeyCode &k, TShiftState sh) { Edit2KeyUp(s, k, sh); };
    Edit3->OnKeyUp = [this](QObject *s, TKeyCode &k, TShiftState sh) { Edit3KeyUp(s, k, sh); };
    Edit4->OnKeyUp = [this](QObject *s, TKeyCode &k, TShiftState sh) { Edit4KeyUp(s, k, sh); };
    Edit5->OnKeyUp = [this](QObject *s, TKeyCode &k, TShiftState sh) { Edit5KeyUp(s, k, sh); };
    // One filter serves the three number boxes; the name and department boxes take any character.
    for (TEdit *box : {Edit3, Edit4, Edit5})
        box->OnKeyPress = [this](QObject *s, char &k) { Edit5KeyPress(s, k); };
    SpeedButton1->OnClick = [this](QObject *s) { SpeedButton1Click(s); };
    BitBtn1->OnClick = [this](QObject *s) { BitBtn1Click(s); };
    // Like FormCreate below, the copy runs through RunHandler rather than straight from the
    // signal.
    connect(Copy1, &QAction::triggered, this,
            [this] { RunHandler([this] { Copy1Click(Copy1); }); });

    // FormCreate runs last, once every widget and handler exists, because it clears the boxes and
    // opens the query.
    RunHandler([this] { FormCreate(this); });
}

TForm1::~TForm1()
{
    // The grid and the data source go before the query they show, and all three while
    // the window is still whole.
    delete DBGrid1;
    delete DataSource1;
    delete Query1;
}

void TForm1::FormCreate(QObject *)
{
    // The engine library is located before ShowFullList opens the first query at the end.
    LocateEngineLibrary();
    QString name;
    {
        // The settings file sits in the program folder; the ini object lives only inside this
        // block.
        const TIniFile ini(ProgramFolder::path() + SettingsFile::FileName);
        name = ini.ReadString(SettingsFile::Section, SettingsFile::ViewerNameKey, kDefaultName);
        // With no base folder in the settings, the table is looked for in the program folder
        // itself.
        g_tablePath =
            ini.ReadString(SettingsFile::Section, SettingsFile::BaseKey, ProgramFolder::path());
    }
    // The table file name is appended directly to the base folder exactly as it was read.
    g_tablePath += kTableFile;
    // A name read as empty also falls back to the default, so the caption never ends at kTitle's
    // bare trailing space.
    if (name.isEmpty())
        name = kDefaultName;
    setCaption(kTitle + name);
    for (TEdit *box : {Edit1, Edit2, Edit3, Edit4, Edit5})
        box->clear();
    ShowFullList();
}

void TForm1::ShowFullList()
{
    // The query is closed before its statement text changes and is reopened afterwards; the full
    // list is every row of the quoted table, ordered by FIO.
    Query1->Close();
    Query1->SQL.Clear();
    Query1->SQL.Add(selectLine());
    Query1->SQL.Add(kOrderLine);
    Query1->Open();
}

void TForm1::BitBtn1Click(QObject *)
{
    // AboutBox stays nullptr until main() creates it after this window; until then the click does
    // nothing.
    if (AboutBox)
        AboutBox->showModal();
}

void TForm1::SpeedButton1Click(QObject *)
{
    // nullptr matches no box, so all five are emptied.
    EmptyBoxesExcept(nullptr);
    ShowFullList();
}

void TForm1::EmptyBoxesExcept(const TEdit *keep)
{
    for (TEdit *box : {Edit1, Edit2, Edit3, Edit4, Edit5}) {
        if (box != keep)
            box->clear();
    }
}

void TForm1::FragmentSearch(TEdit *box, const QString &column)
{
    EmptyBoxesExcept(box);
    Query1->Close();
    Query1->SQL.Clear();
    Query1->SQL.Add(selectLine());
    // Example: Edit1 holding Ivan gives where FIO like '%Ivan%', which matches the fragment
    // anywhere in the field; a quote typed into the box is doubled.
    Query1->SQL.Add(QStringLiteral("where ") + column + QStringLiteral(" like '%") +
                    QuotedSqlText(box->text()) + QStringLiteral("%'"));
    Query1->SQL.Add(kOrderLine);
    Query1->Open();
}

void TForm1::NumberSearch(TEdit *box, const QString &column)
{
    EmptyBoxesExcept(box);
    Query1->Close();
    Query1->SQL.Clear();
    Query1->SQL.Add(selectLine());
    // The parameter takes the column's own name, for example where nvnutr=:nvnutr for Edit4, and
    // this line is added before ParamByName looks the parameter up.
    Query1->SQL.Add(QStringLiteral("where ") + column + QStringLiteral("=:") + column);
    // The typed digits are converted to an integer, so the match is by value, not by text
    // fragment.
    const qint32 value = StrToInt(box->text());
    Query1->ParamByName(column)->SetAsInteger(value);
    Query1->SQL.Add(kOrderLine);
    Query1->Open();
}

void TForm1::Edit1KeyUp(QObject *, TKeyCode &key, TShiftState)
{
    // The search runs when Enter is released; other keys only edit the text.
    if (key == VirtualKey::Return)
        FragmentSearch(Edit1, QStringLiteral("FIO"));
}

void TForm1::Edit2KeyUp(QObject *, TKeyCode &key, TShiftState)
{
    if (key == VirtualKey::Return)
        FragmentSearch(Edit2, QStringLiteral("Otdel"));
}

void TForm1::Edit3KeyUp(QObject *, TKeyCode &key, TShiftState)
{
    if (key == VirtualKey::Return)
        NumberSearch(Edit3, QStringLiteral("kab"));
}

void TForm1::Edit4KeyUp(QObject *, TKeyCode &key, TShiftState)
{
    if (key == VirtualKey::Return)
        NumberSearch(Edit4, QStringLiteral("nvnutr"));
}

void TForm1::Edit5KeyUp(QObject *, TKeyCode &key, TShiftState)
{
    if (key == VirtualKey::Return)
        NumberSearch(Edit5, QStringLiteral("ngorod"));
}

void TForm1::Copy1Click(QObject *)
{
    const QString entry = DBGrid1->currentRowText();
    if (!entry.isEmpty())
        QGuiApplication::clipboard()->setText(entry);
}

void TForm1::Edit5KeyPress(QObject *, char &key)
{
    // Only Backspace, Enter and the ASCII digits pass; any other key is changed to TypedChar::None
    // before the box receives it.
    const bool passes =
        key == TypedChar::Backspace || key == TypedChar::Enter || (key >= '0' && key <= '9');
    if (!passes)
        key = TypedChar::None;
}

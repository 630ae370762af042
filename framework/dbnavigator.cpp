/*
 * Builds the navigator's button bar and keeps it in step with the dataset behind its data source.
 * setDataSource follows the source's DataSetChanged signal to reattach, and attach connects the
 * dataset's state, data, row and current-entry signals to updateButtons, which derives every
 * button's enabled state from the dataset. A click goes through onButtonClicked into RunHandler,
 * so an error lands in the error box. btnClick runs the before-action hook, then the dataset
 * operation, then re-reads the button states and emits clicked.
 */
#include "dbnavigator.h"

#include <QToolButton>

#include "datasource.h"
#include "handlers.h"
#include "messagedlg.h"
#include "navigatorglyphs.h"

namespace {

// Indexed by TNavigateBtn, so its order must follow the enum's order, with one entry per button.
constexpr NavigatorGlyphs::Kind kGlyphOf[TDBNavigator::kButtonCount] = {
    NavigatorGlyphs::First,  NavigatorGlyphs::Prior,  NavigatorGlyphs::Next, NavigatorGlyphs::Last,
    NavigatorGlyphs::Insert, NavigatorGlyphs::Delete, NavigatorGlyphs::Edit, NavigatorGlyphs::Post,
    NavigatorGlyphs::Cancel, NavigatorGlyphs::Refresh};

// Edit and insert both count as an open entry, so post and cancel apply to either state.
bool editing(const TDataSet *dataSet)
{
    return dataSet->State() == dsEdit || dataSet->State() == dsInsert;
}

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < kButtonCount; ++i) {
        const auto which = TNavigateBtn(i);
        auto *button = new QToolButton(this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
        // The separate disabled pixmap lets a disabled button show its own glyph instead of a
        // style-greyed one.
        QIcon icon(NavigatorGlyphs::glyph(kGlyphOf[i]));
        icon.addPixmap(NavigatorGlyphs::disabledGlyph(kGlyphOf[i]), QIcon::Disabled);
        button->setIcon(icon);
        button->setIconSize(QSize(NavigatorGlyphs::kSize, NavigatorGlyphs::kSize));
        if (which == nbPrior || which == nbNext) {
            button->setAutoRepeat(true);
            button->setAutoRepeatDelay(kRepeatDelayMs);
            button->setAutoRepeatInterval(kRepeatIntervalMs);
        }
        // which is captured by value, so each button's lambda keeps its own action.
        connect(button, &QToolButton::clicked, this, [this, which] { onButtonClicked(which); });
        m_buttons[i] = button;
        m_visible[i] = true;
    }
    layoutButtons();
    updateButtons();
}

TDBNavigator::~TDBNavigator() = default;

void TDBNavigator::setDataSource(TDataSource *source)
{
    // Drops the old source's connection first; otherwise a later DataSetChanged from the old
    // source would reattach the bar to that source's dataset.
    disconnect(m_sourceConnection);
    m_source = source;
    if (m_source) {
        // Reads m_source when the signal fires; the QPointer is null once the source is destroyed,
        // and attach(nullptr) then disables every button.
        m_sourceConnection = connect(m_source, &TDataSource::DataSetChanged, this,
                                     [this] { attach(m_source ? m_source->DataSet() : nullptr); });
    }
    attach(m_source ? m_source->DataSet() : nullptr);
}

void TDBNavigator::attach(TDataSet *dataSet)
{
    // Only the current dataset may drive updateButtons, so the previous dataset's connections are
    // removed before new ones are made.
    for (const auto &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_attached = dataSet;
    if (dataSet) {
        for (auto signal : {&TDataSet::StateChanged, &TDataSet::DataChanged, &TDataSet::RowsChanged,
                            &TDataSet::CurrentChanged})
            m_connections << connect(dataSet, signal, this, &TDBNavigator::updateButtons);
    }
    updateButtons();
}

void TDBNavigator::setVisibleButtons(const QList<TNavigateBtn> &buttons)
{
    for (int i = 0; i < kButtonCount; ++i)
        m_visible[i] = buttons.contains(TNavigateBtn(i));
    layoutButtons();
}

void TDBNavigator::setHints(const QStringList &hints)
{
    for (int i = 0; i < kButtonCount; ++i) {
        const QString hint = i < hints.size() ? hints.at(i) : QString();
        m_buttons[i]->setToolTip(hint);
        // A picture carries no text: a screen reader names the button by its hint.
        m_buttons[i]->setAccessibleName(hint);
    }
}

void TDBNavigator::setBounds(int left, int top, int width, int height)
{
    setGeometry(left, top, width, height);
    layoutButtons();
}

void TDBNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void TDBNavigator::layoutButtons()
{
    int shown = 0;
    for (bool visible : m_visible)
        shown += visible ? 1 : 0;
    // With no shown buttons there is nothing to place and no width to divide.
    if (shown == 0)
        return;
    // The shown buttons share the width; what does not divide evenly goes to the first ones,
    // so the bar is filled edge to edge.
    const int each = width() / shown;
    // For example, width 103 with 10 shown buttons gives each 10 and extra 3, so the first three
    // shown buttons are 11 wide and the rest 10 (33 + 70 = 103).
    int extra = width() - each * shown;
    int x = 0;
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i]->setVisible(m_visible[i]);
        if (!m_visible[i])
            continue;
        const int w = each + (extra > 0 ? 1 : 0);
        if (extra > 0)
            --extra;
        m_buttons[i]->setGeometry(x, 0, w, height());
        x += w;
    }
}

void TDBNavigator::updateButtons()
{
    TDataSet *dataSet = m_attached;
    const bool active = dataSet && dataSet->Active();
    const bool canModify = active && dataSet->CanModify();
    const bool inEdit = active && editing(dataSet);
    // At the first entry (Bof) First and Prior are disabled; at the last (Eof) Next and Last are.
    const bool upEnabled = active && !dataSet->Bof();
    const bool downEnabled = active && !dataSet->Eof();
    // An empty dataset that is not editing has Bof and Eof both true, so Delete is disabled. While
    // an entry is being inserted, inEdit keeps Delete enabled even in an empty table.
    const bool hasEntries =
        active && !(dataSet->Bof() && dataSet->Eof() && !inEdit) && (inEdit || !dataSet->IsEmpty());
    m_buttons[nbFirst]->setEnabled(upEnabled);
    m_buttons[nbPrior]->setEnabled(upEnabled);
    m_buttons[nbNext]->setEnabled(downEnabled);
    m_buttons[nbLast]->setEnabled(downEnabled);
    m_buttons[nbInsert]->setEnabled(canModify);
    m_buttons[nbDelete]->setEnabled(canModify && hasEntries);
    // Edit is offered only when no entry is open, and Post and Cancel only while one is.
    m_buttons[nbEdit]->setEnabled(canModify && !inEdit);
    m_buttons[nbPost]->setEnabled(canModify && inEdit);
    m_buttons[nbCancel]->setEnabled(canModify && inEdit);
    m_buttons[nbRefresh]->setEnabled(active);
}

void TDBNavigator::onButtonClicked(TNavigateBtn button)
{
    // A repeat that fires after the move disabled the button does nothing more.
    if (!m_buttons[button]->isEnabled())
        return;
    // When an exception leaves btnClick, RunHandler shows it and returns, so clicked is not
    // emitted.
    RunHandler([&] { btnClick(button); });
}

void TDBNavigator::btnClick(TNavigateBtn button)
{
    TDataSet *dataSet = m_attached;
    if (!dataSet || !dataSet->Active())
        return;
    // An exception from the hook propagates out of btnClick before the switch, so the dataset
    // operation does not run.
    if (m_beforeAction && button != nbCancel && button != nbDelete && button != nbRefresh)
        m_beforeAction(button);
    switch (button) {
    case nbFirst:
        dataSet->First();
        break;
    case nbPrior:
        dataSet->Prior();
        break;
    case nbNext:
        dataSet->Next();
        break;
    case nbLast:
        dataSet->Last();
        break;
    case nbInsert:
        dataSet->Insert();
        break;
    case nbDelete:
        // A declined confirmation returns before updateButtons and clicked, as if nothing was
        // pressed.
        if (m_confirmDelete && !ConfirmDeleteRecord())
            return;
        dataSet->Delete();
        break;
    case nbEdit:
        // On an empty table there is nothing to edit: a new entry is started instead.
        if (dataSet->IsEmpty())
            dataSet->Insert();
        else
            dataSet->Edit();
        break;
    case nbPost:
        dataSet->Post();
        break;
    case nbCancel:
        dataSet->Cancel();
        break;
    // Refresh makes no dataset call here; it still reaches updateButtons and clicked, so it only
    // re-reads the button states.
    case nbRefresh:
        break;
    }
    // Re-read directly as well, so the states are current even when the operation emitted none of
    // the connected signals.
    updateButtons();
    emit clicked(button);
}

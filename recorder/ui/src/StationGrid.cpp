/*
 * Shows the station list as an editable table and keeps the view's cursor, selection and edit
 * triggers in step with the model's browse, insert and edit states. The delegate builds the cell
 * editors: a choice list for bitrate, samplerate and format, a length-limited line edit elsewhere,
 * and for the two folder columns a line edit paired with a button that reports which column asked
 * for a folder. The grid passes the model's current row to the view and the view's current cell
 * back to the model. While a record is being inserted or edited, it holds the cursor on that
 * record's row. The delegate remembers the editor it last created, so the grid can commit or
 * discard that editor from outside.
 */
#include "ui/StationGrid.h"

#include "config/QualityChoices.h"
#include "ui/StationTableModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace ui {

namespace {

using Column = StationTableModel::Column;

// Only these three columns edit through a choice list; every other column uses a line edit.
bool isChoiceColumn(int column) {
    return column == Column::Bitrate || column == Column::Samplerate || column == Column::Formato;
}

bool isFolderColumn(int column) {
    return column == Column::Local || column == Column::Backup;
}

// Called only for choice columns, so any column other than bitrate or samplerate falls through to
// the format list.
const QStringList& choices(int column) {
    if (column == Column::Bitrate)
        return config::bitrateChoices();
    if (column == Column::Samplerate)
        return config::samplerateChoices();
    return config::formatoChoices();
}

// The header text doubles as the key under which the choice entries are looked up.
const char* columnName(int column) {
    return StationTableModel::kColumns[size_t(column)].header;
}

// True only for a key press of Return or the keypad Enter.
bool isEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Each call replaces the remembered editor, which destroyEditor clears again; the returned widget
// belongs to parent.
QWidget* StationGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    const int column = index.column();
    QWidget* editor = nullptr;
    if (isChoiceColumn(column)) {
        // Each item keeps the stored value as its data, so setEditorData and setModelData match on
        // the value, never on the shown text.
        auto* combo = new QComboBox(parent);
        // The entry shows "128 kbps"; what is stored is "128".
        for (const QString& value : choices(column))
            combo->addItem(config::choiceText(QString::fromLatin1(columnName(column)), value), value);
        editor = combo;
    } else {
        // Created without a parent: a folder cell's layout adopts it, and otherwise it is given
        // the view's parent below.
        auto* line = new QLineEdit;
        line->setObjectName(QStringLiteral("EditorCelula"));
        // The same column limit is applied again by the model's setData.
        line->setMaxLength(StationTableModel::kColumns[size_t(column)].maxLength);
        line->setFrame(false);
        if (isFolderColumn(column)) {
            auto* cell = new QWidget(parent);
            auto* layout = new QHBoxLayout(cell);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            layout->addWidget(line, 1);
            auto* button = new QToolButton(cell);
            button->setObjectName(QStringLiteral("BotaoPasta"));
            button->setText(QStringLiteral("…"));
            // NoFocus keeps the keyboard in the line edit, so a click on the button does not move
            // focus away and end the edit.
            button->setFocusPolicy(Qt::NoFocus);
            layout->addWidget(button);
            // Focus given to the cell goes to its line edit, and setEditorData and setModelData
            // find the text through this proxy.
            cell->setFocusProxy(line);
            // Keys and focus of the line reach the delegate, as those of a plain editor.
            line->installEventFilter(const_cast<StationGridDelegate*>(this));
            // The typed path is committed first, so the model holds it before anything connected
            // to folderButtonClicked runs; the editor stays open.
            connect(button, &QToolButton::clicked, this, [this, cell, column] {
                emit const_cast<StationGridDelegate*>(this)->commitData(cell);
                emit const_cast<StationGridDelegate*>(this)->folderButtonClicked(column);
            });
            editor = cell;
        } else {
            line->setParent(parent);
            editor = line;
        }
    }
    editor_ = editor;
    return editor;
}

void StationGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString value = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // findData yields -1 for a value missing from the list, which leaves the combo with no
        // selection.
        combo->setCurrentIndex(combo->findData(value));
        return;
    }
    // A folder cell, recognised by its line edit being the focus proxy.
    if (auto* line = editor->findChild<QLineEdit*>(); line != nullptr && editor->focusProxy() == line) {
        line->setText(value);
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(value);
}

void StationGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // With no selection, for example a value the list lacks, the model keeps its old value.
        if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentData(), Qt::EditRole);
        return;
    }
    QLineEdit* line = qobject_cast<QLineEdit*>(editor);
    // A folder cell keeps its text in the line edit set as its focus proxy.
    if (line == nullptr)
        line = qobject_cast<QLineEdit*>(editor->focusProxy());
    if (line != nullptr)
        model->setData(index, line->text(), Qt::EditRole);
}

void StationGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // Cleared before the editor goes, so eventFilter and the grid never reach a destroyed widget.
    if (editor_ == editor)
        editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool StationGridDelegate::eventFilter(QObject* object, QEvent* event) {
    QWidget* editor = editor_;
    if (editor == nullptr)
        return QStyledItemDelegate::eventFilter(object, event);
    // Events come either from the editor itself or, for a folder cell, from its line edit, whose
    // parent is the cell.
    const bool inside = object == editor || object->parent() == editor;
    if (inside && isEnter(event)) {
        // Enter: store the cell and go on to the next one.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
        // Returning true consumes the key, so neither the line edit nor the view acts on it again.
        return true;
    }
    // The line of a folder cell stands for the whole cell.
    if (object != editor && object->parent() == editor)
        return QStyledItemDelegate::eventFilter(editor, event);
    return QStyledItemDelegate::eventFilter(object, event);
}

// The delegate is parented to the grid, which therefore owns it.
StationGrid::StationGrid(StationTableModel& model, QWidget* parent)
    : QTableView(parent), model_(model), delegate_(new StationGridDelegate(this)) {
    setObjectName(QStringLiteral("grdCadCaminhos"));
    setModel(&model_);
    setItemDelegate(delegate_);
    // No sorting, moving or filtering; the buttons insert and delete rows.
    setSortingEnabled(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    // Widths come from the model's column table, in column order.
    for (int c = 0; c < StationTableModel::ColumnCount; ++c)
        setColumnWidth(c, StationTableModel::kColumns[size_t(c)].width);
    setWordWrap(false);
    setAlternatingRowColors(true);
    setTabKeyNavigation(true);
    connect(&model_, &StationTableModel::stateChanged, this, &StationGrid::followState);
    // The view's current row follows the model's, keeping the column, or 0 when the view has no
    // current cell and column() is -1. Nothing happens when the rows already match, which stops
    // the two handlers from bouncing.
    connect(&model_, &StationTableModel::currentChanged, this, [this](int row) {
        if (row >= 0 && row != currentIndex().row())
            setCurrentIndex(model_.index(row, std::max(currentIndex().column(), 0)));
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex&) {
                if (!now.isValid())
                    return;
                // In browse state the model takes the new row, and its own currentChanged then
                // finds the view already there. Otherwise the cursor is pushed back to the edited
                // row, and that re-entry stops here because the row then matches.
                if (model_.state() == StationTableModel::State::Browse) {
                    model_.setCurrent(now.row());
                } else if (now.row() != model_.editedRow()) {
                    // The record being inserted or edited stays current until it is posted.
                    setCurrentIndex(model_.index(model_.editedRow(), now.column()));
                }
            });
    // Applies the starting state once, since no stateChanged has arrived yet.
    followState();
}

// Runs on every model state change and rebuilds the selection behaviour, edit triggers and
// highlighted row or cell from the model.
void StationGrid::followState() {
    const bool editing = model_.state() != StationTableModel::State::Browse;
    // Cell selection and typing only while a record is being inserted or edited.
    setSelectionBehavior(editing ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                            : QAbstractItemView::NoEditTriggers);
    // With no current record (-1), the cursor and selection are left as they are.
    if (model_.current() >= 0) {
        const QModelIndex i = model_.index(model_.current(), std::max(currentIndex().column(), 0));
        setCurrentIndex(i);
        if (editing)
            selectionModel()->select(i, QItemSelectionModel::ClearAndSelect);
        else
            selectRow(model_.current());
    }
    viewport()->update();
}

void StationGrid::commitOpenEditor() {
    // Commits before closing so the typed value reaches the model; with no open editor, nothing
    // happens.
    if (QWidget* editor = delegate_->openEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void StationGrid::discardOpenEditor() {
    // RevertModelCache without a commit drops whatever was typed in the editor.
    if (QWidget* editor = delegate_->openEditor())
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void StationGrid::editCurrentCell(int column) {
    // Only a record being inserted or edited can be edited, so in browse state this does nothing.
    if (model_.editedRow() < 0)
        return;
    const QModelIndex i = model_.index(model_.editedRow(), column);
    setCurrentIndex(i);
    edit(i);
}

void StationGrid::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && currentIndex().isValid()) {
        // Enter moves to the next cell (the next row's first after the last column).
        QModelIndex next = moveCursor(QAbstractItemView::MoveNext, event->modifiers());
        if (next.isValid() &&
            (model_.state() == StationTableModel::State::Browse || next.row() == model_.editedRow())) {
            setCurrentIndex(next);
        }
        // Accepted even when the cursor does not move, so the view's own Enter handling never
        // runs.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void StationGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The placeholder is drawn only when the table has no rows.
    if (model_.rowCount() > 0)
        return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(viewport()->rect(), Qt::AlignCenter, QString::fromLatin1(kEmptyText));
}

} // namespace ui

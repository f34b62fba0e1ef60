#pragma once

// `grdCadCaminhos`: the station grid over the edited list. Cells are edited only while a record
// is inserted or edited, and then one cell at a time (cell selection); otherwise whole rows are
// selected and nothing is typed. Enter moves to the next cell; an empty grid shows
// "Korvane Sistemas". The choice lists (Bitrate, Samplerate, Formato) show "128 kbps" and
// store "128"; the folder cells carry a button that opens the folder picker. UI thread only.

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

namespace ui {

class StationTableModel;

// The grid's cell editors.
class StationGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit StationGridDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    // The editor open now, if any.
    QWidget* openEditor() const { return editor_; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // The view let the editor go: it is no longer the open one.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

signals:
    // A folder cell's button was pressed (column Local or Backup), after what the cell holds
    // was stored.
    void folderButtonClicked(int column);

protected:
    // Enter commits the cell and opens the next one.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    mutable QPointer<QWidget> editor_;
};

class StationGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr const char* kEmptyText = "Korvane Sistemas";

    explicit StationGrid(StationTableModel& model, QWidget* parent = nullptr);

    StationGridDelegate& delegate() const { return *delegate_; }
    // Stores what the open cell editor holds and closes it (before a post).
    void commitOpenEditor();
    // Closes the open cell editor without storing it (a cancel).
    void discardOpenEditor();
    // Opens the editor of the current cell of the record being inserted or edited.
    void editCurrentCell(int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followState();

    StationTableModel& model_;
    StationGridDelegate* delegate_;
};

} // namespace ui

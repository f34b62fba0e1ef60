/*
 * Presents a station list as a seven-column table with a small record-editing protocol on top.
 * Append or Edit copies a record into a buffer, setData and setField change only that buffer, Post
 * writes it back and Cancel drops it. Outside browse state the edited row reads from the buffer;
 * during an insert that row is an extra last row the list does not yet hold. Views learn of
 * changes through stateChanged and currentChanged as well as the usual model signals. An optional
 * callback can veto the address typed for a new station.
 */
#include "ui/StationTableModel.h"

#include "config/QualityChoices.h"

namespace ui {

using config::Station;

// Each entry gives the header, the starting width in pixels and the longest value the column
// accepts. The order must follow Column: lookups index by column number, and data treats every
// column from Bitrate on as a choice column.
const std::array<StationTableModel::ColumnInfo, StationTableModel::ColumnCount> StationTableModel::kColumns{{
    {"Descrição", 120, Station::LarguraDescricao},
    {"Caminho da streaming (URL)", 190, Station::LarguraCaminho},
    {"Local para gravação", 190, Station::LarguraLocal},
    {"Local para backup", 190, Station::LarguraBackup},
    {"Bitrate", 80, Station::LarguraBitrate},
    {"Samplerate", 74, Station::LarguraSamplerate},
    {"Formato", 75, Station::LarguraFormato},
}};

StationTableModel::StationTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Column numbers outside the seven read as empty here and are ignored by setStationField.
QString StationTableModel::field(const Station& station, int column) {
    switch (column) {
    case Descricao:
        return station.Descricao;
    case Caminho:
        return station.Caminho;
    case Local:
        return station.Local;
    case Backup:
        return station.Backup;
    case Bitrate:
        return station.Bitrate;
    case Samplerate:
        return station.Samplerate;
    case Formato:
        return station.Formato;
    default:
        return {};
    }
}

void StationTableModel::setStationField(Station& station, int column, const QString& value) {
    switch (column) {
    case Descricao:
        station.Descricao = value;
        break;
    case Caminho:
        station.Caminho = value;
        break;
    case Local:
        station.Local = value;
        break;
    case Backup:
        station.Backup = value;
        break;
    case Bitrate:
        station.Bitrate = value;
        break;
    case Samplerate:
        station.Samplerate = value;
        break;
    case Formato:
        station.Formato = value;
        break;
    default:
        break;
    }
}

// A null list switches to the model's own list, so list_ is never null afterwards. Any insert or
// edit in progress is dropped without posting.
void StationTableModel::setList(config::StationList* list) {
    beginResetModel();
    list_ = list != nullptr ? list : &own_;
    state_ = State::Browse;
    current_ = list_->isEmpty() ? -1 : 0;
    endResetModel();
    emit stateChanged(state_);
    emit currentChanged(current_);
}

// Emits only on a real change.
void StationTableModel::setState(State state) {
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state_);
}

// Accepted rows run from -1 (none) to rowCount()-1; a repeat of the current row emits nothing.
void StationTableModel::setCurrent(int row) {
    // The record being inserted or edited stays current until it is posted or cancelled.
    if (state_ != State::Browse || row < -1 || row >= rowCount() || row == current_)
        return;
    current_ = row;
    emit currentChanged(current_);
}

// -1 in browse state, so no row matches it then.
int StationTableModel::editedRow() const {
    return state_ == State::Browse ? -1 : current_;
}

// The edited row reads from the buffer, so typed values show before Post. During an insert that
// row is one past the list's end and has no list entry.
const Station& StationTableModel::record(int row) const {
    return row == editedRow() ? buffer_ : list_->at(row);
}

void StationTableModel::Append() {
    if (state_ != State::Browse)
        return;
    buffer_ = Station{};
    // cdsListaUrlTempNewRecord
    buffer_.Samplerate = QStringLiteral("44100");
    buffer_.Formato = QStringLiteral("MP3");
    original_ = buffer_;
    // The new row goes after the last record: with 3 stations it is row 3, shown through the
    // buffer.
    const int row = int(list_->count());
    // Kept so Cancel can return to the record that was current before.
    beforeInsert_ = current_;
    beginInsertRows({}, row, row);
    current_ = row;
    // Set before endInsertRows so rowCount already counts the extra row when views query it.
    state_ = State::Insert;
    endInsertRows();
    // currentChanged comes before stateChanged, and the grid already sees Insert, so its cursor
    // move onto the new row is not pushed back into setCurrent.
    emit currentChanged(current_);
    emit stateChanged(state_);
}

bool StationTableModel::Edit() {
    // Already editing counts as success. With no valid current record there is nothing to copy,
    // and false is returned.
    if (state_ == State::Edit || state_ == State::Insert)
        return true;
    if (current_ < 0 || current_ >= list_->count())
        return false;
    buffer_ = list_->at(current_);
    original_ = buffer_;
    setState(State::Edit);
    // Repaints the row, which now reads from the buffer and becomes editable.
    emit dataChanged(index(current_, 0), index(current_, ColumnCount - 1));
    return true;
}

void StationTableModel::Cancel() {
    if (state_ == State::Insert) {
        const int row = current_;
        beginRemoveRows({}, row, row);
        state_ = State::Browse;
        // Example: with 3 stations and row 1 current, Append adds row 3 and Cancel returns to row
        // 1. From an empty list, beforeInsert_ is -1 and so is the result.
        current_ = beforeInsert_ < list_->count() ? beforeInsert_ : int(list_->count()) - 1;
        endRemoveRows();
        emit currentChanged(current_);
        emit stateChanged(state_);
    } else if (state_ == State::Edit) {
        setState(State::Browse);
        emit dataChanged(index(current_, 0), index(current_, ColumnCount - 1));
    }
}

void StationTableModel::Post() {
    // An insert appends at the very index shown for the new row, so current_ needs no change.
    if (state_ == State::Insert)
        list_->append(buffer_);
    else if (state_ == State::Edit)
        list_->replace(current_, buffer_);
    else
        return;
    setState(State::Browse);
    emit dataChanged(index(current_, 0), index(current_, ColumnCount - 1));
}

void StationTableModel::Delete() {
    if (state_ != State::Browse || current_ < 0 || current_ >= list_->count())
        return;
    const int row = current_;
    beginRemoveRows({}, row, row);
    list_->remove(row);
    // The row that took the deleted one's place, or the new last row, or -1 once the list is
    // empty. Example: deleting row 2 of 3 leaves row 1 current.
    current_ = std::min(row, int(list_->count()) - 1);
    endRemoveRows();
    emit currentChanged(current_);
}

void StationTableModel::setField(Column column, const QString& value) {
    if (state_ == State::Browse)
        return;
    // Only the buffer changes; the list is untouched until Post.
    setStationField(buffer_, column, value);
    const QModelIndex i = index(current_, column);
    emit dataChanged(i, i);
}

int StationTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return int(list_->count()) + (state_ == State::Insert ? 1 : 0);
}

int StationTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StationTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QString value = field(record(index.row()), index.column());
    if (role == Qt::EditRole)
        return value;
    if (role != Qt::DisplayRole)
        return {};
    // A choice-list cell shows its entry ("128 kbps"); a value the list lacks (a settings file
    // edited by hand) is shown as it is rather than as an empty cell.
    if (index.column() >= Bitrate) {
        const QString text =
            config::choiceText(QString::fromLatin1(kColumns[size_t(index.column())].header), value);
        return text.isEmpty() ? value : text;
    }
    return value;
}

bool StationTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Writes are accepted only as EditRole and only on the edited row.
    if (role != Qt::EditRole || !index.isValid() || index.row() != editedRow())
        return false;
    // Truncated to the column's limit before comparing, so an overlong copy of the stored value
    // counts as unchanged.
    const QString text = value.toString().left(kColumns[size_t(index.column())].maxLength);
    // An unchanged value returns true without any signal.
    if (text == field(buffer_, index.column()))
        return true;
    // cdsListaUrlTempCaminhoValidate: a new station's address is probed as it is typed.
    if (validating_)
        return false;
    // Only the address of a record being inserted goes through the callback, and only when one is
    // set. validating_ stays set while it runs, so a nested setData arriving meanwhile is refused.
    // A false result rejects the address and leaves the buffer as it was.
    if (index.column() == Caminho && state_ == State::Insert && caminhoValidate) {
        validating_ = true;
        const bool taken = caminhoValidate(text);
        validating_ = false;
        if (!taken)
            return false;
    }
    setField(Column(index.column()), text);
    return true;
}

Qt::ItemFlags StationTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the edited row is editable, so in browse state no cell opens an editor.
    if (index.row() == editedRow())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant StationTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Header texts are read as UTF-8.
    return QString::fromUtf8(kColumns[size_t(section)].header);
}

} // namespace ui

#pragma once

// The edited station list `cdsListaUrlTemp` as the station grid shows it, with the one record
// being inserted or edited held apart until it is posted: the list itself only ever holds
// posted records, so a save can never write a half-typed station. UI thread only.

#include "config/Station.h"
#include "config/StationList.h"

#include <QAbstractTableModel>

#include <array>
#include <functional>

namespace ui {

class StationTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Descricao, Caminho, Local, Backup, Bitrate, Samplerate, Formato, ColumnCount };
    // Browsing, inserting or editing, as a dataset's states.
    enum class State { Browse, Insert, Edit };

    struct ColumnInfo {
        const char* header; // UTF-8
        int width;          // px
        int maxLength;      // characters the editor takes
    };
    static const std::array<ColumnInfo, ColumnCount> kColumns;

    explicit StationTableModel(QObject* parent = nullptr);

    // The list shown and changed; nullptr: an empty list of the model's own. The list must
    // outlive the model or be replaced first.
    void setList(config::StationList* list);
    const config::StationList& list() const { return *list_; }

    State state() const { return state_; }
    // The current record (the grid's current row); -1 on an empty list.
    int current() const { return current_; }
    void setCurrent(int row);
    // The row of the record being inserted or edited; -1 while browsing.
    int editedRow() const;
    // The record being inserted or edited, as typed so far.
    const config::Station& buffer() const { return buffer_; }
    // Something was typed since the insertion or edit began.
    bool modified() const { return state_ != State::Browse && buffer_ != original_; }

    // A new record at the end (Samplerate "44100", Formato "MP3"), being inserted.
    void Append();
    // The current record into editing; false on an empty list.
    bool Edit();
    // Drops what was typed; browsing again.
    void Cancel();
    // Stores the record being inserted or edited into the list (the caller ran the checks).
    void Post();
    // Removes the current record.
    void Delete();
    // Sets a field of the record being inserted or edited, as the grid would, without the
    // address probe. Nothing while browsing.
    void setField(Column column, const QString& value);

    // Asked before Caminho takes a value typed while a record is inserted; false leaves the old
    // value (the operator abandoned the probe). May run a nested event loop.
    std::function<bool(const QString& caminho)> caminhoValidate;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString field(const config::Station& station, int column);
    static void setStationField(config::Station& station, int column, const QString& value);

signals:
    void stateChanged(ui::StationTableModel::State state);
    void currentChanged(int row);

private:
    void setState(State state);
    const config::Station& record(int row) const;

    config::StationList own_;
    config::StationList* list_ = &own_;
    State state_ = State::Browse;
    int current_ = -1;
    // The current record before an insertion, current again when it is cancelled.
    int beforeInsert_ = -1;
    // The address probe runs: the cell editor losing its focus to the probe window must not
    // store (and probe) the same address again meanwhile.
    bool validating_ = false;
    config::Station buffer_;
    config::Station original_;
};

} // namespace ui

#pragma once

#include "config/Station.h"

#include <vector>

namespace config {

// An in-memory list of stations in file order. Records are held by value and replaced whole.
// Owned by the main thread.
class StationList {
public:
    qsizetype count() const { return qsizetype(m_records.size()); }
    bool isEmpty() const { return m_records.empty(); }
    const Station& at(qsizetype i) const { return m_records.at(size_t(i)); }
    const std::vector<Station>& records() const { return m_records; }

    void append(const Station& station) { m_records.push_back(station); }
    void replace(qsizetype i, const Station& station) { m_records.at(size_t(i)) = station; }
    void remove(qsizetype i) {
        (void)m_records.at(size_t(i)); // throws std::out_of_range like at()
        m_records.erase(m_records.begin() + i);
    }
    void clear() { m_records.clear(); }

private:
    std::vector<Station> m_records;
};

} // namespace config

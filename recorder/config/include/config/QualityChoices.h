#pragma once

#include <QString>
#include <QStringList>

namespace config {

// The station grid's choice lists for Bitrate, Samplerate and Formato, and the mapping of a
// probed stream's quality onto them. Pure: any thread.

// "16" … "320" (kbit/s), in the list's order.
const QStringList& bitrateChoices();
// "96000" … "8000" (Hz), in the list's order.
const QStringList& samplerateChoices();
// "MP3", "AAC", "OGG", "OPUS".
const QStringList& formatoChoices();
// What a choice-list cell shows for a stored value: "128 kbps", "44100 Hz", "MP3"; empty when
// the value is not in its list. column is "Bitrate", "Samplerate" or "Formato".
QString choiceText(const QString& column, const QString& value);

// The offered bitrate for a probed bitrate text (kbit/s, decimal, leading spaces allowed):
// the largest list value not above it, for 16 to 999; 32 for anything else (below 16, 1000
// and above, empty, not an integer).
int AjustaBitrate(const QString& bitrate);

// The offered sample rate for a decoder's rate in Hz: the rate itself when the list has it,
// else the smallest list value above it (nothing of the stream is lost), 96000 above the
// list; empty for a rate of 0 or less.
QString samplerateChoice(int hz);

} // namespace config

/*
 * Shows the program's messages and yes/no questions as modal message boxes parented to parent_,
 * each run through its own exec loop. An empty title falls back to a fixed default.
 */
#include "ui/MessageBoxSink.h"

#include <QMessageBox>

namespace ui {

namespace {

QString titulo(const QString& title) {
    return title.isEmpty() ? QStringLiteral("Audivane") : title;
}

QMessageBox::Icon icone(common::MessageKind kind) {
    switch (kind) {
    case common::MessageKind::Information:
        return QMessageBox::Information;
    case common::MessageKind::Warning:
        return QMessageBox::Warning;
    case common::MessageKind::Error:
        return QMessageBox::Critical;
    // Plain kind gets no icon, and so does any value the switch doesn't match.
    case common::MessageKind::Plain:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void MessageBoxSink::showMessage(const QString& text, common::MessageKind kind, const QString& title) {
    QMessageBox box(icone(kind), titulo(title), text, QMessageBox::Ok, parent_);
    box.exec();
}

bool MessageBoxSink::askYesNo(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, titulo(title), text, QMessageBox::Yes | QMessageBox::No, parent_);
    // Only the Yes button returns true; any other way the box ends counts as No.
    return box.exec() == QMessageBox::Yes;
}

} // namespace ui

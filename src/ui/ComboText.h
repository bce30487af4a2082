#pragma once

#include <QComboBox>

namespace tarnwick {

// The first entry ("All Volumes", "All Disks") is what the list shows.
inline bool showsFirstEntry(const QComboBox* box)
{
    return box->count() > 0 && box->currentText() == box->itemText(0);
}

// The list shows one of its entries after the first, rather than typed text.
inline bool showsListedEntry(const QComboBox* box)
{
    const int at = box->findText(box->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    return at > 0;
}

} // namespace tarnwick

#pragma once

#include <QString>

namespace tarnwick {

class PageStore;

// Writes every page of the store to a PDF file through the same painter as the preview.
// Returns false with a message naming the file when it cannot be written.
bool writePdf(const PageStore& store, const QString& path, const QString& title, QString* error);

} // namespace tarnwick

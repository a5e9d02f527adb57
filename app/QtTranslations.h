#pragma once

#include <QString>
#include <QStringList>

// The folders searched for Qt's own Chinese texts: a "translations" folder
// beside the program (a copy that carries its Qt), then Qt's translations
// folder. GUI thread, after the QApplication exists.
QStringList QtTranslationFolders();

// Loads Qt's own texts ("OK", "Yes", "Cancel", the file dialogs) in Simplified
// Chinese from the first of `folders` that holds them, so that they match the
// window's texts. Returns whether a translation was installed; without one Qt
// keeps its English texts. GUI thread, after the QApplication exists.
bool LoadQtTranslations(const QStringList& folders = QtTranslationFolders());

#include "app/QtTranslations.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{
QString YesButtonText()
{
    QMessageBox box(QMessageBox::Warning, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}
} // namespace

// Missing translations are no failure: the program starts with Qt's English
// texts.
TEST(QtTranslations, FoldersWithoutThemLeaveQtsOwnTexts)
{
    CTempDir empty;
    EXPECT_FALSE(LoadQtTranslations({empty.Path(), empty.File(QStringLiteral("missing"))}));
}

// The setup script installs Qt's translations; with them the boxes' buttons
// speak Chinese like the rest of the window.
TEST(QtTranslations, QtsChineseTextsAreLoadedWhenPresent)
{
    CTempDir empty;
    QStringList folders = QtTranslationFolders();
    folders.prepend(empty.Path());
    ASSERT_TRUE(LoadQtTranslations(folders)) << "qtbase_zh_CN.qm in none of " << folders.join(u' ').toStdString();
    EXPECT_NE(YesButtonText(), QStringLiteral("&Yes"));
    EXPECT_TRUE(YesButtonText().contains(QChar(u'是'))) << YesButtonText().toStdString();
}

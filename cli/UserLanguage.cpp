#include "cli/UserLanguage.h"

#include <QLocale>
#include <QStringList>

bool UserReadsChinese()
{
    static const bool chinese = [] {
        const QStringList languages = QLocale::system().uiLanguages();
        return !languages.isEmpty() && languages.first().startsWith(QLatin1String("zh"), Qt::CaseInsensitive);
    }();
    return chinese;
}

QString Say(const char* english, const char* chinese)
{
    return QString::fromUtf8(UserReadsChinese() ? chinese : english);
}

#include "app/DialogUnits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QList>
#include <QStringList>

namespace
{
constexpr int kPointSize = 9;

// Rounds like MulDiv for the non-negative values of a dialog template.
int Scale(int units, int base, int divisor)
{
    return (units * base + divisor / 2) / divisor;
}
} // namespace

QFont DialogFont()
{
    const QStringList installed = QFontDatabase::families();
    // The preferred faces first; Qt's silent fallback would measure with a
    // Latin face and cut the Chinese labels short.
    for (const QString& family : {QStringLiteral("宋体"),
                                  QStringLiteral("SimSun"),
                                  QStringLiteral("Microsoft YaHei"),
                                  QStringLiteral("WenQuanYi Zen Hei"),
                                  QStringLiteral("Noto Sans CJK SC")}) {
        if (installed.contains(family))
            return QFont(family, kPointSize);
    }
    for (const QString& family : installed) {
        if (QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
            return QFont(family, kPointSize);
    }
    return QFont(QString(), kPointSize);
}

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The average width of the Latin letters, rounded, as the dialog manager
    // measures a dialog font.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_nBaseWidth = (letters / 26 + 1) / 2;
    m_nBaseHeight = metrics.height();
}

int CDialogUnits::X(int units) const
{
    return Scale(units, m_nBaseWidth, 4);
}

int CDialogUnits::Y(int units) const
{
    return Scale(units, m_nBaseHeight, 8);
}

QRect CDialogUnits::Rect(int x, int y, int width, int height) const
{
    return QRect(X(x), Y(y), X(width), Y(height));
}

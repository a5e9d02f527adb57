/*
 * Builds the whole About box in its constructor, as a fixed-size dialog laid out in dialog units.
 * The labels and the button are children of the dialog and go with it, and a click on OK runs
 * accept(), which ends a modal exec().
 */
#include "app/AboutDlg.h"

#include "app/ControlIds.h"

#include "app/DialogUnits.h"
#include "app/ProgramIcons.h"

#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("100"));
    setWindowTitle(QStringLiteral("关于 Carrowick"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    // Must follow setFont(): the units are measured from the dialog's own font, so the layout
    // scales with the face in use. At a base width of 6 pixels, 235 units become (235 * 6 + 2) / 4
    // = 353 pixels.
    const CDialogUnits units(font());
    setFixedSize(units.X(235), units.Y(55));

    const QRect iconRect = units.Rect(11, 17, 20, 20);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon128"));
    icon->setPixmap(ProgramIcon().pixmap(iconRect.size()));
    icon->setGeometry(iconRect);

    auto* version = new QLabel(QStringLiteral("Carrowick " CARROWICK_VERSION " 版"), this);
    version->setObjectName(QStringLiteral("staticVersion"));
    // Ends at unit 159, short of the OK button at 178.
    version->setGeometry(units.Rect(40, 10, 119, 8));

    // Below the OK button the lines may run to the dialog's right margin.
    auto* copyright = new QLabel(QStringLiteral(CARROWICK_COPYRIGHT), this);
    copyright->setObjectName(QStringLiteral("staticCopyright"));
    copyright->setGeometry(units.Rect(40, 26, 188, 8));

    auto* licences =
        new QLabel(QStringLiteral("第三方组件的许可证：") + QString::fromUtf8(CARROWICK_LICENSES_PLACE), this);
    licences->setObjectName(QStringLiteral("staticLicenses"));
    // Below the icon too: the full width.
    licences->setGeometry(units.Rect(11, 41, 217, 8));

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QLatin1StringView(kIdOk));
    ok->setDefault(true);
    ok->setGeometry(units.Rect(178, 7, 50, 16));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

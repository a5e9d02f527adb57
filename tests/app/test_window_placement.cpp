#include "app/WindowPlacement.h"

#include "app/InWindowNotice.h"

#include <QApplication>
#include <QFileDialog>
#include <QScreen>

#include <gtest/gtest.h>

TEST(FitFrameOnScreen, MovesTheFrameOntoTheAvailableAreaAsLittleAsItTakes)
{
    struct Case
    {
        const char* what;
        QRect frame;
        QRect available;
        QPoint fitted;
    };
    // 1280 x 800 at twice the scale: 640 x 400, less a panel of 20 at the top.
    const QRect panelled(0, 20, 640, 380);
    const Case cases[] = {
        {"inside stays", {10, 30, 300, 200}, panelled, {10, 30}},
        {"title bar above the screen", {23, -10, 577, 383}, panelled, {23, 20}},
        {"below and right of it", {500, 300, 300, 200}, panelled, {340, 200}},
        {"left of it", {-40, 100, 300, 200}, panelled, {0, 100}},
        {"taller than the area: from its top", {5, 50, 300, 500}, panelled, {5, 20}},
        {"wider than the area: from its left", {100, 40, 700, 100}, panelled, {0, 40}},
        {"a second screen's area", {1900, -5, 300, 200}, QRect(1280, 0, 1920, 1080), {1900, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect fitted = FitFrameOnScreen(c.frame, c.available);
        EXPECT_EQ(fitted.topLeft(), c.fitted);
        EXPECT_EQ(fitted.size(), c.frame.size());
    }
}

TEST(FileDialogSize, ShowsTheColumnsWhereThereIsRoomAndFitsWhereThereIsNot)
{
    // At 9 points: room for name, size, type and date.
    const QSize roomy = FileDialogSize(6, 15, QSize(1280, 770), QSize(30, 45));
    EXPECT_GE(roomy.width(), 760);
    EXPECT_GE(roomy.height(), 480);
    // Twice the scale on 1280 x 800: no larger than the screen less the frame.
    const QSize scaled = FileDialogSize(6, 15, QSize(640, 400), QSize(30, 45));
    EXPECT_EQ(scaled, QSize(610, 355));
}

// A file dialog that would open larger than the screen opens to fit it.
TEST(WindowPlacer, FileDialogOpensToFitTheScreen)
{
    CWindowPlacer placer;
    qApp->installEventFilter(&placer);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.resize(5000, 5000);
    dialog.show();
    const QRect available = dialog.screen()->availableGeometry();
    EXPECT_LE(dialog.frameGeometry().width(), available.width());
    EXPECT_LE(dialog.frameGeometry().height(), available.height());
    EXPECT_TRUE(available.contains(dialog.frameGeometry())) << "on the screen";
    dialog.hide();
    qApp->removeEventFilter(&placer);
}

// A notice that grows a window near the screen's bottom keeps it, and
// itself, on the screen.
TEST(WindowPlacer, WindowGrownByANoticeStaysOnTheScreen)
{
    QWidget window;
    window.setFixedSize(400, 300);
    window.show();
    const QRect available = window.screen()->availableGeometry();
    window.move(available.left() + 10, available.bottom() - window.frameGeometry().height() + 1);
    ASSERT_TRUE(available.contains(window.frameGeometry()));
    CInWindowNotice::ShowIn(
        &window, QStringLiteral("carrowick"), QStringLiteral("数据迁移正在进行，请等待迁移结束后再关闭窗口。"), 60000);
    EXPECT_GT(window.height(), 300);
    EXPECT_TRUE(available.contains(window.frameGeometry()));
}

#pragma once

#include <QFont>
#include <QRect>

// The dialog font: "宋体" at 9 points, else an installed font that carries
// simplified Chinese, chosen explicitly so that the texts and the dialog-unit
// metrics come from a font that has the glyphs. GUI thread.
QFont DialogFont();

// Converts dialog units to pixels the way dialog templates are laid out: a
// horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height.
class CDialogUnits
{
public:
    explicit CDialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;

    int BaseWidth() const { return m_nBaseWidth; }
    int BaseHeight() const { return m_nBaseHeight; }

private:
    int m_nBaseWidth;  // average character width in pixels
    int m_nBaseHeight; // character height in pixels
};

#pragma once

#include <QString>
#include <QVariant>
#include <cmath>

namespace keo::common {

// Half-width letters, digits, symbols and katakana to full width, and back (ICU transliterators
// "Halfwidth-Fullwidth" and "Fullwidth-Halfwidth").
QString ToFullWidth(const QString& text);
QString ToHalfWidth(const QString& text);

// Null or the empty text gives the number 0; any other value is returned unchanged.
QVariant NullToZero(const QVariant& value);
// Null gives the empty text; any other value its text form.
QString NullToEmpty(const QVariant& value);
// A stored number as NullToZero reads it; a text in its place that is no number, NaN or an
// infinity throws keo::Error naming what (e.g. "要因「品質」の評価値") and the value, instead of
// passing for 0 or spoiling every figure computed from it.
double StoredNumber(const QVariant& value, const QString& what);
// StoredNumber for values read in a loop: a finite real is taken as it is, and what() names the
// value only for one that needs reading or refusing.
template <typename What>
double StoredNumberOf(const QVariant& value, What&& what) {
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (std::isfinite(number)) {
            return number;
        }
    }
    return StoredNumber(value, what());
}

// The text converted to full width (wide) or half width and cut or padded to width half-width
// columns (wide: width / 2 characters padded with U+3000).
QString FitWidth(const QString& text, int width, bool wide);
// Left-padded with blanks to width characters, or cut to its first width characters.
QString RightAlign(const QString& text, int width);

// A blank: the half-width or full-width space or a tab.
bool IsBlank(QChar c);
// Removes the blanks around a text.
QString TrimBlanks(const QString& text);

}  // namespace keo::common

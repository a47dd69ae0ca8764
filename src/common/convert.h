#pragma once

#include <QDate>
#include <QString>
#include <optional>

// The conversions every screen and output shares. Screens never format or parse numbers any
// other way.
namespace keo::common {

// Full-width digits, signs, decimal point and exponent letter (as a Japanese input method types
// them) become their half-width forms; everything else is kept.
QString NarrowNumberText(const QString& text);

// The numeric test of a text field: surrounding blanks, an optional sign, digits with at most one
// decimal point, an optional exponent (E or e, optional sign, digits). The empty text is not
// numeric. Full-width forms are narrowed first.
bool IsNumeric(const QString& text);

// The value of the leading number of a text: leading blanks skipped, then as much of a number as
// the text holds (sign, digits, point, exponent); 0 when there is none. "12:名前" gives 12.
double LeadingNumber(const QString& text);

// Whole numbers rounded to the even neighbour at .5; a value outside the range throws keo::Error
// with "オーバーフローしました。".
qint16 ToInt16(double value);
qint32 ToInt32(double value);

// Formats with the patterns of KEO's printouts: "0000", "000", "0.####" (keeps the point
// for whole numbers: 1 → "1."), "#0.####" (same), "0.0000", "#0.0000", "##0". Halves round away
// from zero on the value's 15-significant-digit decimal form.
QString FormatNumber(double value, const QString& format);

// A number as text with one leading blank when it is not negative (" 12", "-3", " 0.5").
QString StrNumber(double value);

// "yyyy/mm/dd".
QString FormatDate(const QDate& date);

// yyyy/m/d or yyyy-m-d, optionally followed by a blank and a time of day (h:mm or h:mm:ss);
// surrounding blanks allowed. Nothing when the text is not a real date.
std::optional<QDate> ParseDate(const QString& text);

}  // namespace keo::common

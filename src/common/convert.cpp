#include "common/convert.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/text.h"
#include "platform/error.h"

namespace keo::common {

namespace {

// "オーバーフローしました" with the value that did not fit, so that the user can find it.
[[noreturn]] void Overflow(const QString& value, const QString& why) {
    throw Error(QStringLiteral("オーバーフローしました（%1 %2）。").arg(value, why));
}

[[noreturn]] void Overflow(double value) {
    Overflow(QString::number(value, 'g', 15), QStringLiteral("は数値として扱えません"));
}

// Rounds to the nearest whole number, halves to the even neighbour.
double RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5) {
        return floor + 1.0;
    }
    if (diff < 0.5) {
        return floor;
    }
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

template <typename Int>
Int RoundToInt(double value) {
    if (!std::isfinite(value)) {
        Overflow(value);
    }
    const double rounded = RoundHalfEven(value);
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Int>::max())) {
        Overflow(QString::number(value, 'g', 15), QStringLiteral("は %1 から %2 までの範囲を超えています")
                                                      .arg(std::numeric_limits<Int>::min())
                                                      .arg(std::numeric_limits<Int>::max()));
    }
    return static_cast<Int>(rounded);
}

// The value's decimal form with 15 significant digits: the digits and the count of digits
// before the decimal point (may be zero or negative for small values).
struct Decimal {
    bool negative = false;
    QString digits;
    int pointPos = 0;
};

Decimal ToDecimal15(double value) {
    if (!std::isfinite(value)) {
        Overflow(value);
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    const QString text = QString::fromLatin1(buffer);
    Decimal decimal;
    int i = 0;
    if (text[0] == QLatin1Char('-')) {
        decimal.negative = true;
        i = 1;
    }
    const int e = text.indexOf(QLatin1Char('e'));
    decimal.digits = text.mid(i, e - i).remove(QLatin1Char('.'));
    decimal.pointPos = text.mid(e + 1).toInt() + 1;
    return decimal;
}

// Rounds the decimal to `decimals` places after the point, halves away from zero, and makes
// sure the digits reach at least that far and the point position is at least zero.
void RoundDecimal(Decimal& decimal, int decimals) {
    if (decimal.pointPos < 0) {
        decimal.digits.prepend(QString(-decimal.pointPos, QLatin1Char('0')));
        decimal.pointPos = 0;
    }
    const int keep = decimal.pointPos + decimals;
    if (decimal.digits.size() > keep) {
        const bool up = decimal.digits[keep] >= QLatin1Char('5');
        decimal.digits.truncate(keep);
        if (up) {
            int j = keep - 1;
            for (; j >= 0; --j) {
                if (decimal.digits[j] == QLatin1Char('9')) {
                    decimal.digits[j] = QLatin1Char('0');
                } else {
                    decimal.digits[j] = QChar(decimal.digits[j].unicode() + 1);
                    break;
                }
            }
            if (j < 0) {
                decimal.digits.prepend(QLatin1Char('1'));
                ++decimal.pointPos;
            }
        }
    } else {
        decimal.digits.append(QString(keep - decimal.digits.size(), QLatin1Char('0')));
    }
}

bool AllZero(const QString& digits) {
    for (QChar c : digits) {
        if (c != QLatin1Char('0')) {
            return false;
        }
    }
    return true;
}

QString StripLeadingZeros(QString digits) {
    int k = 0;
    while (k < digits.size() && digits[k] == QLatin1Char('0')) {
        ++k;
    }
    return digits.mid(k);
}

// A format of the shape [#…][0…][.[0…][#…]]: the least integer digits, the least and the most
// decimals, and whether the point is written.
struct NumberFormat {
    int minInteger = 0;
    bool point = false;
    int minDecimals = 0;
    int maxDecimals = 0;
};

NumberFormat ParseFormat(const QString& format) {
    static const QRegularExpression shape(QStringLiteral("^(#*)(0*)(?:(\\.)(0*)(#*))?$"));
    const QRegularExpressionMatch match = shape.match(format);
    if (!match.hasMatch() || format.isEmpty()) {
        throw Error(QStringLiteral("数値の書式 %1 は使えません。").arg(format));
    }
    NumberFormat result;
    result.minInteger = int(match.capturedLength(2));
    result.point = match.capturedLength(3) > 0;
    result.minDecimals = int(match.capturedLength(4));
    result.maxDecimals = result.minDecimals + int(match.capturedLength(5));
    return result;
}

}  // namespace

QString NarrowNumberText(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        if (u >= 0xFF10 && u <= 0xFF19) {
            c = QChar(u'0' + (u - 0xFF10));
        } else if (u == 0xFF0B) {
            c = QLatin1Char('+');
        } else if (u == 0xFF0D || u == 0x2212) {
            c = QLatin1Char('-');
        } else if (u == 0xFF0E) {
            c = QLatin1Char('.');
        } else if (u == 0xFF25) {
            c = QLatin1Char('E');
        } else if (u == 0xFF45) {
            c = QLatin1Char('e');
        }
    }
    return result;
}

bool IsNumeric(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[Ee][+-]?[0-9]+)?$"));
    const QString t = TrimBlanks(NarrowNumberText(text));
    return !t.isEmpty() && number.match(t).hasMatch();
}

double LeadingNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[Ee][+-]?[0-9]+)?"));
    const QString narrowed = NarrowNumberText(text);
    int start = 0;
    while (start < narrowed.size() && IsBlank(narrowed[start])) {
        ++start;
    }
    const QRegularExpressionMatch match = number.match(narrowed.mid(start));
    if (!match.hasMatch()) {
        return 0.0;
    }
    bool ok = false;
    const double value = match.captured(0).toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        Overflow(match.captured(0), QStringLiteral("は数値として大きすぎます"));
    }
    return value;
}

qint16 ToInt16(double value) {
    return RoundToInt<qint16>(value);
}

qint32 ToInt32(double value) {
    return RoundToInt<qint32>(value);
}

QString FormatNumber(double value, const QString& format) {
    const NumberFormat shape = ParseFormat(format);
    Decimal decimal = ToDecimal15(value);
    RoundDecimal(decimal, shape.maxDecimals);
    QString integer = StripLeadingZeros(decimal.digits.left(decimal.pointPos));
    if (integer.size() < shape.minInteger) {
        integer.prepend(QString(shape.minInteger - integer.size(), QLatin1Char('0')));
    }
    QString fraction = decimal.digits.mid(decimal.pointPos);
    while (fraction.size() > shape.minDecimals && fraction.endsWith(QLatin1Char('0'))) {
        fraction.chop(1);
    }
    QString result = integer;
    if (shape.point) {
        result += QLatin1Char('.') + fraction;
    }
    // A value that rounds to zero is written without a sign.
    if (decimal.negative && !AllZero(decimal.digits)) {
        result.prepend(QLatin1Char('-'));
    }
    return result;
}

QString StrNumber(double value) {
    if (value == 0.0) {
        return QStringLiteral(" 0");
    }
    const Decimal decimal = ToDecimal15(value);
    const QString sign = decimal.negative ? QStringLiteral("-") : QStringLiteral(" ");
    QString digits = decimal.digits;
    while (digits.endsWith(QLatin1Char('0'))) {
        digits.chop(1);
    }
    const int exponent = decimal.pointPos - 1;
    if (exponent >= 15 || exponent < -4) {
        // Very large or small values in exponent form, as 1E+20 and 1.5E-05.
        QString mantissa = digits.left(1);
        if (digits.size() > 1) {
            mantissa += QLatin1Char('.') + digits.mid(1);
        }
        return sign + mantissa +
               QStringLiteral("E%1%2")
                   .arg(exponent < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    }
    if (decimal.pointPos <= 0) {
        return sign + QStringLiteral("0.") + QString(-decimal.pointPos, QLatin1Char('0')) + digits;
    }
    if (digits.size() <= decimal.pointPos) {
        return sign + digits + QString(decimal.pointPos - digits.size(), QLatin1Char('0'));
    }
    return sign + digits.left(decimal.pointPos) + QLatin1Char('.') + digits.mid(decimal.pointPos);
}

QString FormatDate(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

std::optional<QDate> ParseDate(const QString& text) {
    static const QRegularExpression shape(QStringLiteral(
        "^([0-9]{4})([/-])([0-9]{1,2})\\2([0-9]{1,2})(?:[ \\t]+([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    QString t = NarrowNumberText(TrimBlanks(text));
    t.replace(QChar(0xFF0F), QLatin1Char('/')).replace(QChar(0xFF1A), QLatin1Char(':'));
    const QRegularExpressionMatch match = shape.match(t);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
    if (!date.isValid()) {
        return std::nullopt;
    }
    if (match.capturedLength(5) > 0) {
        const int hour = match.captured(5).toInt();
        const int minute = match.captured(6).toInt();
        const int second = match.capturedLength(7) > 0 ? match.captured(7).toInt() : 0;
        if (hour > 23 || minute > 59 || second > 59) {
            return std::nullopt;
        }
    }
    return date;
}

}  // namespace keo::common

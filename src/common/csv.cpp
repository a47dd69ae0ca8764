#include "common/csv.h"

#include <QStringDecoder>
#include <algorithm>
#include <functional>

#include "common/cp932.h"
#include "platform/error.h"

namespace keo::common {

QString CsvQuoted(const QString& text) {
    QString inner = text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString CsvText(const QString& text) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    const bool formula = !text.isEmpty() && formulaStarts.contains(text.at(0));
    return CsvQuoted(formula ? QLatin1Char('\'') + text : text);
}

bool IsCsvFigure(const QString& text) {
    qsizetype at = 0;
    if (at < text.size() && (text.at(at) == QLatin1Char('+') || text.at(at) == QLatin1Char('-'))) {
        ++at;
    }
    const auto digits = [&] {
        const qsizetype start = at;
        while (at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9')) {
            ++at;
        }
        return at > start;
    };
    if (!digits()) {
        return false;
    }
    if (at < text.size() && text.at(at) == QLatin1Char('.')) {
        ++at;
        if (!digits()) {
            return false;
        }
    }
    return at == text.size();
}

void CsvWriter::Add(const QString& field) {
    if (rowStarted_) {
        text_ += QLatin1Char(',');
    }
    text_ += field;
    rowStarted_ = true;
}

CsvWriter& CsvWriter::Text(const QString& text) {
    Add(CsvText(text));
    return *this;
}

CsvWriter& CsvWriter::Cell(const QString& text) {
    if (!IsCsvFigure(text)) {
        return Text(text);
    }
    Add(figures_ == Figures::Bare ? text : CsvQuoted(text));
    return *this;
}

CsvWriter& CsvWriter::Plain(const QString& text) {
    static const QString special = QStringLiteral(",\"\r\n");
    const bool needsQuotes = std::any_of(text.begin(), text.end(), [](QChar c) { return special.contains(c); });
    if (needsQuotes || CsvText(text) != CsvQuoted(text)) {
        return Text(text);
    }
    Add(text);
    return *this;
}

CsvWriter& CsvWriter::Cells(const QStringList& texts) {
    for (const QString& text : texts) {
        Cell(text);
    }
    return *this;
}

CsvWriter& CsvWriter::EndRow() {
    text_ += QStringLiteral("\r\n");
    rowStarted_ = false;
    return *this;
}

QByteArray CsvWriter::Bytes() const {
    try {
        return ToCp932(text_);
    } catch (const Error&) {
        // The file is not written; the message names the row, the column and the text of the
        // field that holds the character, so that it can be found and mended.
        // Rows are counted as a spreadsheet shows them: a field's own line break starts no row.
        const std::vector<CsvRecord> records = ReadCsvRecords(text_);
        for (std::size_t row = 0; row < records.size(); ++row) {
            const CsvRecord& record = records[row];
            for (qsizetype column = 0; column < record.fields.size(); ++column) {
                const QString field = CsvUnguarded(record.fields[column]);
                const QString refusal = Cp932Refusal(
                    field, QStringLiteral("%1 行目 %2 列目の「%3」").arg(row + 1).arg(column + 1).arg(field));
                if (!refusal.isEmpty()) {
                    throw Error(refusal);
                }
            }
        }
        throw;
    }
}

QByteArray CsvWriter::Utf8Bytes() const {
    return text_.toUtf8();
}

std::vector<CsvRecord> ReadCsvRecords(const QString& text) {
    std::vector<CsvRecord> records;
    ForEachCsvRecord(text, [&records](CsvRecord&& record) { records.push_back(std::move(record)); });
    return records;
}

void ForEachCsvRecord(const QString& text, const std::function<void(CsvRecord&&)>& take) {
    CsvRecord record;
    QString field;
    int line = 1;
    qsizetype at = 0;
    const qsizetype size = text.size();
    bool fieldStarted = false;  // anything of the current field read
    const auto endRecord = [&] {
        if (fieldStarted || !record.fields.isEmpty()) {
            record.fields << field;
            take(std::move(record));
        }
        record = CsvRecord();
        field.clear();
        fieldStarted = false;
    };
    while (at < size) {
        const QChar c = text.at(at);
        if (record.line == 0) {
            record.line = line;
        }
        if (c == QLatin1Char('"') && field.isEmpty() && !fieldStarted) {
            // A quoted field: up to the quote that is not doubled.
            const int opened = line;
            ++at;
            for (;;) {
                if (at >= size) {
                    throw Error(QStringLiteral("%1 行目の引用符が閉じていません").arg(opened));
                }
                const QChar q = text.at(at);
                if (q == QLatin1Char('"')) {
                    if (at + 1 < size && text.at(at + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                if (q == QLatin1Char('\n')) {
                    ++line;
                }
                field += q;
                ++at;
            }
            fieldStarted = true;
            if (at < size && text.at(at) != QLatin1Char(',') && text.at(at) != QLatin1Char('\r') &&
                text.at(at) != QLatin1Char('\n')) {
                throw Error(QStringLiteral("%1 行目: 引用符のあとに区切りのない文字があります").arg(line));
            }
            continue;
        }
        if (c == QLatin1Char(',')) {
            record.fields << field;
            field.clear();
            fieldStarted = false;
            ++at;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            at += (c == QLatin1Char('\r') && at + 1 < size && text.at(at + 1) == QLatin1Char('\n')) ? 2 : 1;
            endRecord();
            ++line;
        } else {
            field += c;
            fieldStarted = true;
            ++at;
        }
    }
    endRecord();
}

QString CsvUnguarded(const QString& field) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (field.size() >= 2 && field.at(0) == QLatin1Char('\'') && formulaStarts.contains(field.at(1))) {
        return field.mid(1);
    }
    return field;
}

QString CsvFileText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF))) {
            text.remove(0, 1);
        }
        return text;
    }
    try {
        return FromCp932(bytes);
    } catch (const Error&) {
        throw Error(QStringLiteral("ファイルの文字コードが UTF-8 でも CP932 でもありません"));
    }
}

}  // namespace keo::common

#include "db/rows.h"

#include <bit>

#include "platform/error.h"

namespace keo::db {

Rows::Rows(QStringList columns) : columns_(std::move(columns)) {}

void Rows::Add(Kind kind, qint64 cell) {
    kinds_.push_back(kind);
    cells_.push_back(cell);
}

void Rows::AddNull() {
    Add(Kind::Null, 0);
}

void Rows::AddInteger(qint64 value) {
    Add(Kind::Integer, value);
}

void Rows::AddReal(double value) {
    Add(Kind::Real, std::bit_cast<qint64>(value));
}

void Rows::AddText(QString value) {
    Add(Kind::Text, static_cast<qint64>(texts_.size()));
    texts_.push_back(std::move(value));
}

void Rows::AddBlob(QByteArray value) {
    Add(Kind::Blob, static_cast<qint64>(blobs_.size()));
    blobs_.push_back(std::move(value));
}

void Rows::EndRow() {
    ++rowCount_;
    if (kinds_.size() != static_cast<std::size_t>(rowCount_) * static_cast<std::size_t>(columns_.size())) {
        throw Error(QStringLiteral("結果の行の列の数が合いません。"));
    }
}

QVariant Rows::Value(const QString& column) const {
    int index = columns_.indexOf(column);
    if (index < 0) {
        // The server folds a name that the select list leaves unquoted to lower case
        // ("AS MAX_要因番号" comes back as max_要因番号).
        index = columns_.indexOf(column.toLower());
    }
    if (index < 0) {
        throw Error(QStringLiteral("列 %1 は結果にありません。").arg(column));
    }
    return Value(index);
}

QVariant Rows::Value(int index) const {
    if (AtEnd()) {
        throw Error(QStringLiteral("結果の行の終わりを越えて読み取ろうとしました。"));
    }
    if (index < 0 || index >= columns_.size()) {
        throw Error(QStringLiteral("結果に %1 番目の列はありません。").arg(index + 1));
    }
    const std::size_t at = static_cast<std::size_t>(position_) * static_cast<std::size_t>(columns_.size()) +
                           static_cast<std::size_t>(index);
    const qint64 cell = cells_[at];
    switch (kinds_[at]) {
        case Kind::Integer:
            return QVariant(static_cast<qlonglong>(cell));
        case Kind::Real:
            return QVariant(std::bit_cast<double>(cell));
        case Kind::Text:
            return QVariant(texts_[static_cast<std::size_t>(cell)]);
        case Kind::Blob:
            return QVariant(blobs_[static_cast<std::size_t>(cell)]);
        case Kind::Null:
            break;
    }
    return QVariant();
}

void Rows::Close() {
    kinds_ = {};
    cells_ = {};
    texts_ = {};
    blobs_ = {};
    rowCount_ = 0;
    position_ = 0;
}

}  // namespace keo::db

#include "db/rows.h"

#include <bit>
#include <limits>

#include "platform/error.h"

namespace keo::db {

Rows::Rows(QStringList columns) : columns_(std::move(columns)), data_(static_cast<std::size_t>(columns_.size())) {}

void Rows::Promote(Column& column, Column::Storage to) {
    // Rewrites the values so far into the wider storage; the null marks stay as they are.
    Column wider;
    wider.storage = to;
    const std::size_t rows = column.nulls.Size();
    for (std::size_t r = 0; r < rows; ++r) {
        qint64 value = 0;
        Kind kind = column.nulls.At(r) ? Kind::Null : Kind::Integer;
        switch (column.storage) {
            case Column::Storage::Int32:
                value = column.narrow.At(r);
                break;
            case Column::Storage::Int64:
                value = column.wide.At(r);
                break;
            case Column::Storage::Real:
                value = column.wide.At(r);
                kind = column.nulls.At(r) ? Kind::Null : Kind::Real;
                break;
            case Column::Storage::Empty:
            case Column::Storage::Mixed:
                break;
        }
        wider.wide.Push(value);
        if (to == Column::Storage::Mixed) {
            wider.kinds.Push(kind);
        }
    }
    wider.nulls = std::move(column.nulls);
    column = std::move(wider);
}

void Rows::Add(Kind kind, qint64 cell) {
    if (filled_ >= static_cast<int>(data_.size())) {
        throw Error(QStringLiteral("結果の行の列の数が合いません。"));
    }
    Column& column = data_[static_cast<std::size_t>(filled_++)];
    using Storage = Column::Storage;
    if (kind != Kind::Null) {
        const bool fits32 = kind == Kind::Integer && cell >= std::numeric_limits<qint32>::min() &&
                            cell <= std::numeric_limits<qint32>::max();
        Storage wanted = Storage::Mixed;
        if (kind == Kind::Integer) {
            wanted = fits32 ? Storage::Int32 : Storage::Int64;
        } else if (kind == Kind::Real) {
            wanted = Storage::Real;
        }
        if (column.storage == Storage::Empty) {
            // Only nulls so far: they are kept as zeros of the first kind that comes.
            const std::size_t rows = column.nulls.Size();
            column.storage = wanted;
            for (std::size_t r = 0; r < rows; ++r) {
                if (wanted == Storage::Int32) {
                    column.narrow.Push(0);
                } else {
                    column.wide.Push(0);
                }
                if (wanted == Storage::Mixed) {
                    column.kinds.Push(Kind::Null);
                }
            }
        } else if (column.storage != wanted && column.storage != Storage::Mixed) {
            const bool integers = kind == Kind::Integer && column.storage != Storage::Real;
            if (integers && column.storage == Storage::Int32) {
                Promote(column, Storage::Int64);
            } else if (!integers || column.storage != Storage::Int64) {
                Promote(column, Storage::Mixed);
            }
        }
    }
    column.nulls.Push(kind == Kind::Null);
    switch (column.storage) {
        case Storage::Empty:
            break;
        case Storage::Int32:
            column.narrow.Push(static_cast<qint32>(cell));
            break;
        case Storage::Int64:
        case Storage::Real:
            column.wide.Push(cell);
            break;
        case Storage::Mixed:
            column.wide.Push(cell);
            column.kinds.Push(kind);
            break;
    }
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
    if (filled_ != static_cast<int>(data_.size())) {
        throw Error(QStringLiteral("結果の行の列の数が合いません。"));
    }
    filled_ = 0;
    ++rowCount_;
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
    const Column& column = data_[static_cast<std::size_t>(index)];
    const std::size_t row = static_cast<std::size_t>(position_);
    if (column.nulls.At(row)) {
        return QVariant();
    }
    switch (column.storage) {
        case Column::Storage::Int32:
            return QVariant(static_cast<qlonglong>(column.narrow.At(row)));
        case Column::Storage::Int64:
            return QVariant(static_cast<qlonglong>(column.wide.At(row)));
        case Column::Storage::Real:
            return QVariant(std::bit_cast<double>(column.wide.At(row)));
        case Column::Storage::Empty:
            return QVariant();
        case Column::Storage::Mixed:
            break;
    }
    const qint64 cell = column.wide.At(row);
    switch (column.kinds.At(row)) {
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
    data_ = std::vector<Column>(static_cast<std::size_t>(columns_.size()));
    texts_ = {};
    blobs_ = {};
    filled_ = 0;
    rowCount_ = 0;
    position_ = 0;
}

}  // namespace keo::db

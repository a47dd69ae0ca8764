#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

namespace keo::db {

// A query result fetched completely: its row count is exact as soon as the query has run. It is
// read forward one row at a time (MoveFirst starts again); a column is read by name (case as in
// the select list, or in lower case as the server names an unquoted alias).
//
// The values are kept by column and as narrow as they allow: a column of integers that fit 32 bits
// takes 4 bytes a row, one of reals or wider integers 8, a column that mixes kinds 9, and a null
// one bit. The storage grows in blocks, so a growing result never holds two copies of itself: a
// million rows of five numbers cost about 25 MB, not a QVariant list per row.
class Rows {
  public:
    Rows() = default;
    explicit Rows(QStringList columns);

    // Filling, by the engines: the cells of a row in column order, then EndRow.
    void AddNull();
    void AddInteger(qint64 value);
    void AddReal(double value);
    void AddText(QString value);
    void AddBlob(QByteArray value);
    void EndRow();

    int Count() const { return rowCount_; }
    bool AtEnd() const { return position_ >= rowCount_; }
    void MoveNext() { ++position_; }
    void MoveFirst() { position_ = 0; }

    // The current row's value, null for SQL NULL. An unknown column or reading past the end is
    // an error.
    QVariant Value(const QString& column) const;
    QVariant Value(int index) const;
    const QStringList& Columns() const { return columns_; }

    // Releases the rows; the result reads as empty afterwards.
    void Close();

  private:
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };

    // An array that grows in blocks of a fixed size and is never moved.
    template <typename T>
    class Blocks {
      public:
        void Push(T value) {
            if (size_ % kBlock == 0) {
                blocks_.push_back(std::make_shared<std::vector<T>>());
                blocks_.back()->reserve(kBlock);
            }
            blocks_.back()->push_back(value);
            ++size_;
        }
        T At(std::size_t i) const { return (*blocks_[i / kBlock])[i % kBlock]; }
        std::size_t Size() const { return size_; }

      private:
        static constexpr std::size_t kBlock = 16384;
        // Shared by copies of a result: an engine fills a result before anyone copies it.
        std::vector<std::shared_ptr<std::vector<T>>> blocks_;
        std::size_t size_ = 0;
    };

    // One column's values: 32-bit integers until a value needs more, then 64-bit integers or the
    // bits of reals, then kind and value of each cell; texts and blobs as indexes into their lists.
    struct Column {
        enum class Storage : std::uint8_t { Empty, Int32, Int64, Real, Mixed };
        Storage storage = Storage::Empty;
        Blocks<qint32> narrow;
        Blocks<qint64> wide;
        Blocks<Kind> kinds;
        Blocks<bool> nulls;
    };
    void Add(Kind kind, qint64 cell);
    static void Promote(Column& column, Column::Storage to);

    QStringList columns_;
    std::vector<Column> data_;
    std::vector<QString> texts_;
    std::vector<QByteArray> blobs_;
    int filled_ = 0;  // cells of the row being filled
    int rowCount_ = 0;
    int position_ = 0;
};

// The current row of a query that Connection::ForEachRow steps through, read in place: nothing of
// the result is kept. Its values are those Rows::Value gives for the same row.
class RowView {
  public:
    RowView() = default;
    RowView(const RowView&) = delete;
    RowView& operator=(const RowView&) = delete;
    virtual ~RowView() = default;

    // The value, null for SQL NULL, as Rows::Value gives it.
    virtual QVariant Value(int column) const = 0;
    // The same as Value(column).toInt(), without the QVariant where the engine holds an integer.
    virtual qint32 Int(int column) const { return Value(column).toInt(); }
};

}  // namespace keo::db

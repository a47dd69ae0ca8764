#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <vector>

namespace keo::db {

// A query result fetched completely: its row count is exact as soon as the query has run. It is
// read forward one row at a time (MoveFirst starts again); a column is read by name (case as in
// the select list, or in lower case as the server names an unquoted alias).
//
// The cells are kept compact, one kind byte and eight value bytes each, with texts and blobs in
// their own lists: a result of a million rows costs tens of megabytes, not a QVariant list per row.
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
    void Add(Kind kind, qint64 cell);

    QStringList columns_;
    std::vector<Kind> kinds_;
    // The integer, the bits of the double, or the index into texts_ or blobs_.
    std::vector<qint64> cells_;
    std::vector<QString> texts_;
    std::vector<QByteArray> blobs_;
    int rowCount_ = 0;
    int position_ = 0;
};

}  // namespace keo::db

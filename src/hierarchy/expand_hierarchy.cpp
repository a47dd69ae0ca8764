#include "hierarchy/expand_hierarchy.h"

#include "common/common.h"
#include "db/connection.h"
#include "platform/error.h"

namespace keo::hierarchy {

namespace {

qint32 ParseTaskNo(const QString& taskNo) {
    bool ok = false;
    const qint32 value = taskNo.trimmed().toInt(&ok);
    if (!ok) {
        throw Error(QStringLiteral("課題番号「%1」は数値ではありません").arg(taskNo));
    }
    return value;
}

}  // namespace

qint64 DepthBound(qint32 taskNo) {
    db::Rows rows = common::Db().QueryRows(
        QStringLiteral("SELECT count(*) AS n FROM (SELECT 親要因番号 AS f FROM 要因構成 WHERE 課題番号 = ? "
                       "UNION SELECT 子要因番号 FROM 要因構成 WHERE 課題番号 = ?) AS factors"),
        {taskNo, taskNo});
    return rows.Value(QStringLiteral("n")).toLongLong();
}

namespace {
// True when k × dno + order + 1 leaves 64 bits for a row of (largest parent dno, largest order).
bool DisplayNumberOverflows(db::Rows rows, qint64 k) {
    for (; !rows.AtEnd(); rows.MoveNext()) {
        if (rows.Value(0).isNull() || rows.Value(1).isNull()) {
            continue;
        }
        qint64 scaled = 0;
        qint64 sum = 0;
        if (__builtin_mul_overflow(k, rows.Value(0).toLongLong(), &scaled) ||
            __builtin_add_overflow(scaled, rows.Value(1).toLongLong(), &sum) ||
            __builtin_add_overflow(sum, qint64{1}, &sum)) {
            return true;
        }
    }
    return false;
}
}  // namespace

void ExpandHierarchy(const QString& taskNo) {
    const qint32 task = ParseTaskNo(taskNo);
    db::Connection& db = common::Db();

    db::Rows taskRow = db.QueryRows(QStringLiteral("SELECT 最大分岐数 FROM 課題 WHERE 課題番号 = ?"), {task});
    if (taskRow.AtEnd()) {
        throw Error(QStringLiteral("課題 %1 は課題に登録されていません").arg(task));
    }
    const QVariant maxBranching = taskRow.Value(QStringLiteral("最大分岐数"));
    if (maxBranching.isNull()) {
        throw Error(QStringLiteral("課題 %1 の最大分岐数が設定されていません").arg(task));
    }
    const qint64 k = maxBranching.toLongLong() + 1;
    const qint64 bound = DepthBound(task);

    db.InTransaction([&] {
        db.ExecuteStatement(QStringLiteral("DELETE FROM tempfac"));
        db.ExecuteStatement(QStringLiteral("INSERT INTO tempfac (parent, child, seq, lev, dno) VALUES (?, ?, 0, 0, 0)"),
                            {task, task});
        qint64 previousCount = 1;
        // A path from the task that repeats no factor has at most `bound` links, so on acyclic
        // data the pass after the deepest level adds nothing before the bound is reached; on
        // cyclic data the bound ends the expansion.
        for (qint64 level = 1; level <= qMax<qint64>(bound, 1); ++level) {
            // A display number that leaves 64 bits is refused before it is computed (the file
            // would turn it into a real, the server would fail the statement): first on the
            // level's largest values, then, only when those overflow, link by link.
            const QString linkJoin = QStringLiteral(
                "FROM 要因構成 AS s, tempfac AS t "
                "WHERE s.課題番号 = ? AND t.lev = ? AND t.child = s.親要因番号");
            if (DisplayNumberOverflows(
                    db.QueryRows(QStringLiteral("SELECT max(t.dno), max(s.子要因表示順) ") + linkJoin,
                                 {task, level - 1}),
                    k) &&
                DisplayNumberOverflows(
                    db.QueryRows(QStringLiteral("SELECT max(t.dno), max(s.子要因表示順) ") + linkJoin +
                                     QStringLiteral(" GROUP BY s.親要因番号, s.子要因番号"),
                                 {task, level - 1}),
                    k)) {
                throw Error(QStringLiteral("課題 %1 の階層が深すぎるため表示番号を計算できません（第%2階層）")
                                .arg(task)
                                .arg(level));
            }
            db.ExecuteStatement(QStringLiteral("INSERT INTO tempfac (parent, child, lev, seq, dno) "
                                               "SELECT s.親要因番号, s.子要因番号, ?, max(s.子要因表示順), "
                                               "? * max(t.dno) + max(s.子要因表示順) + 1 ") +
                                    linkJoin + QStringLiteral(" GROUP BY s.親要因番号, s.子要因番号"),
                                {level, k, task, level - 1});
            db::Rows count = db.QueryRows(QStringLiteral("SELECT count(*) AS n FROM tempfac"));
            const qint64 rowCount = count.Value(QStringLiteral("n")).toLongLong();
            if (rowCount == previousCount) {
                break;
            }
            previousCount = rowCount;
        }
        db.ExecuteStatement(QStringLiteral("DELETE FROM tempfac WHERE child = ?"), {task});
    });
}

}  // namespace keo::hierarchy

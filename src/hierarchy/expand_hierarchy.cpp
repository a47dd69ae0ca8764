#include "hierarchy/expand_hierarchy.h"

#include "common/convert.h"
#include "db/connection.h"
#include "platform/error.h"

namespace keo::hierarchy {

namespace {

qint64 CountTempfac(db::Connection& db) {
    return db.QueryRows(QStringLiteral("SELECT count(*) AS n FROM tempfac")).Value(0).toLongLong();
}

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

qint64 DepthBound(db::Connection& db, qint32 task) {
    db::Rows rows = db.QueryRows(
        QStringLiteral("SELECT count(*) AS n FROM (SELECT 親要因番号 AS f FROM 要因構成 WHERE 課題番号 = ? "
                       "UNION SELECT 子要因番号 FROM 要因構成 WHERE 課題番号 = ?) AS factors"),
        {task, task});
    return rows.Value(QStringLiteral("n")).toLongLong();
}

void ExpandLevels(db::Connection& db, qint32 task, qint64 bound, const std::function<void(qint64 level)>& insertLevel) {
    db.ExecuteStatement(QStringLiteral("DELETE FROM tempfac"));
    db.ExecuteStatement(
        QStringLiteral("INSERT INTO tempfac (parent, child, seq, lev, dno, score) VALUES (?, ?, 0, 0, 0, 1)"),
        {task, task});
    qint64 previousCount = 1;
    // A path from the task that repeats no factor has at most `bound` links, so on acyclic data
    // the pass after the deepest level adds nothing before the bound is reached; on cyclic data
    // the bound ends the expansion.
    for (qint64 level = 1; level <= qMax<qint64>(bound, 1); ++level) {
        insertLevel(level);
        const qint64 rowCount = CountTempfac(db);
        if (rowCount == previousCount) {
            break;
        }
        previousCount = rowCount;
    }
    db.ExecuteStatement(QStringLiteral("DELETE FROM tempfac WHERE child = ?"), {task});
}

void ExpandHierarchy(db::Connection& db, qint32 task) {
    db::Rows taskRow = db.QueryRows(
        QStringLiteral("SELECT 最大分岐数, (SELECT max(子要因表示順) FROM 要因構成 WHERE 課題番号 = ?) AS 最大表示順 "
                       "FROM 課題 WHERE 課題番号 = ?"),
        {task, task});
    if (taskRow.AtEnd()) {
        throw Error(QStringLiteral("課題 %1 は課題に登録されていません").arg(task));
    }
    const QVariant maxBranching = taskRow.Value(QStringLiteral("最大分岐数"));
    if (maxBranching.isNull()) {
        throw Error(QStringLiteral("課題 %1 の最大分岐数が設定されていません").arg(task));
    }
    const qint64 k = qMax(maxBranching.toLongLong(), taskRow.Value(QStringLiteral("最大表示順")).toLongLong()) + 1;
    const qint64 bound = DepthBound(db, task);

    db.InTransaction([&] {
        ExpandLevels(db, task, bound, [&](qint64 level) {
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
        });
    });
}

std::map<qint32, std::set<qint32>> ReadStructureChildren(db::Connection& db, qint32 task) {
    std::map<qint32, std::set<qint32>> children;
    db::Rows rows =
        db.QueryRows(QStringLiteral("SELECT 親要因番号, 子要因番号 FROM 要因構成 WHERE 課題番号 = ?"), {task});
    for (; !rows.AtEnd(); rows.MoveNext()) {
        children[common::ToInt32(rows.Value(0).toDouble())].insert(common::ToInt32(rows.Value(1).toDouble()));
    }
    return children;
}

void ExpandHierarchyIntoWorkfac(db::Connection& db, qint32 task) {
    db.InTransaction([&] {
        ExpandHierarchy(db, task);
        db.ExecuteStatement(QStringLiteral("DELETE FROM workfac"));
        db.ExecuteStatement(
            QStringLiteral("INSERT INTO workfac (factor, work1, work2) SELECT parent, child, dno FROM tempfac"));
    });
}

}  // namespace keo::hierarchy

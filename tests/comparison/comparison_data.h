#pragma once

#include <QString>
#include <QVariantList>
#include <functional>

#include "common/common.h"
#include "comparison/comparison_store.h"

namespace keo::test {

// Leaves the context in Common as 比較者設定 does before it opens 比較値設定.
inline void LeaveContextInCommon(const comparison::ComparisonContext& context) {
    common::g_cmpTaskNo = context.taskNo;
    common::g_cmpTaskName = context.taskName;
    common::g_cmpEvaluatorNo = context.evaluatorNo;
    common::g_cmpEvaluatorName = context.evaluatorName;
    common::g_cmpDate = context.date;
    common::g_cmpRound = context.round;
}

// The comparison context as 比較者設定 hands it to 比較値設定, from the values it leaves in Common.
inline comparison::ComparisonContext HandedContext() {
    return {common::g_cmpTaskNo,        common::g_cmpTaskName, common::g_cmpEvaluatorNo,
            common::g_cmpEvaluatorName, common::g_cmpDate,     common::g_cmpRound};
}

using ExecFn = std::function<void(const QString&, const QVariantList&)>;

// Task 1 "新工場立地" (round 2) with its structure: the task above 101 to 104, and 101 above 201
// alone. Evaluators 7 "佐藤" and 9 "鈴木" are assigned to it. Task 12 "予備課題" has neither
// structure nor evaluators; task 13 "空回数" has an evaluator, no round and no structure.
inline void InsertComparisonData(const ExecFn& exec) {
    const QString factor =
        QStringLiteral("INSERT INTO 要因 (要因番号, 要因区分, 要因名, 要因内容) VALUES (?, ?, ?, '')");
    exec(factor, {1, 0, QStringLiteral("新工場立地")});
    exec(factor, {12, 0, QStringLiteral("予備課題")});
    exec(factor, {13, 0, QStringLiteral("空回数")});
    exec(factor, {101, 1, QStringLiteral("費用")});
    exec(factor, {102, 1, QStringLiteral("交通")});
    exec(factor, {103, 1, QStringLiteral("人材")});
    exec(factor, {104, 1, QStringLiteral("環境")});
    exec(factor, {201, 1, QStringLiteral("土地代")});
    const QString task = QStringLiteral(
        "INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) VALUES (?, 1, 2, 4, ?)");
    exec(task, {1, 2});
    exec(task, {12, 1});
    exec(task, {13, QVariant()});
    const QString evaluator = QStringLiteral("INSERT INTO 評価者 (評価者番号, 評価者氏名, 所属部門) VALUES (?, ?, '')");
    exec(evaluator, {7, QStringLiteral("佐藤")});
    exec(evaluator, {9, QStringLiteral("鈴木")});
    const QString assigned = QStringLiteral("INSERT INTO 課題評価者 (課題番号, 評価者番号, 役割) VALUES (?, ?, '')");
    exec(assigned, {1, 9});
    exec(assigned, {1, 7});
    exec(assigned, {13, 7});
    const QString link = QStringLiteral(
        "INSERT INTO 要因構成 (課題番号, 親要因番号, 子要因番号, 子要因表示順, 子作成済) VALUES (1, ?, ?, ?, '0')");
    // Inserted out of display order: the matrix follows 子要因表示順.
    exec(link, {1, 103, 3});
    exec(link, {1, 101, 1});
    exec(link, {1, 104, 4});
    exec(link, {1, 102, 2});
    exec(link, {101, 201, 1});
}

}  // namespace keo::test

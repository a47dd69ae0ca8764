#pragma once

#include <QString>
#include <QStringList>
#include <map>

#include "support/fixture.h"

// Test data of the result outputs: tasks, factors, links, results and comparisons written
// straight into the tables, and the printed lines of a recorded document.
namespace keo::test {

// The texts of one document by line: y → the texts of that line, left to right.
inline std::map<double, QStringList> Lines(const PrintedDocument& document) {
    std::map<double, std::map<double, QString>> cells;
    for (const PrintOp& op : document.ops) {
        if (op.kind == PrintOp::Kind::Text) {
            cells[op.y][op.x] = op.text;
        }
    }
    std::map<double, QStringList> lines;
    for (const auto& [y, row] : cells) {
        for (const auto& [x, text] : row) {
            lines[y] << text;
        }
    }
    return lines;
}

// The table rows of a page (below the column headings at headingY), joined by "|".
inline QStringList TableRows(const PrintedDocument& document, double headingY = 31) {
    QStringList rows;
    for (const auto& [y, texts] : Lines(document)) {
        if (y > headingY + 0.5) {
            rows << texts.join(u'|');
        }
    }
    return rows;
}

class ResultDataTest : public KeoTest {
  protected:
    void AddTask(int task, const QString& name, int maximumBranching, int round = 1) {
        AddFactor(task, name, 0);
        Exec("INSERT INTO 課題 (課題番号, 課題区分, 構成レベル, 最大分岐数, 比較回数) VALUES (?, 1, 2, ?, ?)",
             {task, maximumBranching, round});
    }
    void AddFactor(int factor, const QString& name, int kind = 1) {
        Exec("INSERT INTO 要因 (要因番号, 要因区分, 要因名) VALUES (?, ?, ?)", {factor, kind, name});
    }
    void AddEvaluator(int task, int evaluator, const QString& name) {
        if (Scalar("SELECT count(*) FROM 評価者 WHERE 評価者番号 = ?", {evaluator}).toInt() == 0) {
            Exec("INSERT INTO 評価者 (評価者番号, 評価者氏名) VALUES (?, ?)", {evaluator, name});
        }
        Exec("INSERT INTO 課題評価者 (課題番号, 評価者番号) VALUES (?, ?)", {task, evaluator});
    }
    void AddLink(int task, int parent, int child, int order) {
        Exec("INSERT INTO 要因構成 (課題番号, 親要因番号, 子要因番号, 子要因表示順, 子作成済) VALUES (?, ?, ?, ?, '1')",
             {task, parent, child, order});
    }
    void AddResult(int task, int parent, int child, int evaluator, double value, int level, double overall,
                   int round = 1) {
        Exec(
            "INSERT INTO 評価結果 (課題番号, 親要因番号, 子要因番号, 評価者番号, 比較回数, 評価値, レベル, 総合評価値)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {task, parent, child, evaluator, round, value, level, overall});
    }
    void AddComparison(int task, int objective, int from, int to, int evaluator, float value, int order) {
        Exec(
            "INSERT INTO 一対比較 (課題番号, 目的要因番号, 比較元要因番号, 比較対象要因番号, 評価者番号, 比較回数,"
            " 比較日付, 比較表示順, 比較値) VALUES (?, ?, ?, ?, ?, 1, '2026/12/01', ?, ?)",
            {task, objective, from, to, evaluator, order, static_cast<double>(value)});
    }
};

}  // namespace keo::test

#include "db/schema.h"

#include "db/access_rights.h"
#include "db/connection.h"
#include "platform/error.h"

namespace keo::db {

namespace {
const QString I = QStringLiteral("INTEGER");
const QString R = QStringLiteral("REAL");
const QString T = QStringLiteral("TEXT");

// One evaluator's results of a round by link (parent, child): the evaluator before the link, so
// that one evaluator's lookup never passes over the other evaluators' rows of the same link.
const char* const kResultLinkIndex =
    R"(CREATE INDEX "評価結果_回" ON "評価結果" ("課題番号", "比較回数", "評価者番号", "親要因番号", "子要因番号"))";

const char* const kRoundIndex = R"(CREATE UNIQUE INDEX IF NOT EXISTS "比較回_回" ON "比較回" ("課題番号", "比較回数"))";

const char* const kReasonIndex =
    R"(CREATE INDEX IF NOT EXISTS "理由_組" ON "理由" ("課題番号", "比較回数", "目的要因番号", "評価者番号"))";

// The lookups the screens and outputs make: by task, evaluator and round; parent and child.
const char* const kIndexes[] = {
    R"(CREATE UNIQUE INDEX "要因_番号" ON "要因" ("要因番号"))",
    R"(CREATE UNIQUE INDEX "評価者_番号" ON "評価者" ("評価者番号"))",
    R"(CREATE UNIQUE INDEX "課題_番号" ON "課題" ("課題番号"))",
    R"(CREATE INDEX "課題評価者_課題" ON "課題評価者" ("課題番号", "評価者番号"))",
    R"(CREATE INDEX "要因構成_親" ON "要因構成" ("課題番号", "親要因番号", "子要因表示順"))",
    R"(CREATE INDEX "要因構成_子" ON "要因構成" ("課題番号", "子要因番号"))",
    R"(CREATE INDEX "構成表示_課題" ON "構成表示" ("課題番号", "子レベル", "子シーケンス"))",
    R"(CREATE INDEX "一対比較_組" ON "一対比較" ("課題番号", "評価者番号", "比較回数", "目的要因番号"))",
    R"(CREATE INDEX "評価結果_組" ON "評価結果" ("課題番号", "評価者番号", "比較回数", "レベル"))",
    kResultLinkIndex,
    R"(CREATE INDEX "総合係数_課題" ON "総合係数" ("課題番号"))",
    kRoundIndex,
    kReasonIndex,
};

// The 17 values of the comparison scale, in single precision as KEO stores them and as the exact
// fractions a value written in double precision holds.
const QString kScaleConstraint = QStringLiteral(
    "ALTER TABLE \"一対比較\" ADD CONSTRAINT \"比較値_尺度\" CHECK (\"比較値\" IN (9, 8, 7, 6, 5, 4, 3, 2, 1, "
    "0.5, 0.25, 0.125, CAST(CAST(1.0 / 3 AS real) AS double precision), CAST(CAST(1.0 / 5 AS real) AS double "
    "precision), CAST(CAST(1.0 / 6 AS real) AS double precision), CAST(CAST(1.0 / 7 AS real) AS double precision), "
    "CAST(CAST(1.0 / 9 AS real) AS double precision), CAST(1 AS double precision) / 3, CAST(1 AS double precision) "
    "/ 5, CAST(1 AS double precision) / 6, CAST(1 AS double precision) / 7, CAST(1 AS double precision) / 9)) NOT "
    "VALID");

const char* const kScratchIndexes[] = {
    R"(CREATE INDEX "tempfac_parent" ON "tempfac" ("parent", "child"))",
    R"(CREATE INDEX "tempfac_child" ON "tempfac" ("child"))",
    R"(CREATE INDEX "workfac_work1" ON "workfac" ("work1"))",
};

QString CreateTableStatement(const Connection& connection, const TableDef& table, bool temporary,
                             bool ifMissing = false) {
    QStringList columns;
    for (const ColumnDef& column : table.columns) {
        columns << Quote(column.name) + QLatin1Char(' ') + connection.ColumnType(column.type);
    }
    return QStringLiteral("CREATE %1TABLE %2%3 (%4)")
        .arg(temporary ? QStringLiteral("TEMPORARY ") : QString(),
             ifMissing ? QStringLiteral("IF NOT EXISTS ") : QString(), Quote(table.name), columns.join(", "));
}

// On a server, a login that is no administrator may not write comparisons of a closed round:
// the server checks every row it inserts, changes or deletes, so no client gets round it. The rule
// is the one of RoundIsClosed in common/round_state. The functions run with a fixed search_path
// (the schema of KEO's tables), so that no table of another schema can stand in for 比較回.
const char* const kClosedRoundFunctions[] = {
    R"(CREATE OR REPLACE FUNCTION %1$I."比較回_締切"(task bigint, round bigint) RETURNS boolean
LANGUAGE sql STABLE SET search_path = %1$I, pg_temp AS $f$
SELECT COALESCE((SELECT "状態" = '締切' FROM "比較回" WHERE "課題番号" = task AND "比較回数" = round),
                round < (SELECT COALESCE("比較回数", 1) FROM "課題" WHERE "課題番号" = task), false)
$f$)",
    R"(CREATE OR REPLACE FUNCTION %1$I."比較回_締切確認"() RETURNS trigger
LANGUAGE plpgsql SET search_path = %1$I, pg_temp AS $f$
BEGIN
    IF NOT "管理者である"() THEN
        IF TG_OP <> 'INSERT' AND "比較回_締切"(OLD."課題番号", OLD."比較回数") THEN
            RAISE EXCEPTION '第%%回は締め切られています。', OLD."比較回数";
        END IF;
        IF TG_OP <> 'DELETE' AND "比較回_締切"(NEW."課題番号", NEW."比較回数") THEN
            RAISE EXCEPTION '第%%回は締め切られています。', NEW."比較回数";
        END IF;
    END IF;
    IF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    RETURN NEW;
END
$f$)",
    // The group's answer to each pair of an objective factor in a round, for the feedback while
    // re-judging: per pair (row factor the smaller number) the number of evaluators who judged it
    // and the median and quartiles of the natural logarithm of the value (row over column), by
    // linear interpolation between the order statistics (percentile_cont, as the file engine's
    // GroupQuartiles). Only from a closed round, only pairs judged by three or more, and for an
    // evaluator only on a task it is assigned to; no single value leaves the function. It runs
    // with the rights of its owner, the administrator, since an evaluator reads no other rows.
    R"(CREATE OR REPLACE FUNCTION %1$I."集団の比較値"(task bigint, objective bigint, round bigint)
RETURNS TABLE("比較元要因番号" bigint, "比較対象要因番号" bigint, "人数" bigint, "中央値" double precision,
              "第1四分位" double precision, "第3四分位" double precision)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = %1$I, pg_temp AS $f$
SELECT j.lo, j.hi, count(DISTINCT j.evaluator), percentile_cont(0.5) WITHIN GROUP (ORDER BY j.lv),
       percentile_cont(0.25) WITHIN GROUP (ORDER BY j.lv), percentile_cont(0.75) WITHIN GROUP (ORDER BY j.lv)
FROM (SELECT c."評価者番号" AS evaluator, LEAST(c."比較元要因番号", c."比較対象要因番号") AS lo,
             GREATEST(c."比較元要因番号", c."比較対象要因番号") AS hi,
             CASE WHEN c."比較元要因番号" < c."比較対象要因番号" THEN ln(c."比較値") ELSE -ln(c."比較値") END AS lv
      FROM "一対比較" AS c
      WHERE c."課題番号" = task AND c."目的要因番号" = objective AND c."比較回数" = round AND c."比較値" > 0
        AND "比較回_締切"(task, round)
        AND ("管理者である"() OR EXISTS (SELECT 1 FROM "課題評価者" AS t WHERE t."課題番号" = task
                                          AND t."評価者番号" = "本人の評価者番号"()))) AS j
GROUP BY j.lo, j.hi
HAVING count(DISTINCT j.evaluator) >= 3
ORDER BY j.lo, j.hi
$f$)",
    // The reasons of a closed round that the administrator reviewed and did not hide, of one
    // objective factor: the pair and the text, never the evaluator, ordered by the text. For an
    // evaluator only on a task it is assigned to.
    R"(CREATE OR REPLACE FUNCTION %1$I."公開された理由"(task bigint, objective bigint, round bigint)
RETURNS TABLE("比較元要因番号" bigint, "比較対象要因番号" bigint, "理由" text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = %1$I, pg_temp AS $f$
SELECT r."比較元要因番号", r."比較対象要因番号", r."理由" FROM "理由" AS r
WHERE r."課題番号" = task AND r."目的要因番号" = objective AND r."比較回数" = round AND r."確認" = '表示'
  AND "比較回_締切"(task, round)
  AND ("管理者である"() OR EXISTS (SELECT 1 FROM "課題評価者" AS t WHERE t."課題番号" = task
                                    AND t."評価者番号" = "本人の評価者番号"()))
ORDER BY r."理由", r."比較元要因番号", r."比較対象要因番号"
$f$)",
};

// The tables whose rows belong to a round of comparisons and are checked by the function above.
const char* const kRoundTables[] = {"一対比較", "理由"};

void CreateClosedRoundCheck(Connection& connection) {
    for (const char* form : kClosedRoundFunctions) {
        connection.ExecuteStatement(connection
                                        .QueryRows(QStringLiteral("SELECT format(CAST(? AS text), current_schema())"),
                                                   {QString::fromUtf8(form)})
                                        .Value(0)
                                        .toString());
    }
    for (const char* table : kRoundTables) {
        const QString name = Quote(QString::fromUtf8(table));
        connection.ExecuteStatement(QStringLiteral("DROP TRIGGER IF EXISTS \"締切確認\" ON %1").arg(name));
        connection.ExecuteStatement(
            QStringLiteral("CREATE TRIGGER \"締切確認\" BEFORE INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW "
                           "EXECUTE FUNCTION \"比較回_締切確認\"()")
                .arg(name));
    }
}

// Whether a table has a column: a probe inside a savepoint, so that its failure leaves the
// migration's transaction going on both engines. The name stands unquoted: SQLite reads a quoted
// name that matches no column as a text.
bool HasColumn(Connection& connection, const QString& table, const QString& column) {
    try {
        connection.InSavepoint(QStringLiteral("probe_column"), [&] {
            connection.QueryRows(QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(column, table));
        });
        return true;
    } catch (const Error&) {
        return false;
    }
}

void RefuseNewer(int version) {
    if (version > kSchemaVersion) {
        throw Error(QStringLiteral("このデータベースは新しい版の KEO で作成されています（版 %1）。").arg(version));
    }
}
}  // namespace

const std::vector<TableDef>& Tables() {
    static const std::vector<TableDef> tables = {
        {"要因", {{"要因番号", I}, {"要因区分", I}, {"要因名", T}, {"要因内容", T}}},
        {"評価者", {{"評価者番号", I}, {"評価者氏名", T}, {"所属部門", T}}},
        // 未設定許可 = 1: the evaluators of the task may leave judgments open (未設定（わからない）).
        {"課題",
         {{"課題番号", I}, {"課題区分", I}, {"構成レベル", I}, {"最大分岐数", I}, {"比較回数", I}, {"未設定許可", I}}},
        {"課題評価者", {{"課題番号", I}, {"評価者番号", I}, {"役割", T}, {"重み", R}}},
        {"要因構成", {{"課題番号", I}, {"親要因番号", I}, {"子要因番号", I}, {"子要因表示順", I}, {"子作成済", T}}},
        {"構成表示",
         {{"課題番号", I},
          {"親レベル", I},
          {"親シーケンス", I},
          {"親要因番号", I},
          {"子レベル", I},
          {"子シーケンス", I},
          {"子要因番号", I},
          {"子要因表示順", I},
          {"子作成済", T}}},
        {"一対比較",
         {{"課題番号", I},
          {"目的要因番号", I},
          {"比較元要因番号", I},
          {"比較対象要因番号", I},
          {"評価者番号", I},
          {"比較回数", I},
          {"比較日付", T},
          {"比較表示順", I},
          {"比較値", R}}},
        {"評価結果",
         {{"課題番号", I},
          {"親要因番号", I},
          {"子要因番号", I},
          {"評価者番号", I},
          {"比較回数", I},
          {"評価値", R},
          {"レベル", I},
          {"総合評価値", R}}},
        {"総合係数", {{"課題番号", I}, {"要因番号", I}, {"係数値", R}}},
        // One row per round whose state was set on 進捗管理: 状態 "受付中" or "締切", and the date it
        // was set. A round without a row is open when it is the task's current round or later and
        // closed when it lies before it.
        {"比較回", {{"課題番号", I}, {"比較回数", I}, {"状態", T}, {"変更日付", T}}},
        // The reasons an evaluator gave with the comparisons of an objective factor in a round, stored
        // and replaced with them: one per pair (比較元要因番号 over 比較対象要因番号) and one for the
        // objective factor as a whole (both numbers 0). 確認 is the administrator's review on 進捗管理:
        // null while not reviewed, "表示" or "非表示"; only reviewed and shown reasons reach the
        // others, without names.
        {"理由",
         {{"課題番号", I},
          {"目的要因番号", I},
          {"比較元要因番号", I},
          {"比較対象要因番号", I},
          {"評価者番号", I},
          {"比較回数", I},
          {"理由", T},
          {"確認", T}}},
        // A task's thresholds of the verdict whether its rounds may stop (合意 and 安定), set on
        // 課題構成登録: S* (0 … 1), the largest change of S* and of a child's normalised group weight
        // since the previous round. A task without a row has 0.75, 0.05 and 0.05.
        {"終了判定", {{"課題番号", I}, {"合意の基準", R}, {"合意度差の上限", R}, {"重み差の上限", R}}},
        // The parents whose comparisons 次の回へ copied from the closed round into the next one
        // (for every evaluator who had them), with the date it did so.
        {"持ち越し", {{"課題番号", I}, {"比較回数", I}, {"目的要因番号", I}, {"変更日付", T}}},
    };
    return tables;
}

const std::vector<TableDef>& ScratchTables() {
    // tempfac holds one row per link of a hierarchy walk: parent and child are always the link's
    // factors and lev its depth below the task. The other columns serve the walk that fills it:
    //   seq, dno      ExpandHierarchy: the child's display order and its display number
    //   dno, score, score2, long2, long3  分析出力: the display number, the local and overall
    //                 values, long2 the row's レベル of 評価結果 and long3 the evaluator
    // workfac keeps the expanded hierarchy while tempfac is refilled: factor the parent, work1 the
    // child, work2 the display number.
    static const std::vector<TableDef> tables = {
        {"tempfac",
         {{"parent", I},
          {"child", I},
          {"seq", I},
          {"lev", I},
          {"dno", I},
          {"score", R},
          {"score2", R},
          {"long2", I},
          {"long3", I}}},
        {"workfac", {{"factor", I}, {"work1", I}, {"work2", I}}},
    };
    return tables;
}

const TableDef* FindTable(const QString& name) {
    for (const auto* list : {&Tables(), &ScratchTables()}) {
        for (const TableDef& table : *list) {
            if (table.name == name) {
                return &table;
            }
        }
    }
    return nullptr;
}

void CheckSchemaVersion(Connection& connection) {
    const int current = connection.StoredSchemaVersion();
    RefuseNewer(current);
    if (current != kSchemaVersion) {
        throw Error(
            QStringLiteral("このデータベースは古い版のため、読み取り専用では開けません（版 %1）。").arg(current));
    }
}

void CreateOrMigrateSchema(Connection& connection) {
    const int current = connection.StoredSchemaVersion();
    RefuseNewer(current);
    if (current == kSchemaVersion) {
        return;
    }
    if (current == 0 && connection.HasTables()) {
        throw Error(QStringLiteral("データベースの表の構成が KEO のものではありません。"));
    }
    connection.InTransaction([&] {
        if (current == 0) {
            for (const TableDef& table : Tables()) {
                connection.ExecuteStatement(CreateTableStatement(connection, table, false));
            }
            for (const char* index : kIndexes) {
                connection.ExecuteStatement(QString::fromUtf8(index));
            }
        }
        if (current >= 1 && current <= 8) {
            // Version 9 keeps the evaluators' reasons; a database before it had none.
            const TableDef* reasons = FindTable(QStringLiteral("理由"));
            connection.ExecuteStatement(CreateTableStatement(connection, *reasons, false, true));
            connection.ExecuteStatement(QString::fromUtf8(kReasonIndex));
        }
        if (current == 1) {
            // Version 1 stored the scratch tables in the file; they now belong to each connection.
            for (const TableDef& table : ScratchTables()) {
                connection.ExecuteStatement(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Quote(table.name)));
            }
        }
        if (current == 1 || current == 2) {
            // Up to version 2 評価結果_回 held every evaluator's rows of a link side by side.
            connection.ExecuteStatement(QStringLiteral("DROP INDEX IF EXISTS \"評価結果_回\""));
            connection.ExecuteStatement(QString::fromUtf8(kResultLinkIndex));
        }
        connection.StoreSchemaVersion(kSchemaVersion);
        if (current < 4 && connection.Kind() == Engine::Server) {
            // Version 4 decides the server's row rules by the evaluator mapped to the session's
            // login, never letting an unmapped login through, and names an administrator role
            // (after スキーマ版, which it is given too).
            connection.QueryRows(DatabasePrivilegesLock());
            CreateRowRules(connection);
        }
        if (current >= 1 && current <= 4 &&
            !HasColumn(connection, QStringLiteral("課題評価者"), QStringLiteral("重み"))) {
            // Up to version 4 every evaluator of a task had the same say; the weight keeps it so.
            connection.ExecuteStatement(
                QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                    .arg(Quote(QStringLiteral("課題評価者")), Quote(QStringLiteral("重み")), connection.ColumnType(R)));
            connection.ExecuteStatement(QStringLiteral("UPDATE 課題評価者 SET 重み = 1"));
        }
        if (current >= 1 && current <= 5) {
            // Up to version 5 every round took comparisons: 比較回 starts empty, so the current round
            // stays open and the earlier ones count as closed.
            const TableDef* rounds = FindTable(QStringLiteral("比較回"));
            connection.ExecuteStatement(CreateTableStatement(connection, *rounds, false, true));
            connection.ExecuteStatement(QString::fromUtf8(kRoundIndex));
        }
        if (current < 7 && connection.Kind() == Engine::Server) {
            // Version 7: results are stored by administrators alone, and the server refuses a
            // comparison value off the scale for everyone. Rows stored before stay (NOT VALID) for
            // the evaluation to name.
            connection.QueryRows(DatabasePrivilegesLock());
            TakeBackResultWrites(connection);
            connection.ExecuteStatement(
                QStringLiteral("ALTER TABLE \"一対比較\" DROP CONSTRAINT IF EXISTS \"比較値_尺度\""));
            connection.ExecuteStatement(kScaleConstraint);
        }
        if (current <= 8 && connection.Kind() == Engine::Server) {
            // Version 6 held only mapped logins in a closed round; version 8 holds every login that
            // is no administrator and adds the group's answer for the feedback (集団の比較値);
            // version 9 holds the reasons in a closed round too and adds the reviewed reasons of a
            // round without names (公開された理由).
            CreateClosedRoundCheck(connection);
        }
        if (current >= 4 && current <= 8 && connection.Kind() == Engine::Server) {
            // The row rule of 理由, and the evaluators' logins mapped before it get their rights on it.
            connection.QueryRows(DatabasePrivilegesLock());
            CreateRowRules(connection);
            GrantReasonsToMappedLogins(connection);
        }
        if (current >= 1 && current <= 9 &&
            !HasColumn(connection, QStringLiteral("課題"), QStringLiteral("未設定許可"))) {
            // Up to version 9 every judgment had to be given; every task keeps it so.
            connection.ExecuteStatement(
                QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                    .arg(Quote(QStringLiteral("課題")), Quote(QStringLiteral("未設定許可")), connection.ColumnType(I)));
            connection.ExecuteStatement(QStringLiteral("UPDATE 課題 SET 未設定許可 = 0"));
        }
        if (current >= 1 && current <= 10) {
            // Version 11 keeps the tasks' stopping thresholds and the parents carried into a round.
            for (const QString& name : {QStringLiteral("終了判定"), QStringLiteral("持ち越し")}) {
                connection.ExecuteStatement(CreateTableStatement(connection, *FindTable(name), false, true));
            }
        }
        if (current >= 4 && current <= 10 && connection.Kind() == Engine::Server) {
            // The administrator role's rights on the new tables, and the evaluators' logins mapped
            // before them read 持ち越し (which parents their round starts with).
            connection.QueryRows(DatabasePrivilegesLock());
            CreateRowRules(connection);
            GrantReadableToMappedLogins(connection, QStringLiteral("持ち越し"));
        }
    });
}

QStringList ResultIndexes() {
    return {QString::fromUtf8(
                R"(CREATE INDEX "評価結果_組" ON "評価結果" ("課題番号", "評価者番号", "比較回数", "レベル"))"),
            QString::fromUtf8(kResultLinkIndex)};
}

void CreateScratchTables(Connection& connection) {
    for (const TableDef& table : ScratchTables()) {
        connection.ExecuteStatement(CreateTableStatement(connection, table, true));
    }
    for (const char* index : kScratchIndexes) {
        connection.ExecuteStatement(QString::fromUtf8(index));
    }
}

}  // namespace keo::db

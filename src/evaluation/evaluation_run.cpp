#include "evaluation/evaluation_run.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/names.h"
#include "common/text.h"
#include "db/connection.h"
#include "evaluation/inconsistency_letters.h"
#include "evaluation/roll_up.h"
#include "platform/error.h"
#include "platform/printer.h"

namespace keo::evaluation {

namespace {

void DeleteResults(db::Connection& db, qint32 task, qint32 evaluator, qint16 round) {
    db.LockSet(db::LockedSet::評価結果, {task, evaluator, round});
    db.ExecuteStatement(QStringLiteral("DELETE FROM 評価結果 WHERE 課題番号 = ? AND 評価者番号 = ? AND 比較回数 = ?"),
                        {task, evaluator, round});
}

void NameObjectives(db::Connection& db, EvaluatorOutcome& outcome) {
    // Clearing first keeps the names parallel to objectiveFactors, in the same order, however
    // often this is called.
    outcome.objectiveNames.clear();
    for (qint32 factor : outcome.objectiveFactors) {
        outcome.objectiveNames << common::FactorName(db, factor);
    }
}

// The children of every parent, ascending and each once.
using Children = std::map<qint32, std::vector<qint32>>;

// What every evaluator of a run shares: the task's 要因構成, read once.
struct TaskStructure {
    Children children;       // the children of every parent
    SingleChildren singles;  // the parents with a single child, by parent
    RollUpStructure rollUp;  // the parents and the depth bound of the roll-up
    std::size_t pairs = 0;   // the pairs of children of all parents: an evaluator's comparisons at most
};

TaskStructure ReadTaskStructure(db::Connection& db, qint32 task) {
    std::vector<std::pair<qint32, qint32>> links;  // (parent, child)
    db.ForEachRow(QStringLiteral("SELECT 親要因番号, 子要因番号 FROM 要因構成 WHERE 課題番号 = ?"), {task},
                  [&](const db::RowView& link) { links.emplace_back(link.Int(0), link.Int(1)); });
    std::sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());
    TaskStructure structure;
    std::vector<qint32> factors;
    factors.reserve(2 * links.size());
    for (const auto& [parent, child] : links) {
        std::vector<qint32>& its = structure.children[parent];
        its.push_back(child);
        factors.push_back(parent);
        factors.push_back(child);
    }
    for (const auto& [parent, its] : structure.children) {
        structure.rollUp.parents.insert(parent);
        if (its.size() == 1) {
            structure.singles.emplace_back(parent, its.front());
        }
        structure.pairs += its.size() * (its.size() - 1) / 2;
    }
    std::sort(factors.begin(), factors.end());
    structure.rollUp.depthBound = static_cast<qint64>(std::unique(factors.begin(), factors.end()) - factors.begin());
    return structure;
}

// The objective factors whose stored comparisons of the evaluator no longer match their children
// in 要因構成, ascending: comparisons that miss a child or name a factor that is not a child of
// the objective factor now, and parents with two or more children without any comparison.
std::vector<qint32> ObjectivesToCompareAgain(const Children& children, std::span<const StoredComparison> stored) {
    // The factors named in each objective factor's comparisons, sorted and each once.
    std::map<qint32, std::vector<qint32>> compared;
    for (const StoredComparison& comparison : stored) {
        std::vector<qint32>& factors = compared[comparison.objectiveFactor];
        factors.push_back(comparison.rowFactor);
        factors.push_back(comparison.columnFactor);
    }
    std::set<qint32> again;
    for (auto& [objective, factors] : compared) {
        std::sort(factors.begin(), factors.end());
        factors.erase(std::unique(factors.begin(), factors.end()), factors.end());
        const auto found = children.find(objective);
        if (found == children.end() ||
            !std::equal(found->second.begin(), found->second.end(), factors.begin(), factors.end())) {
            again.insert(objective);
        }
    }
    // A single child is never compared; two or more without a comparison leave a gap.
    for (const auto& [parent, its] : children) {
        if (its.size() >= 2 && !compared.contains(parent)) {
            again.insert(parent);
        }
    }
    return {again.begin(), again.end()};
}

// One evaluator inside its savepoint: its comparisons read in one statement, the local weights
// and the roll-up computed in memory, its rows replaced in one write. Whatever it throws undoes
// only this evaluator.
void EvaluateOne(db::Connection& db, LocalWeights& calculation, const TaskStructure& structure, qint32 task,
                 qint16 round, EvaluatorOutcome& outcome) {
    const qint32 evaluator = outcome.evaluator;
    const std::vector<StoredComparison> stored = ReadComparisons(db, task, evaluator, round, structure.pairs);
    if (stored.empty()) {
        outcome.status = EvaluatorStatus::NoComparisons;
        return;
    }
    outcome.objectiveFactors = ObjectivesToCompareAgain(structure.children, stored);
    if (!outcome.objectiveFactors.empty()) {
        outcome.status = EvaluatorStatus::StructureChanged;
        NameObjectives(db, outcome);
        return;
    }
    const std::vector<ComparisonGroup> groups = GroupComparisons(stored, task, evaluator, round);
    std::vector<LocalWeightRow> weights;
    const LocalWeights::Result result = calculation.Calculate(evaluator, structure.singles, groups, weights);
    switch (result.outcome) {
        case LocalWeights::Outcome::NoComparisons:
            outcome.status = EvaluatorStatus::NoComparisons;
            return;
        case LocalWeights::Outcome::TooManyChildren:
        case LocalWeights::Outcome::NotConverged:
            // Weights of some objective factors only would give overall values that leave out the
            // rest of the hierarchy: the evaluator has no results in the round until it compares
            // again. The matrix stays listed in the letter.
            DeleteResults(db, task, evaluator, round);
            outcome.status = result.outcome == LocalWeights::Outcome::TooManyChildren ? EvaluatorStatus::TooManyChildren
                                                                                      : EvaluatorStatus::NotConverged;
            outcome.objectiveFactors = {result.objectiveFactor};
            NameObjectives(db, outcome);
            return;
        case LocalWeights::Outcome::Written:
            break;
    }
    outcome.localWeights = static_cast<int>(weights.size());
    ReplaceResults(db, task, evaluator, round, RollUp(task, weights, structure.rollUp));
    outcome.status = EvaluatorStatus::Done;
}

}  // namespace

// A run without evaluators counts as done unless the letters failed.
bool EvaluationOutcome::AllDone() const {
    for (const EvaluatorOutcome& outcome : evaluators) {
        if (!outcome.Done()) {
            return false;
        }
    }
    return letterFailure.isEmpty();
}

EvaluationOutcome RunEvaluation(db::Connection& db, qint32 task, qint16 round, const std::vector<qint32>& evaluators,
                                const LetterOutput& letters, const EvaluationProgress& progress) {
    EvaluationOutcome run;
    for (qint32 evaluator : evaluators) {
        EvaluatorOutcome outcome;
        outcome.evaluator = evaluator;
        outcome.evaluatorName = common::EvaluatorName(db, evaluator);
        run.evaluators.push_back(outcome);
    }

    LocalWeights calculation;
    calculation.ClearInconsistencies();
    const int total = static_cast<int>(run.evaluators.size());
    db.InTransaction([&] {
        const TaskStructure structure = ReadTaskStructure(db, task);
        for (int i = 0; i < total; ++i) {
            EvaluatorOutcome& outcome = run.evaluators[static_cast<std::size_t>(i)];
            const int before = calculation.InconsistencyCount();
            try {
                db.InSavepoint(QStringLiteral("evaluator"),
                               [&] { EvaluateOne(db, calculation, structure, task, round, outcome); });
            } catch (const db::TransactionLost&) {
                throw;
            } catch (const Error& error) {
                outcome.status = EvaluatorStatus::Failed;
                outcome.failure = error.Message();
                outcome.objectiveFactors.clear();
                outcome.objectiveNames.clear();
                calculation.TruncateInconsistencies(before);
            }
            outcome.inconsistencies = calculation.InconsistencyCount() - before;
            if (progress && !progress(i + 1, total)) {
                run.cancelled = i + 1 < total;
                break;
            }
        }
    });

    const std::span<const InconsistencyEntry> entries = calculation.Inconsistencies();
    run.inconsistencies.assign(entries.begin(), entries.end());
    if (letters.frame != nullptr && letters.printer != nullptr) {
        try {
            run.letters =
                PrintInconsistencyLetters(db, *letters.frame, entries, task, round, *letters.printer, letters.today);
        } catch (const platform::PrintCancelled&) {
            throw;  // the results stay stored; the press says how far the letters got
        } catch (const Error& error) {
            run.letterFailure = error.Message();
        }
    }
    return run;
}

QString NotDoneMessage(const EvaluatorOutcome& outcome) {
    const QString who = QString::number(outcome.evaluator) + QLatin1Char(':') + outcome.evaluatorName;
    // Names A and B become 「A」「B」. With no names this is an empty pair of brackets, which the
    // cases without objectives do not use.
    const QString objectives =
        QStringLiteral("「") + outcome.objectiveNames.join(QStringLiteral("」「")) + QStringLiteral("」");
    switch (outcome.status) {
        case EvaluatorStatus::Done:
            return QString();
        case EvaluatorStatus::NoComparisons:
            return QStringLiteral("評価者 %1 の一対比較はありません。").arg(who);
        case EvaluatorStatus::TooManyChildren:
            return QStringLiteral(
                       "項目数は20までです（評価者 %1、目的要因%2）。この評価者の総合評価値は計算されませんでした。")
                .arg(who, objectives);
        case EvaluatorStatus::NotConverged:
            return QStringLiteral(
                       "評価者 %1 "
                       "の目的要因%2の計算が収束しませんでした。この評価者の総合評価値は計算されませんでした。")
                .arg(who, objectives);
        case EvaluatorStatus::StructureChanged:
            return QStringLiteral(
                       "評価者 %1 "
                       "の一対比較が要因構成と合わないため、評価値を計算しませんでした。次の目的要因を比較し直してくだ"
                       "さい：%2")
                .arg(who, objectives);
        case EvaluatorStatus::Failed:
            // Both texts go in through one arg call: chained calls would replace a %1 or %2 that
            // happens to occur in the name inserted first.
            return QStringLiteral("評価者 %1 の評価値を計算できませんでした。%2").arg(who, outcome.failure);
        case EvaluatorStatus::NotRun:
            return QStringLiteral("評価者 %1 は計算されませんでした（中止）。").arg(who);
    }
    // Reached only by a status outside the enumerators above; the switch has no default, so
    // compilers can warn when a new status lacks a message.
    return QString();
}

}  // namespace keo::evaluation

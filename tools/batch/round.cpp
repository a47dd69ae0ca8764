// keo-batch round: closes (close) or reopens (open) a round of the task, or closes the current
// round and begins the next (next), as 進捗管理's 締切, 再開 and 次の回へ do. --round names the
// round to close or reopen; it defaults to the task's current round.

#include "common/common.h"
#include "common/convert.h"
#include "common/round_state.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "rounds/carry_forward.h"
#include "rounds/round_control.h"
#include "tools/batch/batch.h"
#include "tools/tool_support.h"

namespace keo::tools::batch {

int RunRound(BatchContext& context, const CommandLine& options) {
    const qint32 task = TaskOption(options);
    const std::optional<qint16> roundOption = RoundOption(options);
    // The words are the subcommand's name and the action.
    const QString action = options.Words().value(1);
    const bool carry = options.Flag(QStringLiteral("--carry"));
    if (action != QLatin1String("close") && action != QLatin1String("open") && action != QLatin1String("next")) {
        throw UsageError(action.isEmpty()
                             ? QStringLiteral("close、open、next のどれかを指定してください")
                             : QStringLiteral("不明な操作です: %1（close、open、next のどれか）").arg(action));
    }

    ProgramDatabase database(context.programFolder, context.database);
    RefuseEvaluatorLogin();
    const qint16 round = RoundOrCurrent(roundOption, task);
    const QString today = common::FormatDate(platform::AppClock().Today());
    const QString taskText = common::FormatNumber(task, QStringLiteral("0000"));
    if (carry && action != QLatin1String("next")) {
        throw UsageError(QStringLiteral("--carry は next と共に指定してください"));
    }
    if (action == QLatin1String("next")) {
        // --carry: the parents that are 合意 and 安定 keep their comparisons in the new round.
        const rounds::CarryProposal proposal =
            carry ? rounds::ParentsToCarry(common::Db(), task, round) : rounds::CarryProposal{};
        const rounds::AdvanceOutcome outcome =
            rounds::AdvanceRoundCarrying(common::Db(), task, round, today, proposal.parents);
        PrintLine(QStringLiteral("課題 %1 の第%2回を締切し、第%3回を開始しました")
                      .arg(taskText)
                      .arg(round)
                      .arg(outcome.next));
        if (carry) {
            if (!outcome.carried.empty()) {
                PrintLine(QStringLiteral("前回から持ち越した比較値: %1")
                              .arg(rounds::CarriedText(common::Db(), outcome.carried)));
            } else if (!proposal.notAnalysed.isEmpty()) {
                PrintLine(QStringLiteral("持ち越した比較値はありません（合意度を分析できません: %1）")
                              .arg(proposal.notAnalysed));
            } else {
                PrintLine(QStringLiteral("持ち越した比較値はありません（合意して安定している親要因がありません）"));
            }
        }
        return 0;
    }
    const common::RoundState state =
        action == QLatin1String("close") ? common::RoundState::Closed : common::RoundState::Open;
    rounds::SetRoundState(common::Db(), task, round, state, today);
    PrintLine(
        QStringLiteral("課題 %1 の第%2回を%3にしました").arg(taskText).arg(round).arg(common::RoundStateText(state)));
    return 0;
}

}  // namespace keo::tools::batch

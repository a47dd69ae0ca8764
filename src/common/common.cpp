#include "common/common.h"

#include "common/convert.h"
#include "common/text.h"
#include "platform/error.h"
#include "platform/message_box.h"
#include "platform/services.h"

namespace keo::common {

std::unique_ptr<db::Connection> g_connection;
QString g_msgTitle;
QString g_msgText;
QString g_taskSelText;
qint32 g_taskNo = 0;
QString g_taskNoText;
QString g_evaluatorSelText;
std::array<qint32, 101> g_evaluatorNos{};
qint16 g_evaluatorCount = 0;
QString g_roundText;
qint16 g_round = 0;
QList<PickEntry> g_pickList;
qint16 g_pickIndex = 0;
qint16 g_evaluatorLoadFailed = 0;
QString g_appPath;

qint32 g_cmpTaskNo = 0;
QString g_cmpTaskName;
qint32 g_cmpEvaluatorNo = 0;
QString g_cmpEvaluatorName;
QString g_cmpDate;
qint16 g_cmpRound = 0;

void ResetCommonState() {
    g_connection.reset();
    g_msgTitle.clear();
    g_msgText.clear();
    g_taskSelText.clear();
    g_taskNo = 0;
    g_taskNoText.clear();
    g_evaluatorSelText.clear();
    g_evaluatorNos.fill(0);
    g_evaluatorCount = 0;
    g_roundText.clear();
    g_round = 0;
    g_pickList.clear();
    g_pickIndex = 0;
    g_evaluatorLoadFailed = 0;
    g_appPath.clear();
    g_cmpTaskNo = 0;
    g_cmpTaskName.clear();
    g_cmpEvaluatorNo = 0;
    g_cmpEvaluatorName.clear();
    g_cmpDate.clear();
    g_cmpRound = 0;
}

db::Connection& Db() {
    if (!g_connection || !g_connection->IsOpen()) {
        throw Error(QStringLiteral("データベースに接続されていません。"));
    }
    return *g_connection;
}

void ShowMessage(const QString& text) {
    g_msgText = text;
    platform::Messages().Show(g_msgText, g_msgTitle, platform::Buttons::Ok, platform::Icon::Exclamation);
}

void ShowMessage(const QString& text, const QString& title) {
    platform::Messages().Show(text, title, platform::Buttons::Ok, platform::Icon::Exclamation);
}

void ShowInformation(const QString& text, const QString& title) {
    platform::Messages().Show(text, title, platform::Buttons::Ok, platform::Icon::None);
}

bool Confirm(const QString& text, const QString& title) {
    return platform::Messages().Show(text, title, platform::Buttons::YesNo, platform::Icon::None) ==
           platform::Answer::Yes;
}

bool RunAction(const QString& title, const std::function<void()>& body) {
    return platform::RunReportingErrors(title, body);
}

qint16 ValidateTask() {
    const QString t = TrimBlanks(g_taskSelText);
    if (t.isEmpty()) {
        ShowMessage(QStringLiteral("課題が未設定です"));
        return 0;
    }
    g_taskNo = ToInt32(LeadingNumber(t));
    g_taskNoText = QString::number(g_taskNo);
    return 1;
}

qint16 ValidateRound() {
    const QString t = TrimBlanks(g_roundText);
    if (t.isEmpty()) {
        ShowMessage(QStringLiteral("比較回数設定"));
        return 0;
    }
    g_round = ToInt16(LeadingNumber(t));
    return 1;
}

qint16 ValidateEvaluator() {
    // Every entry of the evaluator lists is the number, ":" and the name; any other text is
    // treated as no selection rather than yielding a made-up number.
    const int colon = g_evaluatorSelText.indexOf(QLatin1Char(':'));
    const QString number = colon < 0 ? QString() : TrimBlanks(g_evaluatorSelText.left(colon));
    if (g_evaluatorSelText.isEmpty() || colon < 0 || !IsNumeric(number)) {
        ShowMessage(QStringLiteral("評価者が未選択です"));
        return 0;
    }
    g_evaluatorNos[0] = ToInt32(LeadingNumber(number));
    g_evaluatorCount = 1;
    return 1;
}

qint16 ValidateRoundAndEvaluator() {
    const qint16 round = ValidateRound();
    const qint16 evaluator = ValidateEvaluator();
    return round == 1 && evaluator == 1 ? 1 : 0;
}

}  // namespace keo::common

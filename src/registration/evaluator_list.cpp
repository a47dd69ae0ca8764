#include "registration/evaluator_list.h"

#include "common/common.h"
#include "registration/master_data.h"
#include "registration/registration_store.h"

namespace keo::registration {

評価者表示::評価者表示()
    : LookupListWindow(QStringLiteral("評価者一覧"), {{"Label1", QStringLiteral("評価者番号"), 3},
                                                      {"Label3", QStringLiteral("評価者名"), 15},
                                                      {"Label2", QStringLiteral("所属部門"), 39}}) {
    Form_Load();
}

void 評価者表示::Form_Load() {
    PlaceFromSettings();
    common::g_evaluatorLoadFailed = 0;
    const bool loaded = common::RunAction(QStringLiteral("評価者テーブルエラー"), [this] {
        for (const EvaluatorRow& row : ReadEvaluatorRows(common::Db())) {
            List1->addItem(EvaluatorRowText(row.number, row.name, row.department));
        }
    });
    if (!loaded) {
        common::g_evaluatorLoadFailed = 1;
    }
}

}  // namespace keo::registration

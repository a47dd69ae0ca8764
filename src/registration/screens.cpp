#include "registration/screens.h"

#include "platform/screen_registry.h"
#include "registration/evaluator_list.h"
#include "registration/evaluator_screen.h"
#include "registration/factor_list.h"
#include "registration/factor_registration_screen.h"
#include "registration/task_configuration_screen.h"
#include "registration/task_evaluator_screen.h"

namespace keo::registration {

void RegisterRegistrationScreens(platform::ScreenRegistry& registry) {
    registry.Register(QStringLiteral("要因登録"), [] { return new 要因登録(); });
    registry.Register(QStringLiteral("課題登録"), [] { return new 課題登録(); });
    registry.Register(QStringLiteral("評価者登録"), [] { return new 評価者登録(); });
    registry.Register(QStringLiteral("課題構成登録"), [] { return new 課題構成登録(); });
    registry.Register(QStringLiteral("課題評価者登録"), [] { return new 課題評価者登録(); });
    registry.Register(QStringLiteral("要因表示"), [] { return new 要因表示(); });
    registry.Register(QStringLiteral("課題要因表示"), [] { return new 課題要因表示(); });
    registry.Register(QStringLiteral("評価者表示"), [] { return new 評価者表示(); });
    registry.Register(QStringLiteral("課題候補表示"), [] { return new 課題候補表示(); });
    registry.Register(QStringLiteral("課題選択"), [] { return new 課題選択(); });
}

}  // namespace keo::registration

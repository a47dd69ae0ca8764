#include "output/screens.h"

#include "output/analysis_output_screen.h"
#include "output/final_result_screen.h"
#include "output/group_report_screen.h"
#include "output/individual_result_screen.h"
#include "platform/screen_registry.h"

namespace keo::output {

void RegisterOutputScreens(platform::ScreenRegistry& registry) {
    registry.Register("個人結果", [] { return new 個人結果(); });
    registry.Register("報告作成", [] { return new 報告作成(); });
    registry.Register("分析出力", [] { return new 分析出力(); });
    registry.Register("最終結果", [] { return new 最終結果(); });
}

}  // namespace keo::output

#include "output/consensus_analysis_screen.h"

#include "common/common.h"
#include "output/consensus_analysis.h"
#include "output/consensus_document.h"
#include "output/final_result.h"

namespace keo::output {

合意度分析::合意度分析()
    : OutputFrameScreen({kConsensusAnalysisTitle, QStringLiteral("評価回数"), false, true, QStringLiteral("Command13"),
                         kConsensusAnalysisTitle}) {
    Command13 = ActionButton;
}

void 合意度分析::Command13_Click() {
    NoResults = false;
    common::RunAction(kConsensusAnalysisTitle, [this] {
        if (!ValidateSelection()) {
            return;
        }
        const ConsensusAnalysis analysis = AnalyseConsensus(common::Db(), common::g_taskNo, common::g_round);
        if (analysis.status != ConsensusAnalysis::Status::Done) {
            NoResults = true;
            common::ShowMessage(analysis.status == ConsensusAnalysis::Status::NoResults ? kNoResultsMessage
                                                                                        : kOneEvaluatorMessage);
            return;
        }
        PrintConsensusAnalysis(*this, PrintsOnPaper() ? PaperDeviceName() : PdfDeviceName(), analysis);
        common::ShowInformation(QStringLiteral(" 合意度分析終了"), common::g_msgTitle);
    });
}

}  // namespace keo::output

#pragma once

#include <QString>

// What a judgment means in words, for the line under the comparison grid and the tool tips of
// the value list. A value is always the row factor over the column factor.
namespace keo::comparison {

// "「経験」は「学歴」より 4 倍重要" for 4, "「経験」と「学歴」は同じくらい重要" for 1 and
// "「学歴」は「経験」より 3 倍重要" for 1/3, the row factor being 経験 and the column factor 学歴.
QString JudgmentSentence(const QString& rowName, const QString& columnName, int scaleIndex);

}  // namespace keo::comparison

// keo-batch: runs KEO's own calculations on a program folder without a window.
//
//   keo-batch [--home DIR | --db URL] SUBCOMMAND [OPTION...]
//
// The subcommands are the rows of the table in subcommands.cpp, each run by a file of its own;
// --help prints the table, SUBCOMMAND --help one row with its options.

#include <QCoreApplication>
#include <cstdio>

#include "tools/batch/batch.h"
#include "tools/tool_support.h"

namespace keo::tools::batch {
namespace {

const QString kProgram = QStringLiteral("keo-batch");
const QString kCommon = QStringLiteral("keo-batch [--home DIR | --db URL] ");

QString UsageOf(const Subcommand& subcommand) {
    return QStringLiteral("使い方: ") + kCommon + QString::fromUtf8(subcommand.usage) +
           QStringLiteral("\n詳しくは keo-batch %1 --help").arg(QString::fromUtf8(subcommand.name));
}

QString Usage() {
    QString usage = QStringLiteral("使い方:");
    for (const Subcommand& subcommand : Subcommands()) {
        usage += QStringLiteral("\n  ") + kCommon + QString::fromUtf8(subcommand.usage);
    }
    return usage + QStringLiteral("\n詳しくは keo-batch --help");
}

QString CommonHelp() {
    return QStringLiteral("共通オプション:\n") + OptionHelp(CommonOptions()) + QLatin1Char('\n') + ExitCodeHelp();
}

QString Help() {
    QString help = QStringLiteral("使い方: ") + kCommon +
                   QStringLiteral(
                       "サブコマンド [オプション]\n\n"
                       "KEO の評価計算と出力を、ウィンドウを開かずにプログラムフォルダ（--home、KEO_HOME、ビルドの"
                       "フォルダ、またはインストールでは利用者のデータフォルダ ~/.local/share/KEO/KEO）のデータベース "
                       "DB/KEO.db、または --db（KEO_DB_URL、設定の [Database] Url）のサーバーで実行します。\n\n"
                       "サブコマンド:\n");
    for (const Subcommand& subcommand : Subcommands()) {
        help += QStringLiteral("  %1\n      %2\n")
                    .arg(QString::fromUtf8(subcommand.usage), QString::fromUtf8(subcommand.summary));
    }
    return help + QLatin1Char('\n') + CommonHelp() +
           QStringLiteral("\nサブコマンドごとの説明: keo-batch サブコマンド --help\n");
}

QString HelpOf(const Subcommand& subcommand) {
    std::vector<OptionDefinition> own = SubcommandOptions(subcommand);
    own.resize(own.size() - CommonOptions().size());
    QString help = QStringLiteral("使い方: ") + kCommon + QString::fromUtf8(subcommand.usage) + QStringLiteral("\n\n") +
                   QString::fromUtf8(subcommand.summary) + QStringLiteral("\n\n");
    if (!own.empty()) {
        help += QStringLiteral("オプション:\n") + OptionHelp(own) + QLatin1Char('\n');
    }
    return help + CommonHelp();
}

const Subcommand* Find(const QString& name) {
    for (const Subcommand& subcommand : Subcommands()) {
        if (name == QString::fromUtf8(subcommand.name)) {
            return &subcommand;
        }
    }
    return nullptr;
}

int Run(const QStringList& words) {
    // The common options up to the subcommand's name; what follows is the subcommand's.
    const CommandLine leading(kProgram, words, CommonOptions(), CommandLine::Positionals::EndOptions);
    if (leading.Flag(QStringLiteral("--version"))) {
        PrintText(VersionText(kProgram));
        return 0;
    }
    if (leading.Words().isEmpty()) {
        if (leading.Flag(QStringLiteral("--help"))) {
            PrintText(Help());
            return 0;
        }
        throw UsageError(QStringLiteral("サブコマンドを指定してください"));
    }
    const QString name = leading.Words().first();
    const Subcommand* subcommand = Find(name);
    if (!subcommand) {
        throw UsageError(QStringLiteral("不明なサブコマンドです: %1").arg(name));
    }
    try {
        const CommandLine options(kProgram, words, SubcommandOptions(*subcommand));
        if (options.Flag(QStringLiteral("--help"))) {
            PrintText(HelpOf(*subcommand));
            return 0;
        }
        if (options.Flag(QStringLiteral("--version"))) {
            PrintText(VersionText(kProgram));
            return 0;
        }
        options.ExpectWords(1 + subcommand->words);
        SetQuiet(options.Flag(QStringLiteral("--quiet")));
        BatchContext context;
        context.programFolder = ProgramFolderFrom(options.Value(QStringLiteral("--home")));
        context.database = DatabaseOption(options.Value(QStringLiteral("--db")));
        ToolServices services(context.programFolder);
        BatchPrintLog log;
        context.printLog = &log;
        return subcommand->run(context, options);
    } catch (const UsageError& e) {
        if (!e.Usage().isEmpty()) {
            throw;
        }
        throw UsageError(e.Message(), UsageOf(*subcommand));
    }
}

}  // namespace
}  // namespace keo::tools::batch

int main(int argc, char** argv) {
    return keo::tools::RunProgram(argc, argv, keo::tools::batch::Usage(), keo::tools::batch::Run);
}

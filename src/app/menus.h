#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>

#include "platform/screen.h"

namespace keo::app {

inline const QString kMainMenu = QStringLiteral("メニュー");
inline const QString kRegistrationMenu = QStringLiteral("登録メニュー");

// The main menu. Its load opens a fresh connection every time it is shown; 終了 closes it and
// ends the program.
class メニュー : public platform::Screen {
  public:
    メニュー();

    void Form_Load();
    // Fits the buttons into a screen whose room for the menu is `height` pixels tall.
    void FitInto(int height);
    void Command1_Click();   // 基礎データ登録
    void Command10_Click();  // 進捗管理
    void Command4_Click();   // 比較
    void Command7_Click();   // 評価計算
    void Command3_Click();   // 個人結果
    void Command6_Click();   // 分析出力
    void Command9_Click();   // 合意度分析
    void Command11_Click();  // 感度分析
    void Command5_Click();   // 報告作成
    void Command8_Click();   // 最終結果
    void Command2_Click();   // 終了

    QPushButton* Command1;
    QPushButton* Command10;
    QPushButton* Command4;
    QPushButton* Command7;
    QPushButton* Command3;
    QPushButton* Command6;
    QPushButton* Command9;
    QPushButton* Command11;
    QPushButton* Command5;
    QPushButton* Command8;
    QPushButton* Command2;
    // Where the work goes: the database file's path, or the server's host/dbname.
    QLabel* DatabaseLabel;
    // Where KEO keeps its files (DB/, file/, PDF/): the program folder.
    QLabel* FolderLabel;

  protected:
    void FrameClose() override { Command2_Click(); }

  private:
    void Open(const QString& screen);
};

class 登録メニュー : public platform::Screen {
  public:
    登録メニュー();

    void Form_Load();
    // Fits the buttons into a screen whose room for the menu is `height` pixels tall.
    void FitInto(int height);
    void Command1_Click();  // 課題登録
    void Command4_Click();  // 課題構成登録
    void Command6_Click();  // 評価者登録
    void Command8_Click();  // 課題評価者登録
    void Command5_Click();  // 要因登録
    void Command3_Click();  // 要因構成登録
    void Command2_Click();  // 終了

    QPushButton* Command1;
    QPushButton* Command4;
    QPushButton* Command6;
    QPushButton* Command8;
    QPushButton* Command5;
    QPushButton* Command3;
    QPushButton* Command2;

  protected:
    void FrameClose() override { Command2_Click(); }

  private:
    void Open(const QString& screen);
};

// Registers the two menus and every screen of KEO.
void RegisterAllScreens();

}  // namespace keo::app

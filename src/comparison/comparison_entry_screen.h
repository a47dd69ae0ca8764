#pragma once

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QRect>
#include <QTableWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "comparison/comparison_store.h"
#include "comparison/consistency_panel_screen.h"
#include "comparison/group_feedback_screen.h"
#include "comparison/reasons_screen.h"
#include "evaluation/consistency_check.h"
#include "platform/screen.h"

namespace keo::comparison {

// A cell grid with one fixed row and one fixed column that stay in place when the body scrolls,
// addressed as (row, column) with the fixed ones at 0. The fixed row and column are the table's
// headers; the corner cell is a label over the headers' corner.
class ComparisonGrid : public QTableWidget {
  public:
    ComparisonGrid(int rows, int cols, QWidget* parent);

    QString TextMatrix(int row, int col) const;
    void SetTextMatrix(int row, int col, const QString& text);
    // Empties every cell, the fixed ones included.
    void ClearCells();
    // The current cell; 0 when there is none.
    int Row() const { return currentRow() + 1; }
    int Col() const { return currentColumn() + 1; }
    void SetCurrentCell(int row, int col) { setCurrentCell(row - 1, col - 1); }
    // Width of column 0 and of the others, in pixels.
    void SetColumnWidths(int fixedWidth, int cellWidth);
    // The cell's rectangle in the coordinates of the viewport (body cells only).
    QRect CellRect(int row, int col) const { return visualRect(model()->index(row - 1, col - 1)); }
    // A character typed on the grid (a digit, a slash) goes here first; true when it was taken.
    // Otherwise the grid's own keys apply (its search by first letter is never used).
    std::function<bool(const QString&)> typedText;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLabel* corner_;
};

// Enters one evaluator's pairwise comparisons of the current round, objective factor by
// objective factor, and replaces their stored set in 一対比較. Beside the grid the consistency of
// the matrix is shown as it is filled, with the judgments most worth reconsidering; under it, what
// the chosen cell means in words.
class 比較値設定 : public platform::Screen {
  public:
    比較値設定();

    void Form_Load();
    void Command1_Click();     // 評価開始
    void Command2_Click();     // 評価終了
    void Command3_Click();     // 終了
    void Command4_Click();     // 前回の値
    void Command5_Click();     // 保存済みの値
    void MSFlexGrid1_Click();  // a grid cell clicked
    void Combo2_Click();       // a value chosen in the value list
    // The index of the value list's last entry, 未設定（わからない）, where the task allows it.
    static constexpr int kOpenChoice = kScaleSize;
    // A value typed into the current cell: the cell's editor opens with the text typed so far.
    // Typing on the grid sets the value as soon as the text is a whole scale text that cannot
    // grow ("3", "1/3"; "1" waits for Enter or a slash); typing in the value list waits for Enter.
    // "?" leaves the pair open (未設定（わからない）) where the task allows it.
    void StartTyping(const QString& text, bool setWhenWhole);
    void Text1_Change(const QString& text);  // the editor's text edited
    void Text1_Commit();                     // Enter in the editor
    void Text1_Leave();                      // the focus moved on from the editor
    // A judgment to reconsider chosen in the consistency panel (its index in the report).
    void Reconsider_Click(int index);
    // The panel, the marks in the grid and the report after a change of the matrix.
    void UpdateConsistency();

    QLabel* Label1;     // "評価対象課題"
    QLabel* Label2;     // task
    QLabel* Label3;     // "評価者"
    QLabel* Label4;     // evaluator
    QLabel* Label5;     // "評価日付"
    QLabel* Label6;     // date
    QLabel* Label7;     // "目的要因"
    QComboBox* Combo1;  // objective factor list
    QLabel* Label8;     // instruction
    ComparisonGrid* MSFlexGrid1;
    QComboBox* Combo2;  // the value list floating over a cell
    QLineEdit* Text1;   // the value typed into a cell, floating over it
    QLabel* Label12;    // why a typed text was refused, under the cell
    QLabel* Label9;     // what the current cell means
    QLabel* Label10;    // how many objective factors are compared
    QLabel* Label11;    // the status line of 評価終了 and 前回の値
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;  // "保存済みの値": enabled when the chosen objective factor is stored in this round
    ConsistencyPanel* consistencyPanel;
    // From round 2 on: the own value and the group's of the previous round (Label13 under the grid).
    std::unique_ptr<GroupFeedbackView> groupFeedback;
    // The reasons of the judgments and of the objective factor, and the previous round's.
    std::unique_ptr<ReasonsView> reasons;

    // Screen state.
    QList<Factor> objectives;
    qint32 currentObjective = 0;
    qint16 matrixSize = 0;
    std::array<qint16, kMaxFactors + 1> positionFactors{};
    ValueMatrix values{};
    // True once 評価開始 has built a matrix that 評価終了 may store.
    bool matrixBuilt = false;
    // Cells set since the matrix was built or last stored.
    bool unsavedChanges = false;
    // The names of the children in matrix order.
    QStringList positionNames;
    // Objective factors whose comparisons this evaluator has stored in this round; the number of
    // children of every objective factor.
    QList<qint32> comparedObjectives;
    // Of those, the ones carried from the previous round and not revised (済（前回から）).
    QList<qint32> carriedObjectives;
    QHash<qint32, int> childCounts;
    // The consistency of the complete matrix on the screen (order 0 while it is incomplete).
    evaluation::ConsistencyReport report;
    // Cells (row, column above the diagonal) set from a judgment to reconsider, with the text
    // they held before.
    std::map<std::pair<int, int>, QString> reconsideredCells;

  protected:
    void FrameClose() override { Command3_Click(); }
    // Keys typed on the value list or its drop-down start a typed value instead of its search.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The value list and the cell's editor go; HideEditor takes the editor alone.
    void HideValueList();
    void HideEditor();
    // (r, c) above the diagonal inside the matrix.
    bool IsUpperCell(int r, int c) const { return r >= 1 && c > r && c <= matrixSize; }
    // Places a control over the current cell.
    void PlaceOverCell(QWidget* control);
    // Sets the current cell to a scale entry chosen or typed, and moves on to the next cell above
    // the diagonal, row by row, with the focus in the grid.
    // Sets the current cell and moves on to the next; takeFocus puts the focus in the grid first.
    void ChooseValue(int scaleIndex, bool takeFocus = true);
    // Shows a short note under a cell, as the refusal of a typed value is shown.
    void ShowNoteUnder(const QString& text, const QRect& cell);
    // Puts a scale entry into cell (r, c) above the diagonal and its mirror into (c, r); kOpenChoice
    // leaves the pair open (未設定（わからない）) in both.
    void SetCell(int r, int c, int scaleIndex);
    // True when there is nothing unsaved or the user agrees to discard it.
    bool ConfirmDiscard();
    void UpdateMeaning();
    void UpdateProgress();
    void UpdateStoredButton();
    // 評価開始's work: true when a matrix of the chosen objective factor was built.
    bool BuildMatrix();
    // Fills the matrix with comparisons read for its children; false (with the message) when they
    // do not fit them. `which` names them in the messages ("比較回数 2 の比較値").
    bool FillFrom(const PreviousComparisons& read, const QString& which);
    void MarkCells();

    // The context this screen was opened with; it shows and stores under it.
    ComparisonContext context_;
    // Whether the task lets a judgment be left open: the value list then ends with kOpenChoiceText.
    bool openAllowed_ = false;
    // The editor's text as last accepted, and whether a whole text is set without Enter.
    QString typed_;
    bool setWhenWhole_ = false;
};

}  // namespace keo::comparison

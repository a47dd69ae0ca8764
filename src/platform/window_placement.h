#pragma once

class QWidget;

namespace keo::platform {

// Window geometry in twips (1/1440 inch), the unit in which KEO's settings and layouts are given.
int TwipsToPixels(int twips);
int PixelsToTwips(int pixels);

// left = (screen width - window width) / 2, top = (screen height - window height) / 2.
void CenterOnScreen(QWidget* window);
// Shrinks the window, frame included, to the available area of its screen where it is larger,
// down to its minimum size: a window opened at scale 2 keeps its buttons on the screen.
void FitToScreen(QWidget* window);
// The height a window's contents may take on its screen: the available area less the window's
// frame (a title bar's height while the window has no frame yet).
int AvailableContentHeight(QWidget* window);
// Moves the window's top-left corner to (left, top) twips from the screen's top-left corner.
void MoveToTwips(QWidget* window, int leftTwips, int topTwips);

}  // namespace keo::platform

#include "platform/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace keo::platform {

namespace {
double LogicalDpi() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
}
QRect ScreenRect(QWidget* window) {
    QScreen* screen =
        window != nullptr && window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}
}  // namespace

int TwipsToPixels(int twips) {
    return qRound(twips * LogicalDpi() / 1440.0);
}

int PixelsToTwips(int pixels) {
    return qRound(pixels * 1440.0 / LogicalDpi());
}

void CenterOnScreen(QWidget* window) {
    const QRect area = ScreenRect(window);
    const QSize size = window->frameGeometry().size();
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void FitToScreen(QWidget* window) {
    const QRect area = ScreenRect(window);
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    const QSize room = area.size() - frame;
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSizeHint().boundedTo(room));
    window->resize(size.expandedTo(window->minimumSize()));
}

int AvailableContentHeight(QWidget* window) {
    const int frame = window->frameGeometry().height() - window->geometry().height();
    const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return ScreenRect(window).height() - (frame > 0 ? frame : titleBar);
}

void MoveToTwips(QWidget* window, int leftTwips, int topTwips) {
    const QRect area = ScreenRect(window);
    window->move(area.x() + TwipsToPixels(leftTwips), area.y() + TwipsToPixels(topTwips));
}

}  // namespace keo::platform

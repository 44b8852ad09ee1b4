// The replayed aircraft's marker; see aircraft_marker.h.
#include "review/window/aircraft_marker.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace lumbrith::review {

namespace {

int mouse_button(const QMouseEvent* e) {
    switch (e->button()) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

int shift_state(const QMouseEvent* e) {
    const auto m = e->modifiers();
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

}  // namespace

UserControl1::UserControl1(QWidget* parent) : QWidget(parent) {
    resize(9, 9);  // the window sizes it with its plot (marker_size)
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void UserControl1::fillcolor(int r, int g, int b) {
    fill_ = QColor(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
    update();
}

void UserControl1::DblClick(int button, int shift, float x, float y) {
    if (on_dbl_click) on_dbl_click(button, shift, x, y);
}

// The filled circle with a dark rim, so that the yellow disc shows on the
// white plot and over a yellow stretch of track alike.
void UserControl1::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(fill_);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void UserControl1::mousePressEvent(QMouseEvent* e) {
    if (on_mouse_down)
        on_mouse_down(mouse_button(e), shift_state(e), float(e->position().x()), float(e->position().y()));
}

void UserControl1::mouseReleaseEvent(QMouseEvent* e) {
    if (on_mouse_up) on_mouse_up(mouse_button(e), shift_state(e), float(e->position().x()), float(e->position().y()));
}

}  // namespace lumbrith::review

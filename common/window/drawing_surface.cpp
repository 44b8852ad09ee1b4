#include "common/window/drawing_surface.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace lumbrith::widgets {

DrawingSurface::DrawingSurface(QWidget* parent) : QWidget(parent), canvas_(0, 0) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ImageCanvas& DrawingSurface::synced() const {
    canvas_.resize(size());
    return canvas_;
}

int DrawingSurface::scale_width() const { return width(); }
int DrawingSurface::scale_height() const { return height(); }

const QImage& DrawingSurface::image() const { return synced().image(); }

void DrawingSurface::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.drawImage(event->rect(), synced().image(), event->rect());
}

void DrawingSurface::resizeEvent(QResizeEvent* event) {
    synced();
    QWidget::resizeEvent(event);
}

}  // namespace lumbrith::widgets

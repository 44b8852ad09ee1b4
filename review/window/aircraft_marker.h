// The replayed aircraft on the review plot: a small square control (9 × 9
// pixels until its window sizes it) holding one filled circle with a dark rim,
// yellow unless told otherwise. It is a control, not a drawing, so clearing
// the plot leaves it where it was last moved.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace lumbrith::review {

class UserControl1 : public QWidget {
public:
    explicit UserControl1(QWidget* parent = nullptr);

    // A text the control keeps for its owner; shown nowhere.
    QString Title() const { return title_; }
    void setTitle(const QString& new_title) { title_ = new_title; }

    // Sets the fill of the circle to red r, green g, blue b (each 0..255;
    // values outside are clamped).
    void fillcolor(int r, int g, int b);
    QColor fill() const { return fill_; }

    // Raises the DblClick event with its four arguments.
    void DblClick(int button, int shift, float x, float y);

    // Events: mouse down and up on the control pass on what they received;
    // DblClick is raised by the operation of that name only.
    std::function<void(int button, int shift, float x, float y)> on_mouse_down, on_mouse_up, on_dbl_click;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString title_;
    QColor fill_{255, 255, 0};
};

}  // namespace lumbrith::review

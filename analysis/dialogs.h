// Message boxes behind a small interface, so that tests can read and answer them.
#pragma once

#include <QString>

class QWidget;

namespace lumbrith::analysis {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void message(QWidget* parent, const QString& text) = 0;    // OK only
    virtual bool ok_cancel(QWidget* parent, const QString& text) = 0;  // true for OK
};

// Real message boxes.
class BoxDialogs : public Dialogs {
public:
    void message(QWidget* parent, const QString& text) override;
    bool ok_cancel(QWidget* parent, const QString& text) override;
};

}  // namespace lumbrith::analysis

// The review window's message and input boxes behind a small interface, so
// that tests can read and answer them.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace lumbrith::review {

class ReviewDialogs {
public:
    virtual ~ReviewDialogs() = default;
    // A message box with a critical-error icon, an OK button and the
    // program's title.
    virtual void critical(QWidget* parent, const QString& text) = 0;
    // An input box with `prompt`, an empty answer field and the program's
    // title; nullopt when the user cancels.
    virtual std::optional<QString> input(QWidget* parent, const QString& prompt) = 0;
};

// Real boxes, titled "review".
class BoxReviewDialogs : public ReviewDialogs {
public:
    void critical(QWidget* parent, const QString& text) override;
    std::optional<QString> input(QWidget* parent, const QString& prompt) override;
};

}  // namespace lumbrith::review

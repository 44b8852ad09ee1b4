// The optional error out-parameter of the readers and writers that speak Qt
// text: a null pointer means the caller does not want the message.
#pragma once

#include <QString>

namespace lumbrith {

inline void set_error(QString* error, const QString& text) {
    if (error) *error = text;
}

}  // namespace lumbrith

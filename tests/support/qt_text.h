// Qt text in test expectations and messages: a QString as std::string, so
// that gtest shows it and compares it as text.
#pragma once

#include <QString>

#include <string>

namespace lumbrith::testing {

inline std::string s(const QString& q) { return q.toStdString(); }

}  // namespace lumbrith::testing

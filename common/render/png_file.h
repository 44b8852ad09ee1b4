// A drawing saved as a PNG file under a temporary name and renamed, so that a
// failed write leaves the old picture as it was (see atomic_file.h).
#pragma once

#include "common/core/atomic_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

namespace lumbrith::files {

// False with "PATH: cannot be written: REASON" in `error` (may be null).
inline bool save_png(const QImage& image, const QString& path, QString* error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        if (error) *error = path + QStringLiteral(": cannot be written: the drawing cannot be encoded as PNG");
        return false;
    }
    std::string failure;
    if (write_atomically(path.toStdString(), std::string_view(bytes.constData(), std::size_t(bytes.size())), &failure))
        return true;
    if (error) *error = QString::fromStdString(failure);
    return false;
}

}  // namespace lumbrith::files

#pragma once

// The header's logo picture: looked up once, at the first use, and kept for the rest of the run;
// a null image when the resource is missing or is not a picture (the header then shows the
// wordmark). The application reads the resource kResource; tests give their own lookup.
// Thread: main.

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace qv::ui {

class BrandLogo {
public:
    using Lookup = std::function<QImage()>;

    // Where a logo shipped with the application would be.
    static inline const QString kResource = QStringLiteral(":/Quorvelle/Ui/quorvelle_logo.png");

    explicit BrandLogo(Lookup lookup);

    // The application's one logo, over kResource.
    static BrandLogo& shared();
    // Reads kResource; null when it is missing or unreadable.
    static QImage readResource();

    // The picture, looked up at the first call only.
    const QImage& image();

private:
    Lookup lookup_;
    std::optional<QImage> image_;
};

}  // namespace qv::ui
